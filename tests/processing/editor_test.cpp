// The processing steps editor through its controls: what "Accept" writes into a format, what it
// reads back, and what its small previews show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "plugins/options/brightness_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/overimpose_options.h"
#include "processing/previewmath.h"
#include "processing/steps.h"
#include "processing/ui/Imageprocessing.h"
#include "processing/ui/Imageprocessing_watermark.h"
#include "processing/ui/Previewprocessing.h"
#include "processing_test_support.h"

namespace {

using pxb::options::BrightnessOptions;
using pxb::options::FrameOptions;
using pxb::options::OverimposeOptions;
using pxb::processing::Info;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame plugin must be in the scanned registry, or every test that enables or previews the
    // frame step has nothing to run.
    ASSERT_TRUE(dir_.isValid());
    ASSERT_GE(pxbtest::Plugins().IndexOf("Process - Frame"), 0) << "no stdfx plugin";
    // The definition lies in the fixture's folder and does not exist yet; the discard test relies
    // on that, and each Accept creates or rewrites it.
    definition_ = dir_.filePath("web.pbf").toStdString();
  }

  // An editor for the format, with a white sample of the given size.
  std::unique_ptr<TfrmProcessing> Editor(int width = 256, int height = 192) {
    auto editor = std::make_unique<TfrmProcessing>();
    editor->tmrPreview->stop();  // the tests run the ticks themselves
    editor->SetPluginRegistry(&pxbtest::Plugins());
    // Every pixel is white, so a coloured frame band in a preview stands apart from the picture
    // around it.
    const std::string sample = pxbtest::WritePicture(dir_, "sample.png", width, height,
                                                     [](int, int) { return Qt::white; });
    EXPECT_TRUE(editor->LoadSample(sample, ""));
    // Reading the definition fills the controls from what an earlier editor accepted; the re-read
    // editors below depend on this, and on the first call the file does not exist yet.
    editor->ReadFormat(definition_);
    // Accept writes to this path, so the format a test reads back is the one the editor was given.
    editor->SetDefinitionPath(definition_);
    return editor;
  }

  // Removed with the fixture, so the sample, the definition and any picture of one test never
  // reach the next.
  QTemporaryDir dir_;
  std::string definition_;
};

// ---- "Accept": the operations and the summary

struct AcceptCase {
  const char* name;
  std::array<bool, 4> enabled;  // brightness, frame, watermark, grayscale
  // The summary the editor reports after Accept: each enabled step as " name;" in step order,
  // empty when none is enabled.
  const char* summary;
};

class AcceptTest : public EditorTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(AcceptTest, WritesTheEnabledStepsAndRemovesTheOthers) {
  // The format held every step before, so a step switched off must lose its operation.
  {
    // This first editor enables all four steps and accepts, so the definition starts with every
    // operation; it is destroyed at the end of the block, before the second editor reads the file.
    auto before = Editor();
    for (QCheckBox* box : before->cbEnabled) box->setChecked(true);
    // The watermark gets a text, as in every test here that accepts it enabled; with neither text
    // nor file that step fails.
    before->edWatermarkText->setText("Pixbrook");
    QTest::mouseClick(before->btnAccept, Qt::LeftButton);
  }
  auto editor = Editor();
  for (int step = 0; step < 4; ++step)
    editor->cbEnabled[step]->setChecked(GetParam().enabled[step]);
  // Accepting rewrites the same definition the second editor read with every step in it.
  QTest::mouseClick(editor->btnAccept, Qt::LeftButton);

