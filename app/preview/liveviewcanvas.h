// The OpenGL drawing of the live view: a textured disk lit by two lights, in the fixed-function
// pipeline of a compatibility-profile context.
#pragma once

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTimer>

#include "app/preview/liveviewframe.h"

class PXBLiveViewCanvas : public QOpenGLWidget {
 public:
  // The context the scene needs: compatibility profile, double buffered RGBA with a depth buffer.
  static QSurfaceFormat SceneFormat();
  // Whether such a context can be made and made current here; the live view stays off otherwise.
  static bool ContextAvailable();

  PXBLiveViewCanvas(PXBLiveViewFrame* frames, QWidget* parent);
  ~PXBLiveViewCanvas() override;

  void StartScene();
  void StopScene();
  void SetPaused(bool paused) { paused_ = paused; }
  bool Running() const { return running_; }
  float Angle() const { return angle_; }

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;

 private:
  void BuildScene();
  void ReleaseScene();
  void UploadPendingFrame();

  PXBLiveViewFrame* frames_;
  PXBLiveViewFrame::Frame frame_;  // the last frame taken, reused as the next take's buffer
  QTimer idle_;
  bool wanted_ = false;   // StartScene was called and StopScene was not
  bool running_ = false;  // projection, lights, texture and disk are built
  bool paused_ = false;
  float angle_ = 0.0f;
  unsigned int texture_ = 0;
  unsigned int diskList_ = 0;
};
