/*
 * Tests the preview window: a picture subsampled into a 254 x 253 window, the status text and kept
 * picture after each load outcome, the tool buttons, stored geometry moved onto the screen, and
 * loads that follow a list's current item after a debounce. PreviewTest scans one plugin folder
 * into a registry shared by the whole suite. Each test gets a fresh, shown TfrmPreview with its
 * own load options file, and TMPDIR points at a scoped folder so files left there can be listed.
 * Pattern pictures carry each pixel's coordinates in its colour, so a shown pixel tells which
 * source pixel it came from. PreviewFollowTest joins a QListWidget to a PXBPreviewUpdater whose
 * callback reports the list's current item.
 */
#include "app/preview/Preview.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/preview/imageview.h"
#include "app/preview/previewupdater.h"
#include "platform/inifile.h"
#include "platform/temp_dir.h"
#include "pluginhost/plugin_folder.h"
#include "pluginhost/pluginregistry.h"

namespace {

using ::pxb::testing::ReadBytes;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;

// The colour of pixel (x, y) in the pattern pictures: red and green the coordinates modulo 256,
// blue their multiples of 256, so every pixel of a picture up to 4096 x 4096 is told apart.
QRgb PatternColour(int x, int y) { return qRgb(x % 256, y % 256, ((x / 256) << 4) | (y / 256)); }

// The format follows the path's extension, as QImage::save chooses it when none is given.
// EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a function that returns a
// value; a failed save still fails the test.
std::string WritePatternPicture(const std::string& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, PatternColour(x, y));
  }
  EXPECT_TRUE(picture.save(QString::fromStdString(path))) << path;
  return path;
}

// The test main selects English, so the expected status texts are the English strings.
QString Text(const char* english) { return QString::fromUtf8(english); }

// The plugins a preview uses: the standard plugin (bitmaps), the JPEG plugin and a stand-in raw
// loader, scanned once for all tests.
class PreviewTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; the folder and registry live in statics, so every
  // test shares one scan, and TearDownTestSuite frees them.
  static void SetUpTestSuite() {
    folder_ = new pxb::testing::PluginFolder();
    folder_->Add(pxb::testing::BuiltPlugin("stdfx.so"), "stdfx.so");
    folder_->Add(pxb::testing::BuiltPlugin("jpegfx.so"), "jpegfx.so");
    folder_->Add(PXB_FIXTURE_RAW_PLUGIN, "fixture_rawthumb.so");
    registry_ = new PXBPluginRegistry();
    folder_->Scan(*registry_);
  }
  static void TearDownTestSuite() {
    delete registry_;
    delete folder_;
  }

  void SetUp() override {
    // Stops a test early when a loader is absent, since the cases rely on the raw, JPEG and bitmap
    // loaders.
    ASSERT_GE(registry_->IndexOf("Load - Raw"), 0);
    ASSERT_GE(registry_->FindLoader("jpg"), 0) << "the JPEG plugin is missing";
    ASSERT_GE(registry_->FindLoader("bmp"), 0);
    // Set before the preview is built, so any temporary file the preview writes lands in temp_,
    // where TemporaryFiles lists it.
    qputenv("TMPDIR", QByteArray::fromStdString(temp_.path()));
    preview_ = std::make_unique<TfrmPreview>();
    preview_->SetPluginRegistry(registry_, loadOptions_);
    preview_->resize(254, 253);
    preview_->ShowPreview();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview_.get()));
    // The subsampling cases divide by exactly 254 x 253, so a window resized by the platform must
    // fail here rather than give wrong factors later.
    ASSERT_EQ(preview_->size(), QSize(254, 253));
  }
  // Later tests in the process get the system's temporary folder back.
  void TearDown() override { qunsetenv("TMPDIR"); }

  QString Status() const { return preview_->sbPreview->currentMessage(); }
  const QImage& Shown() const { return preview_->imgPreview->Picture(); }
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static pxb::testing::PluginFolder* folder_;
  static PXBPluginRegistry* registry_;
  ScopedTempDir files_;
  ScopedTempDir temp_;  // the system's temporary folder for the preview
  // Built from files_, which is declared above it; members are initialised in declaration order,
  // so moving this line above files_ would use a folder not yet made.
  std::string loadOptions_ = files_.File("loadoptions.ini");
  std::unique_ptr<TfrmPreview> preview_;
};

pxb::testing::PluginFolder* PreviewTest::folder_ = nullptr;
PXBPluginRegistry* PreviewTest::registry_ = nullptr;

// ---------------------------------------------------------------------------------------------
// Subsampling into a 254 x 253 window