  EXPECT_EQ(editor->result(), QDialog::Accepted);
  EXPECT_EQ(editor->SummaryText(), GetParam().summary);
  PXBOutputFormat format;
  format.Load(definition_.c_str());
  for (int step = 0; step < 4; ++step) {
    // Info(step) gives the operation index each step writes; the operation must exist exactly when
    // the case enables the step, and a failure is labelled with the step's function.
    EXPECT_EQ(format.FindOperation(Info(step).operationIndex) != nullptr, GetParam().enabled[step])
        << Info(step).function;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AcceptTest,
    ::testing::Values(
        AcceptCase{"FrameOnly", {false, true, false, false}, " frame;"},
        AcceptCase{"All", {true, true, true, true}, " brigthness; frame; watermark; grayscale;"},
        AcceptCase{"None", {false, false, false, false}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Checking a step and then discarding must leave no definition file, since none existed before.
TEST_F(EditorTest, DiscardWritesNothingAndLeavesNoSummary) {
  auto editor = Editor();
  editor->cbEnabled[1]->setChecked(true);
  QTest::mouseClick(editor->btnDiscard, Qt::LeftButton);
  EXPECT_EQ(editor->result(), QDialog::Rejected);
  EXPECT_EQ(editor->SummaryText(), "");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(definition_)));
}

// ---- Values written, and read back into the controls

struct ContrastCase {
  int position;
  double factor;  // Picture x 65535
};

class ContrastTest : public EditorTest, public ::testing::WithParamInterface<ContrastCase> {};

TEST_P(ContrastTest, PictureValueRoundTrips) {
  {
    auto editor = Editor();
    editor->cbEnabled[0]->setChecked(true);
    editor->tbContrast->setValue(GetParam().position);
    QTest::mouseClick(editor->btnAccept, Qt::LeftButton);
  }
  // 1010 is the operation the brightness step (enabled box 0) writes; an absent operation gives an
  // empty document, so every read falls back to its default.
  const pxb::IniDocument options = pxbtest::OperationOptions(definition_, 1010);
  // The default of -1 makes a missing key fail the comparison; the stored picture value is the
  // case's factor divided by 65535.
  EXPECT_NEAR(
      options.ReadFloat(BrightnessOptions::kSection, BrightnessOptions::kPicture.name, -1) * 65535,
      GetParam().factor, 1e-9);
  // A fresh editor reads the definition back, so the slider and the enabled box must come back as
  // they were set.
  auto reread = Editor();
  EXPECT_EQ(reread->tbContrast->value(), GetParam().position);
  EXPECT_TRUE(reread->cbEnabled[0]->isChecked());
}

// The expected factors fit 1 + position / 100 below zero and 1 + position / 10 above it: -50 gives
// 0.5, 30 gives 4.0, 100 gives 11.0, -100 gives 0.
INSTANTIATE_TEST_SUITE_P(Positions, ContrastTest,
                         ::testing::Values(ContrastCase{0, 1.0}, ContrastCase{-50, 0.5},
                                           ContrastCase{30, 4.0}, ContrastCase{-100, 0.0},
                                           ContrastCase{100, 11.0}));

TEST_F(EditorTest, FrameColourAndWidthAreWrittenAsTheFunctionReadsThem) {
  {
    auto editor = Editor();
    editor->cbEnabled[1]->setChecked(true);
    // The colour box holds colour values as item data; 0x0000FF is the entry the read-back check
    // below calls red.
    editor->cbFrameColor->setCurrentIndex(
        editor->cbFrameColor->findData(QVariant::fromValue(0x0000FFu)));
    // One width entry sets both the width and the height keys.
    editor->cbFrameWidth->setCurrentText("35");
    editor->tbFrameTransparency->setValue(40);
    editor->cbFrameMode->setCurrentIndex(1);
    QTest::mouseClick(editor->btnAccept, Qt::LeftButton);
  }
  const pxb::IniDocument options = pxbtest::OperationOptions(definition_, 1020);
  const char* section = FrameOptions::kSection;
  // These are the keys the test expects for colour 0x0000FF; the default of -1 makes any missing
  // key fail.
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kRed.name, -1), 65535);
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kGreen.name, -1), 255);
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kBlue.name, -1), 255);
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kWidth.name, -1), 35);
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kHeight.name, -1), 35);
  // Transparency 40 is written as alpha 1 - 40 / 100 = 0.6.
  EXPECT_NEAR(options.ReadFloat(section, FrameOptions::kAlpha.name, -1), 0.6, 1e-9);
  EXPECT_EQ(options.ReadInteger(section, FrameOptions::kMode.name, -1), 1);

  // Read back, each control must show its value again, the colour as the same item data.
  auto reread = Editor();
  EXPECT_EQ(reread->cbFrameColor->currentData().toUInt(), 0x0000FFu);  // red
  EXPECT_EQ(reread->cbFrameWidth->currentText(), "35");
  EXPECT_EQ(reread->tbFrameTransparency->value(), 40);
  EXPECT_EQ(reread->cbFrameMode->currentIndex(), 1);
}

