// "Save - Save GIF": output names, the written bytes, colour reduction, Many to One animations
// and saves that fail without harming an existing file.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/giffx/giffx_test_support.h"

namespace giffx_test {
namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_InfoMimeType;
using ns_qorlib::qor_InfoWrittenPath;

// The literal holds zero bytes, so its length of 8 is passed explicitly; without it the string
// would end at the first zero byte. Tests compare it byte for byte against the extension the saver
// writes before each frame.
const std::string kGraphicControlBytes("\x21\xF9\x04\x04\x64\x00\xFF\x00", 8);

// Counts overlapping matches, because each search resumes one byte after the previous hit rather
// than after the whole needle. For example, "aaa" holds "aa" twice.
size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// Reads a little-endian 16-bit value from bytes at and at + 1. Each char is cast to uint8_t first,
// so a byte such as 0xF7 is not sign-extended before the shift. For example, 0x28 0x00 gives 40.
// The caller must ensure at + 1 is inside the string.
uint16_t WordAt(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// Deleter for Slurped. It closes the GIFLIB handle and passes nullptr because the close error code
// is not wanted.
struct SlurpCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Slurped = std::unique_ptr<GifFileType, SlurpCloser>;

// The whole file decoded by GIFLIB, for checks of its structure.
Slurped Slurp(const std::string& path) {
  int error = 0;
  // DGifOpenFileName gives null when the file cannot be opened; the reason is left in error.
  Slurped gif(DGifOpenFileName(path.c_str(), &error));
  // DGifSlurp reads every image into SavedImages, so callers can inspect ImageCount and each
  // descriptor. Either failure is recorded as a non-fatal test failure and returns null, so
  // callers still need ASSERT_TRUE.
  if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
    ADD_FAILURE() << "GIFLIB cannot read " << path;
    return nullptr;
  }
  return gif;
}

// Each test gets a fresh temporary directory. Directory listings can therefore demand an exact set
// of files.
class GiffxSave : public ::testing::Test {
 protected:
  // An option file with the "Save - GIF" section, or without it for a negative mode.
  std::string OptionFile(const std::string& name, int outputMode) {
    // Every file carries the Prepare section with Width=0. A negative outputMode leaves out the
    // "Save - GIF" section, so the OutputMode key is absent.
    const std::string path = dir_.File(name);
    std::string text = "[Prepare - Save - Save GIF]\r\nWidth=0\r\n";
    if (outputMode >= 0)
      text += "[Save - GIF]\r\nOutputMode=" + std::to_string(outputMode) + "\r\n";
    pxb::testing::WriteBytes(path, text);
    return path;
  }

  pxb::testing::ScopedTempDir dir_;
};

// A single image must be written as GIF87a. It has no graphic control extension, and the local
// table repeats the global one.
TEST_F(GiffxSave, SingleImageIsGif87aWithoutGraphicControlAndFullTables) {
  qor_Image64bitRGB image;
  // The noise fills 30 rows of 40 columns, so the colours must be reduced to fit 256 entries.
  FillNoise(image, 30, 40, 1);  // far more than 256 colours
  const std::string options = OptionFile("one.pbfex", 0);
  // The requested .bmp name is written as noise.gif.
  ASSERT_EQ(SaveGif(dir_.File("noise.bmp"), &image, options), 0);

  const std::string bytes = pxb::testing::ReadBytes(dir_.File("noise.gif"));
  // The minimum size is the 13-byte header and screen descriptor, the 768-byte global table (256 x
  // 3), the 10-byte image descriptor and a second 768-byte table.
  ASSERT_GT(bytes.size(), 13u + 768 + 10 + 768);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // Offset 6 holds the width and offset 8 the height, matching 40 columns by 30 rows.
  EXPECT_EQ(WordAt(bytes, 6), 40);
  EXPECT_EQ(WordAt(bytes, 8), 30);
  // Global table of 256 entries, colour resolution 8.
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0xF7);
  // Zero graphic control introducers: a lone picture gets none.
  EXPECT_EQ(CountOf(bytes, "\x21\xF9"), 0u);
  // The image descriptor follows the table: at (0,0), 40 x 30, a local table of 256 entries.
  const size_t descriptor = 13 + 768;
  EXPECT_EQ(bytes[descriptor], ',');
  EXPECT_EQ(WordAt(bytes, descriptor + 1), 0);
  EXPECT_EQ(WordAt(bytes, descriptor + 3), 0);
  EXPECT_EQ(WordAt(bytes, descriptor + 5), 40);
  EXPECT_EQ(WordAt(bytes, descriptor + 7), 30);
  EXPECT_EQ(static_cast<uint8_t>(bytes[descriptor + 9]), 0x87);
  // The local table is the same 768 bytes as the global table.
  EXPECT_EQ(bytes.substr(descriptor + 10, 768), bytes.substr(13, 768));
  // The file ends with the trailer byte.
  EXPECT_EQ(bytes.back(), ';');
}

