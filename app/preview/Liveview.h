// The live view on the conversion page: while a run goes on, each picture a conversion thread has
// just loaded turns up as the texture of a disk that swings and turns. Pictures arrive from the
// worker threads through UpdateLiveView; drawing happens on the user-interface thread and never
// waits for a worker.
//
// Where no OpenGL context can be made (a headless session, a driver without the compatibility
// profile), Start reports it and the view stays disabled: the run goes on without pictures.
//
// Integration (target `pxbpreviewui`, see Preview.h): put one PXBLiveView into pnOnGoingDetails,
// pass it as the PXBLiveViewSink of the conversion workers, call Start/Stop when a run starts and
// ends (hiding the status memo and the panels beside it meanwhile) and SetPaused with the pause
// button.
#pragma once

#include <QWidget>

#include <cstdint>

#include "app/preview/liveviewframe.h"
#include "conversion/Conversionthread.h"

class PXBLiveViewCanvas;

class PXBLiveView : public QWidget, public PXBLiveViewSink {
  Q_OBJECT

 public:
  explicit PXBLiveView(QWidget* parent = nullptr);
  ~PXBLiveView() override;

  // A run begins: sets up the drawing and starts the animation. False, with the view disabled,
  // when no usable OpenGL context can be made.
  bool Start();
  // The run ended: the animation stops and the drawing resources are released.
  void Stop();
  // While paused the disk keeps its angle; new pictures still show.
  void SetPaused(bool paused);

  // The drawing is set up (Start succeeded and Stop was not called since).
  bool Enabled() const { return enabled_; }
  bool Paused() const { return paused_; }
  // Radians the disk has turned since Start.
  float Angle() const;

  // From any conversion thread; copies the pixels before it returns.
  void UpdateLiveView(uint32_t width, uint32_t height, const uint64_t* pixels) override;
  PXBLiveViewFrame& Frames() { return frames_; }

 private:
  PXBLiveViewFrame frames_;
  PXBLiveViewCanvas* canvas_ = nullptr;
  bool enabled_ = false;
  bool paused_ = false;
};
