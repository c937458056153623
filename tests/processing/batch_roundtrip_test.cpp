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

#include "processing/ui/Imageprocessing.h"
#include "processing/ui/Previewprocessing.h"
#include "processing_test_support.h"

namespace {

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
    ASSERT_EQ(editor.SummaryText(), " brigthness; frame; watermark; grayscale;");
  }

  TfrmProcessing editor;
  editor.tmrPreview->stop();
  editor.SetPluginRegistry(&pxbtest::Plugins());
  ASSERT_TRUE(editor.LoadSample(sample, ""));
  editor.ReadFormat(definition);
  ASSERT_TRUE(editor.RunFullPreview());
  const auto& preview = editor.frmProcessingPreview->Image();

  QProcess batch;
  batch.start(
      QString::fromStdString(pxbtest::AppDirectory() + "/pixbrook-batch"),
      {"--quiet", "--format", QString::fromStdString(definition), QString::fromStdString(sample)});
  ASSERT_TRUE(batch.waitForFinished(60000));
  ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  const QStringList written = QDir(output).entryList({"*.png"}, QDir::Files);
  ASSERT_EQ(written.size(), 1);

  ns_qorlib::qor_Image64bitRGB converted;
  ASSERT_EQ(pxbtest::Plugins().LoadImageFile(
                QDir(output).filePath(written[0]).toStdString().c_str(), &converted, ""),
            0);
  ASSERT_EQ(converted.Width(), preview.Width());
  ASSERT_EQ(converted.Height(), preview.Height());
  int differing = 0;
  for (uint32_t r = 0; r < preview.Height(); ++r) {
    for (uint32_t c = 0; c < preview.Width(); ++c) {
      if (pxbtest::Color8(converted.GetPixel(r, c)) != pxbtest::Color8(preview.GetPixel(r, c)))
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // The black text is there, over the white frame at the top left.
  int black = 0;
  for (uint32_t r = 0; r < 20; ++r) {
    for (uint32_t c = 0; c < 60; ++c)
      black += pxbtest::Color8(preview.GetPixel(r, c)).lightness() < 64;
  }
  EXPECT_GT(black, 0);
}

}  // namespace