// One colour comes back as its cell of the 4-bit cube times 16.
struct ColourCase {
  // The colour put into every pixel of the saved picture.
  uint8_t red, green, blue;
  // The colour expected after saving and loading again.
  uint8_t savedRed, savedGreen, savedBlue;
};

// Each channel keeps its upper four bits. For example, 0x12 becomes 0x10, 0x8F becomes 0x80, and
// 0x0F becomes 0x00.
constexpr ColourCase kColourCases[] = {
    {255, 255, 255, 240, 240, 240},  // pure white: 15 x 16
    {0, 0, 0, 0, 0, 0},
    {0x12, 0x34, 0x56, 0x10, 0x30, 0x50},
    {0x0F, 0xF0, 0x8F, 0x00, 0xF0, 0x80},
};

class GiffxSaveColour : public GiffxSave, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(GiffxSaveColour, SavedAndReloadedIsTheCellColour) {
  const ColourCase& colour = GetParam();
  qor_Image64bitRGB image;
  // 256 rows by 240 columns of a single colour.
  FillImage(image, 256, 240, Rgb(colour.red, colour.green, colour.blue));
  // A name without an extension gains ".gif", so the file is plain.gif.
  ASSERT_EQ(SaveGif(dir_.File("plain"), &image, OptionFile("o.pbfex", 0)), 0);
  qor_Image64bitRGB loaded;
  ASSERT_EQ(LoadGif(dir_.File("plain.gif"), &loaded), 0);
  ASSERT_EQ(loaded.Height(), 256u);
  ASSERT_EQ(loaded.Width(), 240u);
  const uint64_t expected = Rgb(colour.savedRed, colour.savedGreen, colour.savedBlue);
  for (uint32_t row = 0; row < loaded.Height(); ++row) {
    for (uint32_t column = 0; column < loaded.Width(); ++column) {
      // ASSERT rather than EXPECT ends the test at the first wrong pixel instead of reporting up
      // to 61440 of them.
      ASSERT_EQ(loaded.GetPixel(row, column), expected) << row << "," << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, GiffxSaveColour, ::testing::ValuesIn(kColourCases));

TEST_F(GiffxSave, BackgroundIndexSurvivesLoadAndSave) {
  FixtureFile file;
  file.screenWidth = 2;
  file.screenHeight = 1;
  // Background index 5 belongs to neither stored pixel (1 and 6), so it can only survive through
  // the header.
  file.background = 5;
  // Eight entries keep the map a power of two in size.
  for (int i = 0; i < 8; ++i) file.globalMap.push_back({static_cast<GifByteType>(i * 30), 0, 0});
  FixtureImage picture;
  picture.width = 2;
  picture.height = 1;
  picture.storedRows = {1, 6};
  file.images = {picture};
  pxb::testing::WriteBytes(dir_.File("in.gif"), ToBytes(EncodeGif(file)));
  qor_Image64bitRGB image;
  ASSERT_EQ(LoadGif(dir_.File("in.gif"), &image), 0);
  ASSERT_EQ(SaveGif(dir_.File("out.gif"), &image, OptionFile("o.pbfex", 0)), 0);
  // Byte 11 of the screen descriptor is the background index. Loading and saving must carry the 5
  // through unchanged.
  EXPECT_EQ(pxb::testing::ReadBytes(dir_.File("out.gif"))[11], 5);
}

// The written name: the file name's extension becomes ".gif"; a "." in a directory is kept.
struct NameCase {
  const char* requested;  // below the test directory
  const char* written;
};

// Only the last extension of the file name is replaced. A leading dot, as in ".photo", is not
// treated as an extension. "out.d" shows that a dot in a directory name is left alone.
constexpr NameCase kNameCases[] = {
    {"photo.jpg", "photo.gif"},         {"photo", "photo.gif"},
    {"photo.tar.bmp", "photo.tar.gif"}, {".photo", ".photo.gif"},
    {"out.d/photo", "out.d/photo.gif"}, {"out.d/photo.gif", "out.d/photo.gif"},
};

class GiffxSaveName : public GiffxSave, public ::testing::WithParamInterface<NameCase> {};

TEST_P(GiffxSaveName, WritesTheDerivedNameAndReportsIt) {
  const NameCase& name = GetParam();
  // Cases that write into out.d need the directory to exist.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("out.d")));
  qor_Image64bitRGB image;
  FillImage(image, 3, 5, Rgb(9, 9, 9));
  ASSERT_EQ(SaveGif(dir_.File(name.requested), &image, OptionFile("o.pbfex", 0)), 0);
  // The saver reports the path it actually wrote, not the requested one.
  EXPECT_STREQ(image.GetInfoText(qor_InfoWrittenPath), dir_.File(name.written).c_str());
  EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/gif");
  EXPECT_EQ(pxb::testing::ReadBytes(dir_.File(name.written)).substr(0, 6), "GIF87a");
  std::set<std::string> expected = {"o.pbfex", "out.d"};
  // A written name containing '/' lies inside out.d, so the top-level listing holds only o.pbfex
  // and out.d. Any extra entry, such as a temporary file, fails the test.
  if (std::string(name.written).find('/') == std::string::npos) expected.insert(name.written);
  EXPECT_EQ(pxb::testing::ListDirectory(dir_.path()), expected) << "left-over temporary file?";
}

INSTANTIATE_TEST_SUITE_P(Names, GiffxSaveName, ::testing::ValuesIn(kNameCases));

// Modes other than 1, and an option file without the key or without the file, write one file per
// call.
class GiffxSaveOneFileModes : public GiffxSave, public ::testing::WithParamInterface<int> {};

TEST_P(GiffxSaveOneFileModes, EveryCallWritesItsOwnFile) {
  const int mode = GetParam();
  // Mode -2 names an option file that is never created.
  const std::string options = mode == -2 ? dir_.File("missing.pbfex") : OptionFile("o.pbfex", mode);
  for (const char* name : {"a.png", "b.png"}) {
    qor_Image64bitRGB image;
    FillImage(image, 2, 2, Rgb(255, 0, 0));
    ASSERT_EQ(SaveGif(dir_.File(name), &image, options), 0);
    EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/gif");
  }
  for (const char* written : {"a.gif", "b.gif"}) {
    // Each of a.gif and b.gif must hold exactly one image, so neither call collected frames for an
    // animation.
    Slurped gif = Slurp(dir_.File(written));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ImageCount, 1);
  }
}

// 0 and 2 are the wizard's other modes; -1: no "Save - GIF" section; -2: no option file.
INSTANTIATE_TEST_SUITE_P(Modes, GiffxSaveOneFileModes, ::testing::Values(0, 2, 7, -1, -2));

TEST_F(GiffxSave, ManyToOneCollectsFramesIntoOneAnimatedFile) {
  // Mode 1 makes each call collect its image instead of writing it.
  const std::string options = OptionFile("animation.pbfex", 1);
  struct Source {
    const char* name;
    uint32_t width, height;
    uint64_t colour;
  };
  // The three sources differ in both width and height, so the screen size and padding can be
  // checked.
  const Source sources[] = {{"first.jpg", 100, 50, Rgb(255, 0, 0)},
                            {"second.jpg", 80, 60, Rgb(0, 255, 0)},
                            {"third.jpg", 100, 40, Rgb(0, 0, 255)}};
  std::vector<std::unique_ptr<qor_Image64bitRGB>> images;
  for (const Source& source : sources) {
    images.push_back(std::make_unique<qor_Image64bitRGB>());
    FillImage(*images.back(), source.height, source.width, source.colour);
    ASSERT_EQ(SaveGif(dir_.File(source.name), images.back().get(), options), 0);
  }
  // Collecting calls write nothing yet; the file is named after the first source.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("first.gif"))) << "written before closing";
  // Every collecting call names the file the closing call writes, which is no file yet.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(images[i]->GetInfoText(qor_InfoWrittenPath), dir_.File("first.gif").c_str());
    // "image/none" marks that this call wrote no file.
    EXPECT_STREQ(images[i]->GetInfoText(qor_InfoMimeType), "image/none");
  }

