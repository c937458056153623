#include "app/preview/Liveview.h"

#include <QVBoxLayout>

#include "app/preview/liveviewcanvas.h"

PXBLiveView::PXBLiveView(QWidget* parent) : QWidget(parent) {
  setObjectName("pnLiveView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

PXBLiveView::~PXBLiveView() = default;

bool PXBLiveView::Start() {
  enabled_ = false;
  if (!PXBLiveViewCanvas::ContextAvailable()) return false;
  // The canvas is made once and kept: adding an OpenGL widget to a shown window makes the window
  // switch its way of drawing, which should not happen at every run.
  if (canvas_ == nullptr) {
    canvas_ = new PXBLiveViewCanvas(&frames_, this);
    layout()->addWidget(canvas_);
  }
  canvas_->SetPaused(paused_);
  canvas_->show();
  canvas_->StartScene();
  enabled_ = true;
  return true;
}

void PXBLiveView::Stop() {
  if (!enabled_) return;
  enabled_ = false;
  canvas_->StopScene();
  canvas_->hide();
}

void PXBLiveView::SetPaused(bool paused) {
  paused_ = paused;
  if (canvas_ != nullptr) canvas_->SetPaused(paused);
}

float PXBLiveView::Angle() const { return canvas_ != nullptr ? canvas_->Angle() : 0.0f; }

void PXBLiveView::UpdateLiveView(uint32_t width, uint32_t height, const uint64_t* pixels) {
  frames_.Publish(width, height, pixels);
}
