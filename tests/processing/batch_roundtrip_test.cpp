// A format edited in the processing editor and converted by pixbrook-batch gives the picture of
// the editor's full preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "plugins/options/resize_options.h"
#include "processing/ui/Imageprocessing.h"
#include "processing/ui/Previewprocessing.h"
#include "processing_test_support.h"

namespace {

// Runs pixbrook-batch on one picture with one format; the one PNG it wrote, loaded.
void Convert(const std::string& definition, const std::string& sample, const QString& output,
             ns_qorlib::qor_Image64bitRGB* converted) {
  // The output folder comes from the definition, so the caller passes the same folder it wrote
  // there; it must hold no other PNG, since exactly one is expected. Failures are ASSERTs in a
  // void function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  QProcess batch;
  batch.start(
      QString::fromStdString(pxbtest::AppDirectory() + "/pixbrook-batch"),
      {"--quiet", "--format", QString::fromStdString(definition), QString::fromStdString(sample)});
  ASSERT_TRUE(batch.waitForFinished(60000));
  ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  const QStringList written = QDir(output).entryList({"*.png"}, QDir::Files);
  ASSERT_EQ(written.size(), 1);
  ASSERT_EQ(pxbtest::Plugins().LoadImageFile(
                QDir(output).filePath(written[0]).toStdString().c_str(), converted, ""),
            0);
}

// Rows of the top left corner that hold a red pixel: the height of red watermark text.
int RedRows(const ns_qorlib::qor_Image& image) {
  int rows = 0;
  // Scans at most 60 rows and 100 columns; a row counts when any pixel's red exceeds its green by
  // more than 60, so (200, 40, 40) counts and any gray pixel never does.
  for (uint32_t r = 0; r < std::min(image.Height(), 60u); ++r) {
    bool red = false;
    for (uint32_t c = 0; c < std::min(image.Width(), 100u); ++c) {
      const QColor color = pxbtest::Color8(image.GetPixel(r, c));
      red = red || color.red() > color.green() + 60;
    }
    rows += red;
  }
  return rows;
}

// Grayscale comes before a resize and the watermark after it: the converted picture is gray
// but for the red text, which has the size the full preview shows, not half of it.
TEST(BatchRoundTripTest, WatermarkFollowsTheResizeAndGrayscalePrecedesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString output = dir.filePath("out");
  ASSERT_TRUE(QDir().mkpath(output));
  const std::string definition = dir.filePath("half.pbf").toStdString();
  {
    pxb::IniDocument options;
    pxb::options::ResizeOptions().Write(&options);
    pxb::options::ResizePrepareOptions half;
    half.width = 50;
    half.height = 50;
    // 50 % of the 400 x 300 sample gives the 200 x 150 asserted below.
    half.percentage = true;
    half.Write(&options);
    // The options text is split at CRLF into operation lines; the npos branch takes a last line
    // without CRLF, and start = end + 2 skips the line break.
    const std::string text = options.Text();
    PXBOperation resize(kOperationResize, pxb::options::ResizeOptions::kSection, "");
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      resize.AddLine(text.substr(start, end - start).c_str());
      start = end + 2;
    }
    PXBOutputFormat format;
    format.SetOutputDirectory(output.toStdString().c_str());
    format.AddOrReplaceOperation(resize);
    format.AddOrReplaceOperation(PXBOperation(kOperationSavePng, "Save - Save PNG", ""));
    ASSERT_EQ(format.Save(definition.c_str()), PXBOutputFormat::kSaved);
  }
  // Red runs 200 to 249 with green 220, so no background pixel has red more than 60 above green
  // and RedRows sees only the text.
  const std::string sample = pxbtest::WritePicture(dir, "light.png", 400, 300, [](int x, int y) {
    return QColor(200 + x % 50, 220, 200 + y % 50);
  });

  TfrmProcessing editor;
  // With the timer stopped, only RunFullPreview computes a preview, so the picture compared is the
  // one taken here.
  editor.tmrPreview->stop();
  editor.SetPluginRegistry(&pxbtest::Plugins());
  ASSERT_TRUE(editor.LoadSample(sample, ""));
  editor.ReadFormat(definition);
  editor.SetDefinitionPath(definition);
  editor.cbEnabled[3]->setChecked(true);
  editor.cbEnabled[2]->setChecked(true);
  editor.edWatermarkText->setText("Pixbrook");
  editor.tbWatermarkTransparency->setValue(0);
  editor.cbFontColor->setCurrentIndex(editor.cbFontColor->findData(QVariant::fromValue(0x0000FFu)));
  ASSERT_TRUE(editor.RunFullPreview());
  // Convert reads the definition file afterwards, so the test relies on Accept writing the edited
  // steps to the path set above.
  QTest::mouseClick(editor.btnAccept, Qt::LeftButton);
  const auto& preview = editor.frmProcessingPreview->Image();