  // An empty path is the closing call, which writes every collected frame.
  ASSERT_EQ(SaveGif("", images.back().get(), options), 0);
  EXPECT_STREQ(images.back()->GetInfoText(qor_InfoWrittenPath), dir_.File("first.gif").c_str());
  EXPECT_STREQ(images.back()->GetInfoText(qor_InfoMimeType), "image/gif");
  const std::string bytes = pxb::testing::ReadBytes(dir_.File("first.gif"));
  ASSERT_GT(bytes.size(), 13u);
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // The screen is 100 wide and 60 high: the largest width and the largest height among the
  // sources, which come from different images.
  EXPECT_EQ(WordAt(bytes, 6), 100);
  EXPECT_EQ(WordAt(bytes, 8), 60);
  // Each frame is preceded by the graphic control extension, right before its descriptor.
  EXPECT_EQ(CountOf(bytes, kGraphicControlBytes + ","), 3u);
  EXPECT_EQ(CountOf(bytes, "\x21\xF9"), 3u);
  // The first extension comes right after the 13-byte header and the 768-byte global table.
  EXPECT_EQ(bytes.substr(13 + 768, 9), kGraphicControlBytes + ",");

  Slurped gif = Slurp(dir_.File("first.gif"));
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->ImageCount, 3);
  // Every frame is placed at (0,0) and widened to the screen width, but keeps its own height. Each
  // has its own 256-entry map.
  const int heights[] = {50, 60, 40};
  for (int i = 0; i < 3; ++i) {
    const SavedImage& frame = gif->SavedImages[i];
    EXPECT_EQ(frame.ImageDesc.Left, 0);
    EXPECT_EQ(frame.ImageDesc.Top, 0);
    EXPECT_EQ(frame.ImageDesc.Width, 100);
    EXPECT_EQ(frame.ImageDesc.Height, heights[i]);
    ASSERT_NE(frame.ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(frame.ImageDesc.ColorMap->ColorCount, 256);
  }
  EXPECT_EQ(std::set<std::string>({"animation.pbfex", "first.gif"}),
            pxb::testing::ListDirectory(dir_.path()));

  // The narrower second image is padded with black on the right.
  qor_Image64bitRGB loaded;
  // Loading makes the first image the object and the other two its frames, hence a frame count of
  // 2.
  ASSERT_EQ(LoadGif(dir_.File("first.gif"), &loaded), 0);
  ASSERT_EQ(loaded.FrameCount(), 2u);
  const qor_Image* second = loaded.Frame(0);
  ASSERT_EQ(second->Width(), 100u);
  // Column 79 is the last source column, and green 255 comes back as 240 (15 x 16). Column 80 is
  // padding.
  EXPECT_EQ(second->GetPixel(10, 79), Rgb(0, 240, 0));
  EXPECT_EQ(second->GetPixel(10, 80), Rgb(0, 0, 0));
  // The last pixel of the third image, 40 rows by 100 columns, is blue 240.
  EXPECT_EQ(loaded.Frame(1)->GetPixel(39, 99), Rgb(0, 0, 240));
}