// ---- Summaries shown as the preview's hint

struct SummaryCase {
  const char* name;
  int page;
  // Applied after the page is selected and before the preview is refreshed.
  std::function<void(TfrmProcessing&)> set;
  // The tooltip the first preview image must show.
  const char* hint;
};

class SummaryTest : public EditorTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, PreviewHintNamesTheLastStep) {
  auto editor = Editor();
  // Selecting the page chooses which step the preview runs; its enabled box is left as it is.
  editor->lbSteps->setCurrentRow(GetParam().page);
  GetParam().set(*editor);
  ASSERT_TRUE(editor->RefreshPreview());
  // The summary of the step just previewed becomes the tooltip of preview image 0.
  EXPECT_EQ(editor->imgPreview[0]->toolTip().toStdString(), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SummaryTest,
    ::testing::Values(SummaryCase{"Brightness", 0,
                                  [](TfrmProcessing& e) {
                                    e.tbBrightness->setValue(-20);
                                    e.tbContrast->setValue(35);
                                  },
                                  "Black level -20%, picture 35%"},
                      SummaryCase{"FrameAdded", 1,
                                  [](TfrmProcessing& e) {
                                    // Only mode and transparency change, so the hint's width of 20
                                    // is the editor's default.
                                    e.cbFrameMode->setCurrentIndex(1);
                                    e.tbFrameTransparency->setValue(25);
                                  },
                                  "Frame  added, frame width 20, transparency 25%"},
                      SummaryCase{"WatermarkText", 2,
                                  [](TfrmProcessing& e) { e.edWatermarkText->setText("Pixbrook"); },
                                  "Watermark  using text"},
                      SummaryCase{"Grayscale", 3,
                                  [](TfrmProcessing& e) { e.cbAlgorithm->setCurrentIndex(1); },
                                  "Average"},
                      SummaryCase{"OneChannel", 3,
                                  [](TfrmProcessing& e) {
                                    // Algorithm 5 is the only one that enables the channel box,
                                    // and channel index 2 shows as Blue.
                                    e.cbAlgorithm->setCurrentIndex(5);
                                    e.cbChannel->setCurrentIndex(2);
                                  },
                                  "RGB Channel, Blue"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Small previews

TEST_F(EditorTest, FrameOfASampledPictureIsScaledLikeTheThumbnail) {
  // 20 x 128 / 1600 = 1.6, rounded to a band of 2 pixels.
  auto editor = Editor(1600, 1200);
  // Page 1 previews the frame step, here in red on the white sample.
  editor->lbSteps->setCurrentRow(1);
  editor->cbFrameColor->setCurrentIndex(
      editor->cbFrameColor->findData(QVariant::fromValue(0x0000FFu)));
  ASSERT_TRUE(editor->RefreshPreview());
  // Slot 0 holds the picture the first preview draws, scaled down to the 128-pixel thumbnail
  // width.
  const auto& slot = editor->Slot(0);
  ASSERT_EQ(slot.Width(), 128u);
  // GetPixel takes row then column: at row 64, column 1 lies in the two-pixel band and column 2
  // just past it; Color8 reduces the stored 16-bit channels to 8 bits.
  EXPECT_EQ(pxbtest::Color8(slot.GetPixel(64, 1)), QColor(Qt::red));
  EXPECT_EQ(pxbtest::Color8(slot.GetPixel(64, 2)), QColor(Qt::white));
}

TEST_F(EditorTest, FailingWatermarkKeepsThePictureShown) {
  auto editor = Editor();
  // Enabling and previewing the grayscale step first puts a picture in slot 0.
  editor->cbEnabled[3]->setChecked(true);
  editor->lbSteps->setCurrentRow(3);
  ASSERT_TRUE(editor->RefreshPreview());
  const QImage shown = editor->imgPreview[0]->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());

  // Neither text nor file: the watermark step fails.
  editor->lbSteps->setCurrentRow(2);
  // The failed run returns false and leaves the earlier pixmap in place rather than clearing it.
  EXPECT_FALSE(editor->RefreshPreview());
  EXPECT_EQ(editor->imgPreview[0]->pixmap().toImage(), shown);
}

TEST_F(EditorTest, OnlyTheSelectedSlotIsRedrawn) {
  auto editor = Editor();
  editor->lbSteps->setCurrentRow(1);
  ASSERT_TRUE(editor->RefreshPreview());
  const QImage first = editor->imgPreview[0]->pixmap().toImage();

  // Clicking the second preview image selects slot 1, and its label turns bold while slot 0's does
  // not.
  QTest::mouseClick(editor->imgPreview[1], Qt::LeftButton);
  EXPECT_EQ(editor->SelectedSlot(), 1);
  EXPECT_TRUE(editor->lblPreview[1]->font().bold());
  EXPECT_FALSE(editor->lblPreview[0]->font().bold());
  // A wider frame changes the next run's picture; only the selected slot takes it, so slot 0 keeps
  // the first image.
  editor->cbFrameWidth->setCurrentText("60");
  ASSERT_TRUE(editor->RefreshPreview());
  EXPECT_EQ(editor->imgPreview[0]->pixmap().toImage(), first);
  EXPECT_NE(editor->imgPreview[1]->pixmap().toImage(), first);
}

TEST_F(EditorTest, ChannelBoxOnlyForTheOneChannelAlgorithm) {
  auto editor = Editor();
  // Algorithms 0 to 5 are tried in turn; the channel box is enabled only for 5.
  for (int algorithm = 0; algorithm < 6; ++algorithm) {
    editor->cbAlgorithm->setCurrentIndex(algorithm);
    EXPECT_EQ(editor->cbChannel->isEnabled(), algorithm == 5) << algorithm;
  }
}

TEST_F(EditorTest, EnableBoxChangesTheStepIcon) {
  auto editor = Editor();
  const qint64 off = editor->lbSteps->item(2)->icon().pixmap(24).toImage().cacheKey();
  const QImage offImage = editor->lbSteps->item(2)->icon().pixmap(24).toImage();
  // Checking the watermark step's box must change its list icon as drawn at 24 pixels.
  editor->cbEnabled[2]->setChecked(true);
  EXPECT_NE(editor->lbSteps->item(2)->icon().pixmap(24).toImage(), offImage) << off;
}

// ---- The thumbnail

struct ThumbnailCase {
  int width;
  int height;
  int step;  // thumbnail pixel (r, c) = sample (r x step, c x step), clamped to the picture
};

class ThumbnailTest : public EditorTest, public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(ThumbnailTest, SamplesEveryNthPixelInsideThePicture) {
  const auto [width, height, step] = GetParam();
  // Each sample pixel's colour encodes its position: red is x's low byte, green y's low byte, blue
  // x's high bits in its upper four bits and y's in its lower four, so each checked thumbnail
  // pixel shows which sample pixel it came from.
  auto color = [](int x, int y) { return QColor(x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)); };
  // No format is read: only the sample matters to the thumbnail.
  auto editor = std::make_unique<TfrmProcessing>();
  editor->tmrPreview->stop();
  editor->SetPluginRegistry(&pxbtest::Plugins());
  ASSERT_TRUE(
      editor->LoadSample(pxbtest::WritePicture(dir_, "coded.png", width, height, color), ""));
  // In each case the thumbnail is 128 x 128, whatever the sample's shape.
  const auto& thumbnail = editor->Thumbnail();
  ASSERT_EQ(thumbnail.Width(), 128u);
  ASSERT_EQ(thumbnail.Height(), 128u);
  for (int r : {0, 1, 77, 127}) {
    for (int c : {0, 5, 127}) {
      // Positions past the picture are clamped to its last column or row.
      const int x = std::min(c * step, width - 1);
      const int y = std::min(r * step, height - 1);
      EXPECT_EQ(pxbtest::Color8(thumbnail.GetPixel(r, c)), color(x, y)) << r << "," << c;
    }
  }
}

// For 1024 x 768 the step is the smaller of 1024 / 128 = 8 and 768 / 128 = 6; the 50-pixel-wide
// picture is narrower than the thumbnail, so its columns past 49 repeat the last one.
INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailTest,
                         ::testing::Values(ThumbnailCase{1024, 768, 6},  // min(8, 6)
                                           ThumbnailCase{128, 128, 1},
                                           ThumbnailCase{50, 300, 1}));  // smaller: clamped

TEST_F(EditorTest, UnreadableSampleLeavesTheThumbnailEmpty) {
  TfrmProcessing editor;
  editor.tmrPreview->stop();
  editor.SetPluginRegistry(&pxbtest::Plugins());
  // A missing file fails the load and leaves a thumbnail of width 0.
  EXPECT_FALSE(editor.LoadSample(dir_.filePath("missing.png").toStdString(), ""));
  EXPECT_EQ(editor.Thumbnail().Width(), 0u);
  // The previews still run, on nothing, without dividing by it.
  editor.cbEnabled[3]->setChecked(true);
  editor.RefreshPreview();
  // The full preview may or may not succeed on an empty picture; when it does, the window's zoom
  // stays at 1, as when fitting a 0 x 0 picture.
  if (editor.RunFullPreview()) {
    EXPECT_FLOAT_EQ(editor.frmProcessingPreview->Zoom(), 1.0f);
  }
}

// ---- Watermark settings

TEST_F(EditorTest, WatermarkSettingsFillTheAreaFromTheSampleOnce) {
  auto editor = Editor(768, 512);
  TfrmWatermarkSettings& settings = *editor->frmWatermarkSettings;
  // Prepare fills the area's bottom and right from the sample's height and width, 512 and 768.
  settings.Prepare(768, 512);
  EXPECT_EQ(settings.edBottom->text(), "512");
  EXPECT_EQ(settings.edRight->text(), "768");
  EXPECT_FALSE(settings.edBottom->isEnabled());  // until "Restrict to"
  settings.cbRestrict->setChecked(true);
  EXPECT_TRUE(settings.edBottom->isEnabled());
  settings.edBottom->setText("300");
  QTest::mouseClick(settings.btnDiscard, Qt::LeftButton);  // keeps what was typed
  // A second Prepare keeps the typed 300: the area is filled from the sample only once.
  settings.Prepare(768, 512);
  EXPECT_EQ(settings.edBottom->text(), "300");

  editor->cbEnabled[2]->setChecked(true);
  editor->edWatermarkText->setText("Pixbrook");
  QTest::mouseClick(editor->btnAccept, Qt::LeftButton);
  // 65015 is the operation the watermark step writes; the typed bottom and the prepared right go
  // into its area keys.
  const pxb::IniDocument options = pxbtest::OperationOptions(definition_, 65015);
  EXPECT_EQ(
      options.ReadInteger(OverimposeOptions::kSection, OverimposeOptions::kAreaBottom.name, -1),
      300);
  EXPECT_EQ(
      options.ReadInteger(OverimposeOptions::kSection, OverimposeOptions::kAreaRight.name, -1),
      768);
}

TEST_F(EditorTest, AreaWithoutTheDialogIsTheFullLimit) {
  auto editor = Editor();
  editor->cbEnabled[2]->setChecked(true);
  editor->edWatermarkText->setText("Pixbrook");
  // Restricting without ever calling Prepare leaves the area at its full limit, 32000 for both
  // bottom and right.
  editor->frmWatermarkSettings->cbRestrict->setChecked(true);
  QTest::mouseClick(editor->btnAccept, Qt::LeftButton);
  const pxb::IniDocument options = pxbtest::OperationOptions(definition_, 65015);
  EXPECT_EQ(
      options.ReadInteger(OverimposeOptions::kSection, OverimposeOptions::kAreaBottom.name, -1),
      32000);
  EXPECT_EQ(
      options.ReadInteger(OverimposeOptions::kSection, OverimposeOptions::kAreaRight.name, -1),
      32000);
}

// ---- The font dialog

TEST_F(EditorTest, FontDialogChoiceGoesIntoTheFontKeys) {
  auto editor = Editor();
  // The zero-delay timer fires once the click has opened the font dialog and its event loop runs;
  // it picks a bold italic 24-point font and accepts.
  QTimer::singleShot(0, editor.get(), [] {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QFont font("DejaVu Serif", 24);
    font.setBold(true);
    font.setItalic(true);
    dialog->setCurrentFont(font);
    dialog->accept();
  });
  QTest::mouseClick(editor->btnFont, Qt::LeftButton);
  // The text box's tooltip describes the chosen font as name, size and style.
  EXPECT_EQ(editor->edWatermarkText->toolTip(), "DejaVu Serif, 24, Bold Italic ");

  // The font colour box also holds colours as item data, written unchanged as the integer
  // 0x0000FF.
  editor->cbFontColor->setCurrentIndex(
      editor->cbFontColor->findData(QVariant::fromValue(0x0000FFu)));  // red
  editor->cbEnabled[2]->setChecked(true);
  editor->edWatermarkText->setText("Pixbrook");
  QTest::mouseClick(editor->btnAccept, Qt::LeftButton);
  const pxb::IniDocument options = pxbtest::OperationOptions(definition_, 65015);
  const char* section = OverimposeOptions::kSection;
  EXPECT_EQ(options.ReadInteger(section, OverimposeOptions::kFontColor.name, -1), 0x0000FF);
  EXPECT_EQ(options.ReadString(section, OverimposeOptions::kFontName.name, ""), "DejaVu Serif");
  EXPECT_EQ(options.ReadInteger(section, OverimposeOptions::kFontSize.name, 0), 24);
  EXPECT_TRUE(options.ReadBool(section, OverimposeOptions::kFontBold.name, false));
  EXPECT_TRUE(options.ReadBool(section, OverimposeOptions::kFontItalic.name, false));
  // Underline defaults to true here, so a missing key fails just as a wrong value would.
  EXPECT_FALSE(options.ReadBool(section, OverimposeOptions::kFontUnderline.name, true));

  // Read back, the next editor writes the same font.
  auto reread = Editor();
  // A fresh editor reads the format and accepts unchanged; its option text must equal the first,
  // key for key, so every font setting survives the round trip.
  QTest::mouseClick(reread->btnAccept, Qt::LeftButton);
  EXPECT_EQ(pxbtest::OperationOptions(definition_, 65015).Text(), options.Text());
}

// ---- The option file of a preview run

TEST_F(EditorTest, PreviewRunsLeaveNoOptionFileBehind) {
  // Made before TMPDIR changes, so this folder lies in the usual temporary location.
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const QByteArray previous = qgetenv("TMPDIR");
  // Set before the editor is made, so the option files of its preview runs go into the new folder.
  qputenv("TMPDIR", temporary.path().toLocal8Bit());
  auto editor = Editor();
  editor->lbSteps->setCurrentRow(1);
  EXPECT_TRUE(editor->RefreshPreview());
  editor->lbSteps->setCurrentRow(2);  // no text, no file: fails
  EXPECT_FALSE(editor->RefreshPreview());
  // TMPDIR is restored, or unset if it had no value, so no later test inherits it.
  previous.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", previous);
  // Both the succeeding and the failing run must have removed their option files, hidden ones
  // included.
  EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
