// The full preview window through its buttons: fitting, zooming, scroll bars and "Save JPG...".
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "processing/ui/Previewprocessing.h"
#include "processing_test_support.h"

namespace {

// A window whose view is exactly width x height (the button panel below it).
std::unique_ptr<TfrmProcessingPreview> Window(int viewWidth, int viewHeight, uint32_t imageWidth,
                                              uint32_t imageHeight) {
  auto window = std::make_unique<TfrmProcessingPreview>();
  window->resize(viewWidth, viewHeight + window->pnlButtons->sizeHint().height());
  // SetSize takes the height first, then the width.
  EXPECT_TRUE(window->Image().SetSize(imageHeight, imageWidth));
  // Red is the column's low byte and green the row's, so a drawn pixel shows its source position;
  // the zoom-two test relies on this.
  for (uint32_t r = 0; r < imageHeight; ++r) {
    for (uint32_t c = 0; c < imageWidth; ++c)
      window->Image().SetPixel(r, c, ns_qorlib::qor_MakePixel8(c & 0xFF, r & 0xFF, 0));
  }
  // Fit runs after the pixels are set and chooses the starting zoom the tests check.
  window->Fit();
  return window;
}

struct FitCase {
  uint32_t width;
  uint32_t height;
  float zoom;
  bool horizontal;
  bool vertical;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ZoomIsTheLargestWholePercentThatFits) {
  const FitCase& c = GetParam();
  auto window = Window(690, 545, c.width, c.height);
  EXPECT_FLOAT_EQ(window->Zoom(), c.zoom);
  EXPECT_EQ(window->sbHorizontal->isVisibleTo(window.get()), c.horizontal);
  EXPECT_EQ(window->sbVertical->isVisibleTo(window.get()), c.vertical);
  EXPECT_TRUE(window->lblZoom->text().startsWith("Zoom: "));
}

// With a 690 x 545 view, 4000 x 3000 takes the smaller ratio, 690 / 4000 = 0.1725, rounded down to
// 0.17; 300 x 200 fits at 1, and 0 x 0 stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FitTest,
    ::testing::Values(FitCase{4000, 3000, 0.17f, false, false},  // d 0.1725, e 0.1816
                      FitCase{300, 200, 1.0f, false, false},     // fits as it is
                      FitCase{0, 0, 1.0f, false, false}));       // nothing to divide by

TEST(PreviewWindowTest, SmallPictureIsCentredAtZoomOne) {
  auto window = Window(690, 545, 300, 200);
  // At zoom 1 the picture fits, so nothing is scrolled and the bitmap keeps the picture's size.
  EXPECT_EQ(window->ScrollX(), 0);
  EXPECT_EQ(window->ScrollY(), 0);
  EXPECT_EQ(window->Bitmap().size(), QSize(300, 200));
}

TEST(PreviewWindowTest, ZoomInAndOutFollowTheirSequences) {
  auto window = Window(690, 545, 4000, 3000);
  ASSERT_FLOAT_EQ(window->Zoom(), 0.17f);
  // Zooming in doubles while below 1 (0.17, 0.34, 0.68, 1.36), then adds 1 until capped at 8; the
  // last click stays at 8.
  const std::vector<float> in = {0.34f, 0.68f, 1.36f, 2.36f, 3.36f, 4.36f,
                                 5.36f, 6.36f, 7.36f, 8.0f,  8.0f};
  for (float expected : in) {
    QTest::mouseClick(window->sbZoomIn, Qt::LeftButton);
    EXPECT_NEAR(window->Zoom(), expected, 1e-4);
  }
  // Zooming out subtracts 1 down to 1, then halves, stopping at 0.125.
  const std::vector<float> out = {7, 6, 5, 4, 3, 2, 1, 0.5f, 0.25f, 0.125f, 0.125f};
  for (float expected : out) {
    QTest::mouseClick(window->sbZoomOut, Qt::LeftButton);
    EXPECT_NEAR(window->Zoom(), expected, 1e-4);
  }
}