// The host's output mode on the image decides over the "Save - GIF" section of the option file.
struct HostModeCase {
  const char* name;
  int hostMode;     // put on every image; none when negative
  int sectionMode;  // the option file's OutputMode; no section when -1, no file when -2
  // Whether the frames end up in one animated file (true) or in one file per call (false).
  bool collects;
};

// Wherever a host mode is set, it wins. Without one, the section decides. With no section and no
// file, the test expects one file per call.
const HostModeCase kHostModeCases[] = {
    {"HostOneFileOverSectionAnimation", 0, 1, false},
    {"HostAnimationOverSectionOneFile", 1, 0, true},
    {"HostAnimationWithoutSection", 1, -1, true},
    {"HostAnimationWithoutOptionFile", 1, -2, true},
    {"HostOneFileWithoutOptionFile", 0, -2, false},
    {"SectionAnimationWithoutHostMode", -1, 1, true},
    {"SectionOneFileWithoutHostMode", -1, 0, false},
};

class GiffxSaveHostMode : public GiffxSave, public ::testing::WithParamInterface<HostModeCase> {};

TEST_P(GiffxSaveHostMode, DecidesBetweenOneFileAndAnimation) {
  const HostModeCase& mode = GetParam();
  const std::string options = mode.sectionMode == -2 ? dir_.File("missing.pbfex")
                                                     : OptionFile("o.pbfex", mode.sectionMode);
  const char* const names[] = {"a.png", "b.png", "c.png"};
  std::vector<std::unique_ptr<qor_Image64bitRGB>> images;
  for (const char* name : names) {
    images.push_back(std::make_unique<qor_Image64bitRGB>());
    FillImage(*images.back(), 3, 4, Rgb(0, 0, 255));
    // The host mode is attached to each image before it is saved.
    if (mode.hostMode >= 0) SetHostOutputMode(*images.back(), mode.hostMode);
    ASSERT_EQ(SaveGif(dir_.File(name), images.back().get(), options), 0) << name;
  }
  qor_Image64bitRGB& last = *images.back();
  // The closing call is made in every case. In the one-file modes it must not add or rewrite any
  // file.
  ASSERT_EQ(SaveGif("", &last, options), 0);

  std::set<std::string> expected;
  if (mode.sectionMode != -2) expected.insert("o.pbfex");
  // When frames are collected, the animation is named after the first image, and every call
  // reports that path.
  if (mode.collects) {
    expected.insert("a.gif");
    for (const auto& image : images) {
      EXPECT_STREQ(image->GetInfoText(qor_InfoWrittenPath), dir_.File("a.gif").c_str());
    }
    EXPECT_STREQ(images[0]->GetInfoText(qor_InfoMimeType), "image/none");
    EXPECT_STREQ(last.GetInfoText(qor_InfoMimeType), "image/gif") << "set by the closing call";
    Slurped gif = Slurp(dir_.File("a.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->ImageCount, 3);
  } else {
    for (size_t i = 0; i < 3; ++i) {
      // Builds "a.gif", "b.gif" and "c.gif" for i = 0, 1 and 2.
      const std::string written = std::string(1, static_cast<char>('a' + i)) + ".gif";
      expected.insert(written);
      EXPECT_STREQ(images[i]->GetInfoText(qor_InfoWrittenPath), dir_.File(written).c_str());
      EXPECT_STREQ(images[i]->GetInfoText(qor_InfoMimeType), "image/gif");
      Slurped gif = Slurp(dir_.File(written));
      ASSERT_TRUE(gif);
      EXPECT_EQ(gif->ImageCount, 1);
    }
  }
  EXPECT_EQ(pxb::testing::ListDirectory(dir_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, GiffxSaveHostMode, ::testing::ValuesIn(kHostModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GiffxSave, ClosingCallWithNothingPendingDoesNothing) {
  const std::string options = OptionFile("animation.pbfex", 1);
  qor_Image64bitRGB image;
  FillImage(image, 2, 2, Rgb(1, 1, 1));
  EXPECT_EQ(SaveGif("", &image, options), 0);
  // No path is reported, because nothing was written.
  EXPECT_EQ(image.FindInfo(qor_InfoWrittenPath), -1);
  // A closing call with an empty name must not create ".gif" in the working directory.
  EXPECT_FALSE(std::filesystem::exists(".gif"));
  EXPECT_EQ(pxb::testing::ListDirectory(dir_.path()), std::set<std::string>({"animation.pbfex"}));
}

TEST_F(GiffxSave, AnimationsOfTwoOptionFilesStayApart) {
  const std::string optionsA = OptionFile("a.pbfex", 1);
  const std::string optionsB = OptionFile("b.pbfex", 1);
  // Width tells the animations apart: A frames are 10 wide and B frames 20.
  auto save = [&](const char* name, const std::string& options, uint32_t width) {
    qor_Image64bitRGB image;
    FillImage(image, 4, width, Rgb(50, 60, 70));
    return SaveGif(dir_.File(name), &image, options);
  };
  // Saves for the two option files are interleaved, so each option file must keep its own pending
  // frames.
  ASSERT_EQ(save("a1.png", optionsA, 10), 0);
  ASSERT_EQ(save("b1.png", optionsB, 20), 0);
  ASSERT_EQ(save("a2.png", optionsA, 10), 0);
  ASSERT_EQ(save("b2.png", optionsB, 20), 0);
  ASSERT_EQ(save("b3.png", optionsB, 20), 0);

  qor_Image64bitRGB last;
  // The closing image is not one of A's frames, as A's count of 2 below shows.
  FillImage(last, 1, 1, 0);
  ASSERT_EQ(SaveGif("", &last, optionsA), 0);
  // Closing A must leave B's frames pending.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("b1.gif"))) << "closing A wrote B";
  {
    Slurped a = Slurp(dir_.File("a1.gif"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ImageCount, 2);
    // The screen width of 10 shows that only A's frames went in.
    EXPECT_EQ(a->SWidth, 10);
  }
  ASSERT_EQ(SaveGif("", &last, optionsB), 0);
  Slurped b = Slurp(dir_.File("b1.gif"));
  ASSERT_TRUE(b);
  // B's three frames are written only when B is closed.
  EXPECT_EQ(b->ImageCount, 3);
  EXPECT_EQ(b->SWidth, 20);
  EXPECT_EQ(pxb::testing::ListDirectory(dir_.path()),
            std::set<std::string>({"a.pbfex", "b.pbfex", "a1.gif", "b1.gif"}));
}

TEST_F(GiffxSave, FramesFromSeveralThreadsAllReachTheAnimation) {
  const std::string options = OptionFile("threads.pbfex", 1);
  constexpr int kThreads = 4;
  constexpr int kFramesEach = 8;
  std::vector<std::thread> threads;
  std::vector<int32_t> results(kThreads * kFramesEach, kUntouched);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop variable changes while threads run. Each thread
    // writes only its own slots of results, so no element is shared between threads.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFramesEach; ++i) {
        qor_Image64bitRGB image;
        FillNoise(image, 6, 7, static_cast<uint32_t>(t * 100 + i));
        // Slot index is t * 8 + i; for example, thread 2, frame 3 uses slot 19. All eight frames
        // of a thread reuse one name.
        results[static_cast<size_t>(t * kFramesEach + i)] =
            SaveGif(dir_.File("frame" + std::to_string(t) + ".png"), &image, options);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t result : results) EXPECT_EQ(result, 0);
  qor_Image64bitRGB last;
  ASSERT_EQ(SaveGif("", &last, options), 0);

  std::set<std::string> files = pxb::testing::ListDirectory(dir_.path());
  files.erase("threads.pbfex");
  // Which thread's name the animation takes is not fixed, so the name is read from the directory
  // listing.
  ASSERT_EQ(files.size(), 1u) << "exactly one animation file";
  Slurped gif = Slurp(dir_.File(*files.begin()));
  ASSERT_TRUE(gif);
  // All 32 frames must be present, with none lost to concurrent calls.
  EXPECT_EQ(gif->ImageCount, kThreads * kFramesEach);
}

// ---- failures: a clear code, and an existing file at the target stays as it was

class GiffxSaveFailure : public GiffxSave {
 protected:
  // Every failure test saves toward keep.png, whose output name keep.gif already holds these
  // bytes.
  void SetUp() override {
    good_ = "GIF87a: the good file that must survive";
    pxb::testing::WriteBytes(dir_.File("keep.gif"), good_);
  }

  // Checks that keep.gif is unchanged and that, apart from the option files, no other file exists.
  void ExpectGoodFileKept() {
    EXPECT_EQ(pxb::testing::ReadBytes(dir_.File("keep.gif")), good_);
    std::set<std::string> files = pxb::testing::ListDirectory(dir_.path());
    files.erase("o.pbfex");
    files.erase("m.pbfex");
    EXPECT_EQ(files, std::set<std::string>({"keep.gif"})) << "left-over temporary file?";
  }

  std::string good_;
};

TEST_F(GiffxSaveFailure, ImagesAGifCannotHoldAreRefused) {
  struct Case {
    uint32_t height, width;
    const char* reason;
  };
  // A GIF stores each dimension in 16 bits, so 65536 in either dimension is refused. A 0 x 0
  // picture is refused as empty.
  const Case cases[] = {{0, 0, "the picture is empty"},
                        {1, 65536, "too large for a GIF: at most 65535 x 65535 pixels"},
                        {65536, 1, "too large for a GIF: at most 65535 x 65535 pixels"}};
  for (const Case& size : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::to_string(size.height) + " x " + std::to_string(size.width) + " mode " +
                   std::to_string(mode));
      qor_Image64bitRGB image;
      // The empty case leaves the image unsized.
      if (size.height * size.width != 0) {
        FillImage(image, size.height, size.width, Rgb(1, 2, 3));
      }
      // Both modes refuse with code 2, before anything is written or collected.
      EXPECT_EQ(SaveGif(dir_.File("keep.png"), &image, OptionFile(mode == 0 ? "o.pbfex" : "m.pbfex", mode)), 2);
      EXPECT_EQ(FailureReason(image), size.reason);
      EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/none");
    }
  }
  qor_Image64bitRGB none;
  // The refused images left nothing pending, so the closing call writes nothing and returns 0.
  EXPECT_EQ(SaveGif("", &none, dir_.File("m.pbfex")), 0) << "a refused image started a file";
  ExpectGoodFileKept();
}

TEST_F(GiffxSaveFailure, RefusedFrameLeavesTheAnimationGoing) {
  const std::string options = OptionFile("m.pbfex", 1);
  qor_Image64bitRGB good;
  FillImage(good, 2, 2, Rgb(255, 0, 0));
  ASSERT_EQ(SaveGif(dir_.File("anim.png"), &good, options), 0);
  qor_Image64bitRGB empty;
  // The refused frame gets code 2 and its reason, while the animation started by anim.png
  // continues.
  EXPECT_EQ(SaveGif(dir_.File("other.png"), &empty, options), 2);
  EXPECT_EQ(FailureReason(empty), "the picture is empty");
  // It still reports the pending animation's path.
  EXPECT_STREQ(empty.GetInfoText(qor_InfoWrittenPath), dir_.File("anim.gif").c_str());
  EXPECT_STREQ(empty.GetInfoText(qor_InfoMimeType), "image/none");
  ASSERT_EQ(SaveGif(dir_.File("third.png"), &good, options), 0);
  ASSERT_EQ(SaveGif("", &good, options), 0);
  // The closing call must not carry a failure reason, even though an earlier frame was refused.
  EXPECT_EQ(good.FindInfo(pxb::plugin::kInfoFailureReason), -1);
  Slurped gif = Slurp(dir_.File("anim.gif"));
  ASSERT_TRUE(gif);
  // Only the two accepted frames are in the file.
  EXPECT_EQ(gif->ImageCount, 2);
  // Removed so that the listing check in ExpectGoodFileKept sees only keep.gif.
  std::filesystem::remove(dir_.File("anim.gif"));
  ExpectGoodFileKept();
}

// Folders that cannot take the file: the code, the system's reason and nothing left behind, in
// both modes (an animation fails on its first frame, before anything is collected).
TEST_F(GiffxSaveFailure, FoldersThatCannotTakeTheFile) {
  // A directory named photo.gif occupies the output name for "photo.png".
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("photo.gif")));
  struct Case {
    const char* requested;
    const char* written;  // the name item 16 reports
    std::string reason;
  };
  // The reason is the system message, prefixed by the blocking path; a missing folder is named
  // with a trailing slash.
  const Case cases[] = {
      {"photo.png", "photo.gif", dir_.File("photo.gif") + ": Is a directory"},
      {"absent/photo.png", "absent/photo.gif", dir_.File("absent/") + ": No such file or directory"},
  };
  for (const Case& target : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(target.requested) + " mode " + std::to_string(mode));
      const std::string options = OptionFile(mode == 0 ? "o.pbfex" : "m.pbfex", mode);
      qor_Image64bitRGB image;
      FillImage(image, 2, 2, Rgb(1, 2, 3));
      // Code 1 in both modes; the reported path is still the derived name.
      EXPECT_EQ(SaveGif(dir_.File(target.requested), &image, options), 1);
      EXPECT_EQ(FailureReason(image), target.reason);
      EXPECT_STREQ(image.GetInfoText(qor_InfoWrittenPath), dir_.File(target.written).c_str());
      EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/none");
      // Nothing is pending after a failed first frame: the closing call writes nothing.
      EXPECT_EQ(SaveGif("", &image, options), 0);
    }
  }
  // Nothing was created inside the blocking directory.
  EXPECT_TRUE(pxb::testing::ListDirectory(dir_.File("photo.gif")).empty());
  std::filesystem::remove(dir_.File("photo.gif"));
  ExpectGoodFileKept();
}

