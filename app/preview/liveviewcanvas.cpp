/*
 * Draws the live view with the fixed-function OpenGL pipeline: a lit, half-transparent, textured
 * disk compiled into a display list. At each paint its texture is replaced by the newest frame
 * taken from the shared PXBLiveViewFrame. A timer asks for a repaint about every 20 ms, and
 * paintGL advances the angle that drives both the disk's swing and its spin. StartScene and
 * StopScene build and release the GL objects; running_ gates every drawing step.
 */
#include "app/preview/liveviewcanvas.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPalette>

#include <cmath>

namespace {

constexpr int kIdleIntervalMs = 20;  // about 50 frames a second at most
// 0.02 radians a frame: one full turn takes about 314 frames, some 6.3 seconds at 50 frames a
// second.
constexpr float kAngleStep = 0.02f;
// 2π; kDegreesPerRadian below approximates 180/π for glRotatef.
constexpr float kFullTurn = 6.2831855f;
constexpr float kDegreesPerRadian = 57.3f;

void ClearToWindowColour(const QWidget& widget) {
  const QColor colour = widget.palette().color(QPalette::Window);
  // glClear uses this colour, so the canvas matches the window around it.
  glClearColor(static_cast<GLfloat>(colour.redF()), static_cast<GLfloat>(colour.greenF()),
               static_cast<GLfloat>(colour.blueF()), 0.0f);
}

void SetProjection(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A height of 0 uses aspect 1 rather than dividing by zero.
  gluPerspective(45.0, height > 0 ? static_cast<double>(width) / height : 1.0, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace

QSurfaceFormat PXBLiveViewCanvas::SceneFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  return format;
}

bool PXBLiveViewCanvas::ContextAvailable() {
  // Only desktop OpenGL qualifies; a GLES module is refused before any context is tried.
  if (QOpenGLContext::openGLModuleType() != QOpenGLContext::LibGL) return false;
  QOpenGLContext context;
  context.setFormat(SceneFormat());
  if (!context.create()) return false;
  QOffscreenSurface surface;
  // A throwaway context on an offscreen surface proves the driver really gives a current context,
  // without a visible window.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
  // Lights, display lists and quadrics need the fixed-function pipeline.
  const QSurfaceFormat made = context.format();
  // The driver may give another format than the one asked for, so only what it made counts: OpenGL
  // ES, or a core profile from 3.2 on, lacks the fixed-function pipeline.
  const bool fixedFunction = made.renderableType() != QSurfaceFormat::OpenGLES &&
                             !(made.profile() == QSurfaceFormat::CoreProfile &&
                               made.version() >= qMakePair(3, 2));
  context.doneCurrent();
  return fixedFunction;
}

PXBLiveViewCanvas::PXBLiveViewCanvas(PXBLiveViewFrame* frames, QWidget* parent)
    : QOpenGLWidget(parent), frames_(frames) {
  setObjectName("oglLiveView");
  setFormat(SceneFormat());
  idle_.setInterval(kIdleIntervalMs);
  // Each timeout only schedules a repaint; the timer stays idle until StartScene.
  connect(&idle_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

PXBLiveViewCanvas::~PXBLiveViewCanvas() {
  // Without a valid context no GL objects were made, so nothing is released.
  if (!isValid()) return;
  makeCurrent();
  ReleaseScene();
  doneCurrent();
}

void PXBLiveViewCanvas::StartScene() {
  wanted_ = true;
  angle_ = 0.0f;
  // Before the first show there is no context; initializeGL then builds the scene because wanted_
  // is set.
  if (isValid()) {
    makeCurrent();
    BuildScene();
    doneCurrent();
  }
  idle_.start();
}

void PXBLiveViewCanvas::StopScene() {
  wanted_ = false;
  idle_.stop();
  if (isValid()) {
    makeCurrent();
    ReleaseScene();
    doneCurrent();
  }
  running_ = false;
}

void PXBLiveViewCanvas::initializeGL() {
  if (wanted_) BuildScene();
}

void PXBLiveViewCanvas::resizeGL(int width, int height) {
  if (!running_) return;
  const qreal ratio = devicePixelRatioF();
  // The viewport is in device pixels: a 400×300 widget at ratio 2 gets 800×600.
  glViewport(0, 0, static_cast<GLsizei>(width * ratio), static_cast<GLsizei>(height * ratio));
  SetProjection(width, height);
}

void PXBLiveViewCanvas::BuildScene() {
  // Releasing first lets StartScene run again without leaking the previous list and texture.
  ReleaseScene();
  glGenTextures(1, &texture_);
  SetProjection(width(), height());

  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  ClearToWindowColour(*this);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  const GLfloat ambient[] = {0.9f, 0.9f, 0.9f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 0.5f};
  // A fourth coordinate of 0 makes both lights directional.
  const GLfloat firstPosition[] = {0.0f, 0.0f, -3.0f, 0.0f};
  const GLfloat secondPosition[] = {-5.0f, 0.0f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_POSITION, firstPosition);
  glLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT2, GL_POSITION, secondPosition);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHT2);

  // A half-transparent disk, drawn without depth test so both faces show as it turns.
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);

  GLUquadric* quadric = gluNewQuadric();
  // Without a quadric, running_ stays false (ReleaseScene cleared it) and paintGL only clears.
  if (quadric == nullptr) return;
  gluQuadricDrawStyle(quadric, GLU_FILL);
  gluQuadricNormals(quadric, GLU_SMOOTH);
  gluQuadricTexture(quadric, GL_TRUE);
  diskList_ = glGenLists(1);
  glNewList(diskList_, GL_COMPILE);
  gluDisk(quadric, 0.0, 2.5, 128, 1);
  glEndList();
  gluDeleteQuadric(quadric);
  // A list id of 0 means glGenLists failed, and the scene is then not drawn.
  running_ = diskList_ != 0;
}

void PXBLiveViewCanvas::ReleaseScene() {
  if (diskList_ != 0) glDeleteLists(diskList_, 1);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  // Zeroing the ids makes a second release do nothing.
  diskList_ = 0;
  texture_ = 0;
  running_ = false;
}

void PXBLiveViewCanvas::UploadPendingFrame() {
  // With no new frame, the texture keeps the last picture.
  if (!frames_->TryTake(&frame_)) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows of 3-byte pixels are packed without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(frame_.width),
               static_cast<GLsizei>(frame_.height), 0, GL_RGB, GL_UNSIGNED_BYTE,
               frame_.rgb.data());
  glEnable(GL_TEXTURE_2D);
}

void PXBLiveViewCanvas::paintGL() {
  ClearToWindowColour(*this);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Clearing comes before this check so a stopped or failed scene shows the window colour.
  if (!running_) return;
  UploadPendingFrame();
  // Paused freezes the angle, but UploadPendingFrame above still shows new pictures.
  if (!paused_) {
    angle_ += kAngleStep;
    if (angle_ > kFullTurn) angle_ = 0.0f;
  }
  const float aspect = height() > 0 ? static_cast<float>(width()) / height() : 1.0f;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // At angle 0 the disk sits aspect units to the right at depth -7. At π/2 it is centred and
  // pushed back to -10, and at π it is on the left at -7.
  glTranslatef(std::cos(angle_) * aspect, 0.0f, -7.0f - 3.0f * std::fabs(std::sin(angle_)));
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(angle_ * kDegreesPerRadian, 0.0f, 1.0f, 0.0f);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glCallList(diskList_);
  glFlush();
}