struct SubsampleCase {
  const char* label;
  int imageWidth, imageHeight;
  int factor;
  int shownWidth, shownHeight;
};

// The shown size is each side divided by the factor and rounded down, but at least 1: 1000 / 3 =
// 333 and 800 / 3 = 266.
const SubsampleCase kSubsampleCases[] = {
    // 1000 / 254 = 3, 800 / 253 = 3: every third pixel of every third row.
    {"larger than the window", 1000, 800, 3, 333, 266},
    // The larger quotient wins: 300 / 254 = 1, 760 / 253 = 3.
    {"tall", 300, 760, 3, 100, 253},
    {"window size", 254, 253, 1, 254, 253},
    {"smaller than the window", 100, 50, 1, 100, 50},
    {"just twice the width", 508, 10, 2, 254, 5},
    // 3000 / 254 = 11 leaves 2 / 11 = 0 rows; the picture keeps one.
    {"thin panorama", 3000, 2, 11, 272, 1},
};

class SubsampleTest : public PreviewTest, public ::testing::WithParamInterface<SubsampleCase> {};

TEST_P(SubsampleTest, ShowsEveryFactorthPixelOfEveryFactorthRow) {
  const SubsampleCase& c = GetParam();
  std::string path = WritePatternPicture(files_.File("picture.bmp"), c.imageWidth, c.imageHeight);
  ASSERT_TRUE(preview_->LoadPreview(QString::fromStdString(path)));
  EXPECT_EQ(Status(), Text("Preview loaded"));
  ASSERT_EQ(Shown().size(), QSize(c.shownWidth, c.shownHeight));
  // Checks about seven rows and columns rather than every pixel; the step is at least 1, so a
  // one-row picture is still walked.
  for (int y = 0; y < c.shownHeight; y += std::max(1, c.shownHeight / 7)) {
    for (int x = 0; x < c.shownWidth; x += std::max(1, c.shownWidth / 7)) {
      ASSERT_EQ(Shown().pixel(x, y), PatternColour(x * c.factor, y * c.factor))
          << "at " << x << ", " << y;
    }
  }
  // The sampling steps may skip the last pixel, so it is checked on its own: in "larger than the
  // window", pixel (332, 265) must be source (996, 795), inside the 1000 x 800 picture.
  ASSERT_EQ(Shown().pixel(c.shownWidth - 1, c.shownHeight - 1),
            PatternColour((c.shownWidth - 1) * c.factor, (c.shownHeight - 1) * c.factor));
}

// gtest allows only letters, digits and underscores in test names, so "thin panorama" becomes
// "thin_panorama"; the cast to unsigned char keeps std::isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Preview, SubsampleTest, ::testing::ValuesIn(kSubsampleCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// ---------------------------------------------------------------------------------------------
// Outcomes of a load

