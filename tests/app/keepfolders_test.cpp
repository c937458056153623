// Folders the main window scans keep their structure below the output folder when the format
// asks for it; files added on their own land in the output folder itself.
#include <QCheckBox>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "app/Main.h"
#include "app_test_support.h"
#include "outputformat/Outputformat.h"

namespace pxb::apptest {
namespace {

namespace fs = std::filesystem;

class KeepFoldersTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteQuietSettings();
  }

  // One active format saving bitmaps into out/, named by the template, keeping folders or not.
  std::string Formats(bool keepFolders, const std::string& nameTemplate) {
    PXBOutputFormat format;
    format.SetOutputDirectory((Home() + "out").c_str());
    format.SetKeepFolders(keepFolders);
    format.SetNameTemplate(nameTemplate);
    format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
    std::string definition = Home() + "bitmap.pbf";
    EXPECT_EQ(format.Save(definition.c_str()), 0);
    WriteFile(Home() + "formats.pbl",
              "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=BMP\r\nShort Description=\r\n"
              "Output Path=" + Home() + "out\r\nPXB File=" + definition + "\r\nActive=1\r\n");
    return Home() + "formats.pbl";
  }

  std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct WindowCase {
  const char* name;
  bool keepFolders;
  const char* nameTemplate;
  std::vector<std::string> listing;
};

class KeepFoldersRunTest : public KeepFoldersTest,
                           public testing::WithParamInterface<WindowCase> {};

TEST_P(KeepFoldersRunTest, ScannedFoldersAndSingleFiles) {
  const WindowCase& c = GetParam();
  WriteBitmap(Home() + "in/a/b/deep.bmp", 4, 4);
  WriteBitmap(Home() + "in/top.bmp", 4, 4);
  WriteBitmap(Home() + "single/alone.bmp", 4, 4);
  // A folder on the command line is scanned as "Add folder" and a drop scan it.
  TfrmMain* window = Start({"formats=" + Formats(c.keepFolders, c.nameTemplate), Home() + "in",
                            Home() + "single/alone.bmp"});
  window->pgMain->setCurrentWidget(window->tsConvert);
  Find<QToolButton>("sbStartConversion")->click();
  ASSERT_TRUE(WaitUntil([&] { return Find<QToolButton>("sbStartConversion")->isEnabled(); }));
  EXPECT_EQ(Tree(Home() + "out"), c.listing);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KeepFoldersRunTest,
    testing::Values(WindowCase{"Flat", false, "", {"alone.bmp", "deep.bmp", "top.bmp"}},
                    WindowCase{"KeepFolders", true, "", {"a/b/deep.bmp", "alone.bmp", "top.bmp"}},
                    WindowCase{"KeepFoldersAndNumbers", true, "{n}-{name}",
                               {"1-top.bmp", "3-alone.bmp", "a/b/2-deep.bmp"}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pxb::apptest