  ns_qorlib::qor_Image64bitRGB converted;
  ASSERT_NO_FATAL_FAILURE(Convert(definition, sample, output, &converted));
  ASSERT_EQ(converted.Width(), 200u);
  ASSERT_EQ(converted.Height(), 150u);
  const int previewRows = RedRows(preview);
  EXPECT_GT(previewRows, 4);
  // Equal red rows show the watermark is drawn after the resize, at the size of the full preview
  // rather than half of it.
  EXPECT_EQ(RedRows(converted), previewRows);
  // Away from the text the picture is gray.
  const QColor corner = pxbtest::Color8(converted.GetPixel(140, 190));
  EXPECT_EQ(corner.red(), corner.green());
  EXPECT_EQ(corner.green(), corner.blue());
}

TEST(BatchRoundTripTest, ConversionMatchesTheFullPreview) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString output = dir.filePath("out");
  ASSERT_TRUE(QDir().mkpath(output));
  const std::string definition = dir.filePath("steps.pbf").toStdString();
  {
    PXBOutputFormat format;
    format.SetOutputDirectory(output.toStdString().c_str());
    format.AddOrReplaceOperation(PXBOperation(kOperationSavePng, "Save - Save PNG", ""));
    ASSERT_EQ(format.Save(definition.c_str()), PXBOutputFormat::kSaved);
  }
  const std::string sample = pxbtest::WritePicture(
      dir, "sample.png", 200, 150, [](int x, int y) { return QColor(x, y, (x * y) & 0xFF); });

  {
    // The first editor lives in its own block and is destroyed before the second reads the
    // definition back, so the comparison uses only what was written to the file.
    TfrmProcessing editor;
    editor.tmrPreview->stop();
    editor.SetPluginRegistry(&pxbtest::Plugins());
    ASSERT_TRUE(editor.LoadSample(sample, ""));
    editor.ReadFormat(definition);
    editor.SetDefinitionPath(definition);
    for (QCheckBox* box : editor.cbEnabled) box->setChecked(true);
    editor.tbBrightness->setValue(10);
    editor.cbFrameColor->setCurrentIndex(
        editor.cbFrameColor->findData(QVariant::fromValue(0xFFFFFFu)));
    editor.edWatermarkText->setText("Pixbrook");
    editor.tbWatermarkTransparency->setValue(0);
    QTest::mouseClick(editor.btnAccept, Qt::LeftButton);
    // The expected text is matched character for character, spelling included.
    ASSERT_EQ(editor.SummaryText(), " brigthness; frame; watermark; grayscale;");
  }

  TfrmProcessing editor;
  editor.tmrPreview->stop();
  editor.SetPluginRegistry(&pxbtest::Plugins());
  ASSERT_TRUE(editor.LoadSample(sample, ""));
  editor.ReadFormat(definition);
  ASSERT_TRUE(editor.RunFullPreview());
  const auto& preview = editor.frmProcessingPreview->Image();

  ns_qorlib::qor_Image64bitRGB converted;
  ASSERT_NO_FATAL_FAILURE(Convert(definition, sample, output, &converted));
  ASSERT_EQ(converted.Width(), preview.Width());
  ASSERT_EQ(converted.Height(), preview.Height());
  int differing = 0;
  for (uint32_t r = 0; r < preview.Height(); ++r) {
    for (uint32_t c = 0; c < preview.Width(); ++c) {
      // Every pixel is compared at 8 bits per channel; a single difference fails the test.
      if (pxbtest::Color8(converted.GetPixel(r, c)) != pxbtest::Color8(preview.GetPixel(r, c)))
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // The black text is there, over the white frame at the top left.
  int black = 0;
  // Counts pixels with lightness under 64 in the top left 20 rows by 60 columns, where the text
  // lies over the frame.
  for (uint32_t r = 0; r < 20; ++r) {
    for (uint32_t c = 0; c < 60; ++c)
      black += pxbtest::Color8(preview.GetPixel(r, c)).lightness() < 64;
  }
  EXPECT_GT(black, 0);
}

}  // namespace
