#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/conversionrun.h"
#include "conversion/listfiles.h"

namespace fs = std::filesystem;

namespace {

class ListFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxblistXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Touch(const std::string& name) {
    fs::create_directories(fs::path(dir_ + name).parent_path());
    std::ofstream(dir_ + name) << "x";
    return dir_ + name;
  }
  std::string dir_;
};

TEST_F(ListFileTest, SourceListKeepsExistingFilesAndTrimsLineEnds) {
  std::string a = Touch("a.jpg"), b = Touch("b c.png");
  std::ofstream(dir_ + "list.pbl") << a << "  \t\r\n" << dir_ << "gone.jpg\r\n\r\n" << b << "\n";
  std::vector<std::string> files;
  ASSERT_TRUE(ReadSourceListFile(dir_ + "list.pbl", &files));
  EXPECT_EQ(files, (std::vector<std::string>{a, b}));
  EXPECT_FALSE(ReadSourceListFile(dir_ + "none.pbl", &files));
  ASSERT_TRUE(WriteSourceListFile(dir_ + "out.pbl", files));
  std::vector<std::string> back;
  ReadSourceListFile(dir_ + "out.pbl", &back);
  EXPECT_EQ(back, files);
}

TEST_F(ListFileTest, FormatListSkipsMissingDefinitionsAndHugeCounts) {
  std::string pbf = Touch("web.pbf");
  std::ofstream(pbf) << "[PicassaOptions]\nUploadToPicassa=1\n";
  std::ofstream(dir_ + "list.pbl") << "[Formats]\nEntry Count=2000000000\n"
                                   << "[0]\nFormat=Web\nPXB File=" << pbf << "\nActive=1\n"
                                   << "[1]\nFormat=Gone\nPXB File=" << dir_ << "gone.pbf\n"
                                   << "[2]\nFormat=Again\nPXB File=" << pbf << "\n";
  std::vector<PXBFormatListEntry> entries;
  ASSERT_TRUE(ReadFormatListFile(dir_ + "list.pbl", &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Web");
  EXPECT_TRUE(entries[0].active);
  EXPECT_TRUE(entries[0].uploadToPicasa);
  EXPECT_FALSE(entries[1].active);

  ASSERT_TRUE(WriteFormatListFile(dir_ + "copy.pbl", entries));
  std::vector<PXBFormatListEntry> back;
  ReadFormatListFile(dir_ + "copy.pbl", &back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "Again");
}

TEST_F(ListFileTest, ScanFolderReportsEachMatchingFileOnce) {
  Touch("a.jpg");
  Touch("sub/b.JPG");
  Touch("sub/c.txt");
  std::vector<std::string> found = ScanFolder(dir_, "*.jpg;*.bmp;*.jpg;*.gif");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{dir_ + "a.jpg", dir_ + "sub/b.JPG"}));
}

TEST(SourceFileTest, SplitsAPathIntoTheListColumns) {
  PXBSourceFile file = PXBSourceFile::FromPath("/photos.2010/img.jpeg");
  EXPECT_STREQ(file.name.CStr(), "img.jpeg");
  EXPECT_STREQ(file.extension.CStr(), "JPEG");
  EXPECT_STREQ(file.directory.CStr(), "/photos.2010/");
  EXPECT_STREQ(PXBSourceFile::FromPath("/photos.2010/raw").extension.CStr(), "");
}

}  // namespace
