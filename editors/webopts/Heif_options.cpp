/*
 * Builds one options window for both libheif savers and copies values between it and the ini
 * section the window was opened for. The constructor sets avif_ from the section name. That flag
 * picks the title and the deep bit-depth item, and it decides whether ReadOptions and WriteOptions
 * work through the AVIF or the HEIC option type. Both methods go through Shown: Read fills it from
 * the file for the controls, and WriteOptions builds it from the controls for Write. The slider
 * range, the speed range and SetDefaultValues take their numbers from the AVIF option type
 * whichever section is open.
 */
#include "editors/webopts/Heif_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include "editors/webopts/quality_row.h"
#include "plugins/options/heif_save_options.h"
#include "translation/ui/uitranslator.h"

namespace {

using pxb::options::AvifSaveOptions;
using pxb::options::HeicSaveOptions;

// The item of a value in a two-item list; -1 (no selection) for a value the saver refuses, so
// that Save leaves that key as it was.
template <size_t N>
int ItemOf(const pxb::options::ChoiceKey<N>& key, int32_t value) {
  // A linear search over the allowed values that returns the first matching position.
  for (size_t item = 0; item < N; ++item) {
    if (key.allowed[item] == value) return static_cast<int>(item);
  }
  return -1;
}

// What a section holds, read the way the window shows it.
struct Shown {
  int quality, speed, chroma, bitDepth;
  bool lossless;
};

template <class Options>
Shown Read(const pxb::IniDocument& file) {
  Options stored;
  // Checked: numbers past either end read as that end; a refused choice keeps its default, so it
  // is read as stored for the lists.
  stored.Read(file);
  Options raw;
  raw.Read(file, pxb::options::ReadMode::kAsStored);
  // The braces follow Shown's field order (quality, speed, chroma, bitDepth, lossless). Reordering
  // the struct would silently swap values here and in WriteOptions.
  return {stored.quality, stored.speed, ItemOf(Options::kChroma, raw.chroma),
          ItemOf(Options::kBitDepth, raw.bitDepth), stored.lossless};
}

template <class Options>
bool Write(const Shown& shown, pxb::IniDocument* file) {
  // Quality, lossless and speed are written every time; only the two list keys can be skipped.
  pxb::options::OptionWriter writer(file, Options::kSection);
  writer.Write(Options::kQuality, shown.quality);
  writer.Write(Options::kLossless, shown.lossless);
  writer.Write(Options::kSpeed, shown.speed);
  // An index from the two-item list addresses allowed directly, so item 1 writes allowed[1].
  if (shown.chroma >= 0) writer.Write(Options::kChroma, Options::kChroma.allowed[shown.chroma]);
  if (shown.bitDepth >= 0) {
    writer.Write(Options::kBitDepth, Options::kBitDepth.allowed[shown.bitDepth]);
  }
  return writer.Written();
}

}  // namespace

TfrmHeifOptions::TfrmHeifOptions(const QString& section, const QString& iniFile)
    : OptionEditorWindow(section, iniFile, true),
      avif_(section == QLatin1String(AvifSaveOptions::kSection)) {
  setObjectName(QStringLiteral("TfrmHeifOptions"));
  // The title text is chosen by section from the translator.
  setWindowTitle(pxb::ui::Text(avif_ ? 454 : 455));
  auto* grid = new QGridLayout;
  // The quality row fills rows 0 and 1, so the other controls start at row 2.
  webopts::AddQualityRow(grid, 0, this, AvifSaveOptions::kQuality.low,
                         AvifSaveOptions::kQuality.high, &tbQuality, &lblQualityValue);
  ckLossless = new QCheckBox(pxb::ui::Text(458), this);
  ckLossless->setObjectName(QStringLiteral("ckLossless"));
  SetHint(ckLossless, pxb::ui::Text(459));
  grid->addWidget(ckLossless, 2, 1);

  auto* speed = new QLabel(pxb::ui::Text(462), this);
  speed->setObjectName(QStringLiteral("lblSpeed"));
  seSpeed = new QSpinBox(this);
  seSpeed->setObjectName(QStringLiteral("seSpeed"));
  seSpeed->setRange(AvifSaveOptions::kSpeed.low, AvifSaveOptions::kSpeed.high);
  SetHint(seSpeed, pxb::ui::Text(463));
  grid->addWidget(speed, 3, 0);
  grid->addWidget(seSpeed, 3, 1, Qt::AlignLeft);

  auto* chroma = new QLabel(pxb::ui::Text(464), this);
  chroma->setObjectName(QStringLiteral("lblChroma"));
  cmbChroma = new QComboBox(this);
  cmbChroma->setObjectName(QStringLiteral("cmbChroma"));
  cmbChroma->addItems({pxb::ui::Text(465), pxb::ui::Text(466)});
  SetHint(cmbChroma, pxb::ui::Text(467));
  grid->addWidget(chroma, 4, 0);
  grid->addWidget(cmbChroma, 4, 1);

  auto* depth = new QLabel(pxb::ui::Text(468), this);
  depth->setObjectName(QStringLiteral("lblBitDepth"));
  cmbBitDepth = new QComboBox(this);
  cmbBitDepth->setObjectName(QStringLiteral("cmbBitDepth"));
  // Only the depths the saver offers: 12 for AV1, 10 for HEVC.
  cmbBitDepth->addItems({pxb::ui::Text(469), pxb::ui::Text(avif_ ? 471 : 470)});
  SetHint(cmbBitDepth, pxb::ui::Text(472));
  grid->addWidget(depth, 5, 0);
  grid->addWidget(cmbBitDepth, 5, 1);
  grid->setColumnStretch(1, 1);
  Content()->addLayout(grid);
  Content()->addStretch(1);
  // Lossless files are always 4:4:4.
  connect(ckLossless, &QCheckBox::toggled, cmbChroma, &QWidget::setDisabled);
  resize(440, 260);
}

void TfrmHeifOptions::ReadOptions(const pxb::IniDocument& file) {
  const Shown shown = avif_ ? Read<AvifSaveOptions>(file) : Read<HeicSaveOptions>(file);
  tbQuality->setValue(shown.quality);
  // Set here as well as by the slider's signal, because valueChanged fires only when the value
  // actually changes.
  lblQualityValue->setText(QString::number(tbQuality->value()));
  ckLossless->setChecked(shown.lossless);
  // Set directly because setChecked emits toggled only on a change, so the list's state would stay
  // untouched when the box already matched.
  cmbChroma->setDisabled(shown.lossless);
  seSpeed->setValue(shown.speed);
  cmbChroma->setCurrentIndex(shown.chroma);
  cmbBitDepth->setCurrentIndex(shown.bitDepth);
}

bool TfrmHeifOptions::WriteOptions(pxb::IniDocument* file) {
  const Shown shown{tbQuality->value(), seSpeed->value(), cmbChroma->currentIndex(),
                    cmbBitDepth->currentIndex(), ckLossless->isChecked()};
  return avif_ ? Write<AvifSaveOptions>(shown, file) : Write<HeicSaveOptions>(shown, file);
}

void TfrmHeifOptions::SetDefaultValues() {
  const AvifSaveOptions defaults;
  tbQuality->setValue(defaults.quality);
  ckLossless->setChecked(defaults.lossless);
  seSpeed->setValue(defaults.speed);
  cmbChroma->setCurrentIndex(ItemOf(AvifSaveOptions::kChroma, defaults.chroma));
  // Item 0 is the 8-bit entry in both sections.
  cmbBitDepth->setCurrentIndex(0);
}