TEST(PreviewWindowTest, ZoomTwoRepeatsEachPixelTwoByTwo) {
  auto window = Window(690, 545, 40, 30);
  // A 40 x 30 picture fits at 1, and one click doubles that to 2.
  QTest::mouseClick(window->sbZoomIn, Qt::LeftButton);
  ASSERT_FLOAT_EQ(window->Zoom(), 2.0f);
  const QImage& bitmap = window->Bitmap();
  ASSERT_EQ(bitmap.size(), QSize(80, 60));
  for (int y : {0, 1, 10, 11}) {
    for (int x : {0, 1, 30, 31}) {
      // Bitmap pixel (x, y) shows source pixel (x / 2, y / 2): columns 30 and 31 both come from
      // column 15.
      EXPECT_EQ(bitmap.pixelColor(x, y), QColor((x / 2) & 0xFF, (y / 2) & 0xFF, 0))
          << x << "," << y;
    }
  }
}

TEST(PreviewWindowTest, WidePictureShowsOnlyTheHorizontalBar) {
  auto window = Window(690, 545, 3000, 100);
  while (window->Zoom() < 1.5f) QTest::mouseClick(window->sbZoomIn, Qt::LeftButton);
  // Zoomed to at least 1.5, 3000 columns overflow the 690-pixel view while 100 rows stay within
  // 545.
  EXPECT_TRUE(window->sbHorizontal->isVisibleTo(window.get()));
  EXPECT_FALSE(window->sbVertical->isVisibleTo(window.get()));
  window->sbHorizontal->setValue(window->sbHorizontal->maximum());
  // Moving the bar to its end scrolls the view by the same amount.
  EXPECT_EQ(window->ScrollX(), window->sbHorizontal->maximum());
}

// ---- "Save JPG..."

class SaveJpgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    ASSERT_TRUE(output_.isValid());
    previous_ = qgetenv("TMPDIR");
    // The JPEG plugin's option file goes into temp_ while output_ holds the saved picture, so the
    // empty-folder checks do not count the output.
    qputenv("TMPDIR", temp_.path().toLocal8Bit());
  }
  void TearDown() override {
    // TMPDIR is restored, or unset if it had no value.
    previous_.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", previous_);
  }

  // Clicks the button and answers the save dialog with path.
  static void ClickSave(TfrmProcessingPreview& window, const QString& path) {
    // The zero-delay timer runs once the click has opened the save dialog; if no dialog is visible
    // by then, it does nothing.
    QTimer::singleShot(0, &window, [&window, path] {
      if (!window.sdSave->isVisible()) return;
      window.sdSave->selectFile(path);
      static_cast<QDialog*>(window.sdSave)->accept();  // QFileDialog hides it, QDialog not
    });
    QTest::mouseClick(window.btnSaveJpg, Qt::LeftButton);
  }

  QTemporaryDir temp_;
  QTemporaryDir output_;
  QByteArray previous_;
};

TEST_F(SaveJpgTest, SavesThroughTheJpegPluginAndRemovesItsOptionFile) {
  ASSERT_GE(pxbtest::Plugins().IndexOf("Save - Save JPEG"), 0) << "no JPEG plugin";
  auto window = Window(690, 545, 64, 48);
  window->SetPluginRegistry(&pxbtest::Plugins());
  const QString path = output_.filePath("preview.jpg");
  ClickSave(*window, path);
  // A non-empty file shows the plugin wrote it; the temporary folder must be empty afterwards.
  EXPECT_TRUE(QFileInfo(path).size() > 0);
  EXPECT_TRUE(QDir(temp_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SaveJpgTest, WithoutTheJpegPluginNothingHappens) {
  // An empty registry has no JPEG plugin, so the click must not even open the dialog.
  PXBPluginRegistry empty;
  auto window = Window(690, 545, 64, 48);
  window->SetPluginRegistry(&empty);
  const QString path = output_.filePath("preview.jpg");
  ClickSave(*window, path);
  EXPECT_FALSE(window->sdSave->isVisible());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QDir(temp_.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