TEST_F(GiffxSaveFailure, ReadOnlyFolderRefusesTheFile) {
  const std::string folder = dir_.File("ro");
  // mkdir's mode is reduced by the umask, so the chmod below sets 0555 exactly.
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  // Lets an unprivileged child reach the folder but not write in it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  // Differs from every code the child returns for a failed check (0, 10 to 11, 20 to 21, 30 to 31
  // and 40 to 41).
  constexpr int kCannotDropRoot = 99;
  // The checks run in a child process, so giving up root there leaves the test process unchanged.
  const int code = pxb::testing::RunInChild([&] {
    // Root ignores folder permissions, so the child gives root up first.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      return kCannotDropRoot;
    }
    // The host mode on the image chooses the mode; the option file does not exist.
    for (int mode : {0, 1}) {
      qor_Image64bitRGB image;
      FillImage(image, 2, 2, Rgb(1, 2, 3));
      SetHostOutputMode(image, mode);
      const std::string options = dir_.File("none.pbfex");
      // Each check returns its own code plus the mode. For example, 21 means a wrong reason in
      // mode 1.
      if (SaveGif(folder + "/photo.png", &image, options) != 1) return 10 + mode;
      if (FailureReason(image) != folder + "/: Permission denied") return 20 + mode;
      if (std::string(image.GetInfoText(qor_InfoMimeType)) != "image/none") return 30 + mode;
      if (SaveGif("", &image, options) != 0) return 40 + mode;
    }
    return 0;
  });
  if (code == kCannotDropRoot) GTEST_SKIP() << "root ignores folder permissions";
  EXPECT_EQ(code, 0);
  // The refused saves left nothing in the read-only folder; rmdir below also needs it empty.
  EXPECT_TRUE(pxb::testing::ListDirectory(folder).empty());
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  ExpectGoodFileKept();
}