TEST_F(PreviewTest, FailedLoadsTellWhyAndKeepThePreviousPicture) {
  // A good picture is loaded first, so every failure below can be checked to keep its 40 x 30
  // size.
  std::string good = WritePatternPicture(files_.File("good.bmp"), 40, 30);
  ASSERT_TRUE(preview_->LoadPreview(QString::fromStdString(good)));
  WriteBytes(files_.File("broken.bmp"), "BM not really a bitmap");
  WriteBytes(files_.File("notes.xyz"), "text");
  WriteBytes(files_.File("broken.nef"), "FAIL");

  struct Case {
    std::string file;
    const char* status;
  };
  // An extension that no loader claims gives the no-plugin text; a claimed extension whose loader
  // fails, or whose file is missing, gives the could-not-load text.
  const Case cases[] = {
      {files_.File("notes.xyz"), "No plugin can open this file type"},
      {files_.File("broken.bmp"), "The preview could not be loaded"},
      {files_.File("missing.bmp"), "The preview could not be loaded"},
      {files_.File("broken.nef"), "The preview could not be loaded"},
      // The extension is the file name's, so "folder.bmp/notes" has none and goes to the first
      // loader, which finds no file (an extension "bmp/notes" would have found no loader).
      {files_.File("") + "folder.bmp/notes", "The preview could not be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(preview_->LoadPreview(QString::fromStdString(c.file)));
    EXPECT_EQ(Status(), Text(c.status));
    EXPECT_EQ(Shown().size(), QSize(40, 30));
  }
  // Failed loads must not leave temporary files behind either.
  EXPECT_THAT(TemporaryFiles(), ::testing::IsEmpty());

  preview_->ClearPreview();
  EXPECT_TRUE(Shown().isNull());
  EXPECT_EQ(Status(), Text("No preview"));
}

// No SetPluginRegistry call here, so even a valid bitmap finds no loader.
TEST_F(PreviewTest, WithoutARegistryNothingLoads) {
  TfrmPreview preview;
  std::string good = WritePatternPicture(files_.File("good.bmp"), 4, 3);
  EXPECT_FALSE(preview.LoadPreview(QString::fromStdString(good)));
  EXPECT_EQ(preview.sbPreview->currentMessage(), Text("No plugin can open this file type"));
}

// A raw file shows its embedded thumbnail; the user's load options never hold the thumbnail
// request, before or after, and no temporary file stays behind.
TEST_F(PreviewTest, RawFileShowsItsThumbnailAndLeavesTheLoadOptionsAlone) {
  // The file is later compared byte for byte, so its CRLF line endings and section order must come
  // back unchanged.
  const std::string options =
      "[Load - JPEG]\r\nScale=2\r\n\r\n[Load - Raw]\r\nHalf Size=1\r\n";
  WriteBytes(loadOptions_, options);
  QImage thumbnail(64, 48, QImage::Format_RGB32);
  thumbnail.fill(qRgb(200, 40, 40));
  const std::string raw = files_.File("camera.nef");
  // JPEG data under a raw extension, so the raw loader is picked; the 64 x 48 check then tells the
  // thumbnail from a developed picture.
  ASSERT_TRUE(thumbnail.save(QString::fromStdString(raw), "JPG"));

  ASSERT_TRUE(preview_->LoadPreview(QString::fromStdString(raw)));
  EXPECT_EQ(Status(), Text("Preview loaded"));
  ASSERT_EQ(Shown().size(), QSize(64, 48)) << "the thumbnail, not the developed picture";
  // The tolerance allows for the colour shift of JPEG compression.
  EXPECT_NEAR(qRed(Shown().pixel(32, 24)), 200, 8);
  EXPECT_EQ(ReadBytes(loadOptions_), options);
  EXPECT_THAT(TemporaryFiles(), ::testing::IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// The buttons

TEST_F(PreviewTest, ButtonsSwitchStayOnTopAndKeepRatioAndCloseTheWindow) {
  // Counts PreviewHidden, which only the close button may emit here.
  QSignalSpy hidden(preview_.get(), &TfrmPreview::PreviewHidden);
  auto* onTop = preview_->findChild<QToolButton*>("tbOnTop");
  auto* keepRatio = preview_->findChild<QToolButton*>("tbKeepRatio");
  auto* close = preview_->findChild<QToolButton*>("tbClose");
  auto* image = preview_->findChild<PXBImageView*>("imgPreview");
  ASSERT_NE(onTop, nullptr);
  ASSERT_NE(keepRatio, nullptr);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(onTop->text(), Text("On top"));
  EXPECT_EQ(keepRatio->toolTip(), Text("Keep the proportions of the image"));
  EXPECT_EQ(close->text(), Text("Close"));

  EXPECT_TRUE(onTop->isChecked());
  EXPECT_TRUE(preview_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // In Qt, changing window flags hides a shown widget, so the isVisible checks show that the
  // preview is shown again after each toggle.
  QTest::mouseClick(onTop, Qt::LeftButton);
  EXPECT_FALSE(preview_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(preview_->isVisible()) << "a style change must not close the preview";
  QTest::mouseClick(onTop, Qt::LeftButton);
  EXPECT_TRUE(preview_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(preview_->isVisible());

  EXPECT_TRUE(image->Stretch() && image->Proportional());
  // One click turns off both stretching and keeping proportions.
  QTest::mouseClick(keepRatio, Qt::LeftButton);
  EXPECT_FALSE(image->Stretch());
  EXPECT_FALSE(image->Proportional());
  EXPECT_EQ(hidden.count(), 0);

  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(preview_->isVisible());
  EXPECT_EQ(hidden.count(), 1);
  // WasShown stays true after the window is closed.
  EXPECT_TRUE(preview_->WasShown());
}

// ---------------------------------------------------------------------------------------------
// Geometry in pixbrook.ini

TEST_F(PreviewTest, StoredGeometryOpensOnScreen) {
  pxb::IniDocument empty;
  // An empty document gives the defaults: top and left 0, and the 254 x 253 size the other tests
  // use.
  PXBPreviewGeometry defaults = ReadPreviewGeometry(empty);
  EXPECT_EQ(defaults.top, 0);
  EXPECT_EQ(defaults.left, 0);
  EXPECT_EQ(defaults.width, 254);
  EXPECT_EQ(defaults.height, 253);

  struct Case {
    const char* label;
    PXBPreviewGeometry stored;
    int top, left;
  };
  const QSize screen(1024, 768);
  // A coordinate goes back to 0 when the window would pass that screen edge; ending on the edge is
  // allowed: 600 + 250 = 850 > 768 resets top, while 518 + 250 = 768 and 724 + 300 = 1024 keep
  // both.
  const Case cases[] = {
      {"inside", {100, 200, 300, 250}, 100, 200},
      {"below the bottom edge", {600, 200, 300, 250}, 0, 200},
      {"past the right edge", {100, 800, 300, 250}, 100, 0},
      {"touching both edges", {518, 724, 300, 250}, 518, 724},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pxb::IniDocument settings;
    WritePreviewGeometry(&settings, c.stored);
    TfrmPreview preview;
    // An explicit screen size makes the result independent of the real display.
    preview.ApplyGeometry(ReadPreviewGeometry(settings), screen);
    PXBPreviewGeometry applied = preview.Geometry();
    EXPECT_EQ(applied.top, c.top);
    EXPECT_EQ(applied.left, c.left);
    EXPECT_EQ(applied.width, c.stored.width);
    EXPECT_EQ(applied.height, c.stored.height);
  }
}

// ---------------------------------------------------------------------------------------------
// Following the source list

class PreviewFollowTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    // Widths 10 to 15, so the width shown tells which file loaded: row 4 gives 14.
    for (int i = 0; i < 6; ++i) {
      std::string path = WritePatternPicture(
          files_.File("picture" + std::to_string(i) + ".bmp"), 10 + i, 10);
      list_.addItem(QString::fromStdString(path));
    }
    // An empty string stands for no current item, which the updater reports as "No file selected".
    updater_ = std::make_unique<PXBPreviewUpdater>(preview_.get(), [this] {
      QListWidgetItem* item = list_.currentItem();
      return item != nullptr ? item->text() : QString();
    });
    QObject::connect(&list_, &QListWidget::currentRowChanged, updater_.get(),
                     &PXBPreviewUpdater::SelectionChanged);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }

  // Waits until the loads have settled: one debounce interval with no load after the last one.
  void WaitForLoads(QSignalSpy& loads) {
    // Returns after a round with no new load once at least one load was seen; after 50 rounds it
    // gives up and the callers' count checks report the failure.
    for (int round = 0; round < 50; ++round) {
      int before = loads.count();
      QTest::qWait(PXBPreviewUpdater::kIntervalMs + 300);
      if (loads.count() == before && before > 0) return;
    }
  }

  QListWidget list_;
  std::unique_ptr<PXBPreviewUpdater> updater_;
};

TEST_F(PreviewFollowTest, FiveQuickChangesLoadOnlyTheLastFocusedFile) {
  QSignalSpy loads(preview_.get(), &TfrmPreview::PreviewLoaded);
  list_.setCurrentRow(0);
  // Four moves 50 ms apart take the row from 0 to 4; only row 4 may be loaded once the changes
  // stop.
  for (int i = 0; i < 4; ++i) {
    QTest::qWait(50);
    QTest::keyClick(&list_, Qt::Key_Down);
  }
  ASSERT_EQ(list_.currentRow(), 4);
  EXPECT_TRUE(Status().isEmpty()) << "the status is cleared while the preview waits";
  WaitForLoads(loads);

  ASSERT_EQ(loads.count(), 1);
  EXPECT_EQ(loads.at(0).at(0).toString(), list_.item(4)->text());
  EXPECT_EQ(Shown().width(), 14);
  EXPECT_EQ(Status(), Text("Preview loaded"));
  // The debounce timer is not left running after the load.
  EXPECT_FALSE(updater_->tmPreviewUpdate->isActive());
}

TEST_F(PreviewFollowTest, HiddenPreviewAndLostFocusLoadNothing) {
  QSignalSpy loads(preview_.get(), &TfrmPreview::PreviewLoaded);
  list_.setCurrentRow(2);
  // Losing the current item sets the status at once and drops the pending load of row 2.
  list_.setCurrentRow(-1);
  EXPECT_EQ(Status(), Text("No file selected"));
  QTest::qWait(PXBPreviewUpdater::kIntervalMs + 300);
  EXPECT_EQ(loads.count(), 0) << "the focus left before the wait was over";

  // While the preview is hidden, a selection change neither loads nor starts the timer.
  preview_->hide();
  list_.setCurrentRow(3);
  QTest::qWait(PXBPreviewUpdater::kIntervalMs + 300);
  EXPECT_EQ(loads.count(), 0);
  EXPECT_FALSE(updater_->tmPreviewUpdate->isActive());
}

}  // namespace
