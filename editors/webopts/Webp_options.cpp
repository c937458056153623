/*
 * Builds the WebP saver's options window: a quality row, a lossless box and an effort spin box,
 * each bounded by the WebpSaveOptions key ranges. ReadOptions fills the controls from the option
 * struct's checked read. WriteOptions fills a fresh struct from the controls and lets it write
 * itself. SetDefaultValues copies a default-constructed struct.
 */
#include "editors/webopts/Webp_options.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "editors/webopts/quality_row.h"
#include "plugins/options/webp_save_options.h"
#include "translation/ui/uitranslator.h"

namespace {

using pxb::options::WebpSaveOptions;

}  // namespace

TfrmWebpOptions::TfrmWebpOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true) {
  setObjectName(QStringLiteral("TfrmWebpOptions"));
  setWindowTitle(pxb::ui::Text(453));
  auto* grid = new QGridLayout;
  webopts::AddQualityRow(grid, 0, this, WebpSaveOptions::kQuality.low,
                         WebpSaveOptions::kQuality.high, &tbQuality, &lblQualityValue);
  ckLossless = new QCheckBox(pxb::ui::Text(458), this);
  ckLossless->setObjectName(QStringLiteral("ckLossless"));
  SetHint(ckLossless, pxb::ui::Text(459));
  grid->addWidget(ckLossless, 2, 1);
  auto* effort = new QLabel(pxb::ui::Text(460), this);
  effort->setObjectName(QStringLiteral("lblEffort"));
  seEffort = new QSpinBox(this);
  seEffort->setObjectName(QStringLiteral("seEffort"));
  seEffort->setRange(WebpSaveOptions::kEffort.low, WebpSaveOptions::kEffort.high);
  SetHint(seEffort, pxb::ui::Text(461));
  grid->addWidget(effort, 3, 0);
  grid->addWidget(seEffort, 3, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);
  Content()->addLayout(grid);
  Content()->addStretch(1);
  resize(420, 200);
}

// Numbers outside a control's range show as its nearest end, as the saver takes them.
void TfrmWebpOptions::ReadOptions(const pxb::IniDocument& file) {
  WebpSaveOptions stored;
  stored.Read(file);
  tbQuality->setValue(stored.quality);
  // Set here because the slider's signal fires only when the stored value differs from the
  // slider's current one.
  lblQualityValue->setText(QString::number(tbQuality->value()));
  ckLossless->setChecked(stored.lossless);
  seEffort->setValue(stored.effort);
}

bool TfrmWebpOptions::WriteOptions(pxb::IniDocument* file) {
  // Each shown field is taken from its control; the result of Write is what Save reports.
  WebpSaveOptions options;
  options.quality = tbQuality->value();
  options.lossless = ckLossless->isChecked();
  options.effort = seEffort->value();
  return options.Write(file);
}

void TfrmWebpOptions::SetDefaultValues() {
  const WebpSaveOptions defaults;
  tbQuality->setValue(defaults.quality);
  ckLossless->setChecked(defaults.lossless);
  seEffort->setValue(defaults.effort);
}