TEST_F(GiffxSaveFailure, MissingDirectoryCannotBeOpened) {
  qor_Image64bitRGB image;
  FillImage(image, 2, 2, Rgb(1, 2, 3));
  EXPECT_EQ(SaveGif(dir_.File("absent/photo.png"), &image, OptionFile("o.pbfex", 0)), 1);
  EXPECT_EQ(SaveGif(dir_.File("absent/photo.png"), &image, OptionFile("m.pbfex", 1)), 1);
  // This checks the reason from the second, animation-mode call.
  EXPECT_EQ(FailureReason(image), dir_.File("absent/") + ": No such file or directory");
  // Nothing is pending after the failed first frame: the next save starts the animation.
  EXPECT_EQ(SaveGif(dir_.File("keep.png"), &image, dir_.File("m.pbfex")), 0);
  // This call collects into a new animation, so it writes nothing yet.
  EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/none");
  EXPECT_EQ(image.FindInfo(pxb::plugin::kInfoFailureReason), -1) << "an earlier call's reason";
  EXPECT_EQ(SaveGif("", &image, dir_.File("m.pbfex")), 0);
  EXPECT_STREQ(image.GetInfoText(qor_InfoMimeType), "image/gif");
  // keep.gif was overwritten by a real GIF, so the good-file check is not used here.
  EXPECT_EQ(pxb::testing::ReadBytes(dir_.File("keep.gif")).substr(0, 6), "GIF87a");
}

