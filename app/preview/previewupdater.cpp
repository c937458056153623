#include "app/preview/previewupdater.h"

#include <QTimer>

#include <utility>

#include "app/preview/Preview.h"
#include "translation/ui/uitranslator.h"

PXBPreviewUpdater::PXBPreviewUpdater(TfrmPreview* preview, FocusedPath focusedPath,
                                     QObject* parent)
    : QObject(parent), preview_(preview), focusedPath_(std::move(focusedPath)) {
  tmPreviewUpdate = new QTimer(this);
  tmPreviewUpdate->setObjectName("tmPreviewUpdate");
  tmPreviewUpdate->setInterval(kIntervalMs);
  connect(tmPreviewUpdate, &QTimer::timeout, this, &PXBPreviewUpdater::Tick);
}

void PXBPreviewUpdater::SelectionChanged() {
  if (!preview_->isVisible()) return;
  if (focusedPath_().isEmpty()) {
    preview_->SetStatusText(pxb::ui::Text(37));
    return;
  }
  // Every change starts the wait again, so only the entry where the focus comes to rest loads.
  tmPreviewUpdate->stop();
  preview_->SetStatusText(QString());
  tmPreviewUpdate->start();
}

void PXBPreviewUpdater::Tick() {
  // A preview closed while it waited has nothing to show.
  if (!preview_->isVisible()) {
    tmPreviewUpdate->stop();
    return;
  }
  if (lastLoad_.isValid() && lastLoad_.elapsed() < kIntervalMs) return;
  if (loading_) return;
  const QString path = focusedPath_();
  if (path.isEmpty()) return;
  lastLoad_.start();
  loading_ = true;
  tmPreviewUpdate->stop();
  preview_->LoadPreview(path);
  loading_ = false;
}