TEST_F(GiffxSaveFailure, WriteFailureLeavesTheTargetAlone) {
  const std::string options = OptionFile("o.pbfex", 0);
  const std::string animation = OptionFile("m.pbfex", 1);
  // A file size limit makes the writes fail part way, in a child so the limit stays there.
  int code = pxb::testing::RunInChild([&] {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits of 2000 bytes, below the size of the 100 x 100 picture written here.
    rlimit limit{2000, 2000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    qor_Image64bitRGB image;
    image.SetSize(100, 100);
    for (uint32_t row = 0; row < 100; ++row) {
      for (uint32_t column = 0; column < 100; ++column) {
        // Colours vary per pixel, so the compressed output stays larger than the limit.
        image.SetPixel(row, column, Rgb(row * 37, column * 91, (row ^ column) * 13));
      }
    }
    // The reason names the target, keep.gif, even though the file kept afterwards is unchanged.
    const std::string tooLarge = dir_.File("keep.gif") + ": File too large";
    // In one-file mode the failed write gives code 2.
    if (SaveGif(dir_.File("keep.png"), &image, options) != 2) return 11;
    if (FailureReason(image) != tooLarge) return 21;
    if (std::string(image.GetInfoText(qor_InfoMimeType)) != "image/none") return 22;
    // Collecting calls write nothing, so they succeed under the limit.
    if (SaveGif(dir_.File("keep.png"), &image, animation) != 0) return 12;
    if (SaveGif(dir_.File("other.png"), &image, animation) != 0) return 13;
    // The write fails in the closing call, which gives code 2 and the same reason.
    if (SaveGif("", &image, animation) != 2) return 14;
    if (FailureReason(image) != tooLarge) return 23;
    if (std::string(image.GetInfoText(qor_InfoMimeType)) != "image/none") return 24;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // keep.gif is unchanged and no partial file remains, after both the single-file and the
  // animation failures.
  ExpectGoodFileKept();
}

}  // namespace
}  // namespace giffx_test
