// pixbrook-batch's inline operations through its command line: every option's refusals, the
// geometry each value becomes in the saved format, and conversions through the real plugins.
#include <array>
#include <cstring>

#include "batch_support.h"
#include "platform/inifile.h"
#include "plugins/options/brightness_options.h"
#include "plugins/options/crop_options.h"
#include "plugins/options/frame_options.h"
#include "plugins/options/grayscale_options.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/resize_options.h"
#include "plugins/options/rotate_options.h"
#include "plugins/options/webp_save_options.h"

using testing::HasSubstr;

namespace pxb::batchtest {
namespace {

using options::ResizePrepareOptions;

// SetUp writes a 40 × 20 bitmap as the common source. It also writes plain.txt, a file that is no
// picture, which the refusal cases use as a bad output folder and as a bad watermark.
class InlineTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    WriteBitmap(dir_ + "in/a.bmp", 40, 20);
    std::ofstream(dir_ + "plain.txt") << "no picture";
  }

  // The options of the operation with that index in a saved format, as its function reads them.
  IniDocument OptionsOf(const std::string& format, int32_t index) {
    // Load's result is not checked here; a failed load shows up as the missing operation below.
    PXBOutputFormat loaded;
    loaded.Load(format.c_str());
    const PXBOperation* operation = loaded.FindOperation(index);
    if (operation == nullptr) {
      // On a missing operation the test fails but still returns an empty document, so the Read
      // that follows has something to work on.
      ADD_FAILURE() << "no operation " << index << " in " << format;
      return IniDocument();
    }
    return IniDocument::Parse(operation->OptionTextBlock());
  }

  // Width and height of a PNG from its header.
  std::pair<uint32_t, uint32_t> PngSize(const std::string& name) {
    std::string png = Read(name);
    // Anything shorter than a PNG signature plus the IHDR width and height, or without "PNG" at
    // bytes 1..3, gives {0, 0}. No expected size in these tests is 0 × 0.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
      uint32_t v = 0;
      // Builds a big-endian 32-bit value. For example, the bytes 00 00 00 28 give 40.
      for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(png[at + i]);
      return v;
    };
    // Width and height sit at offsets 16 and 20: after the 8-byte signature and the IHDR chunk's
    // 4-byte length and 4-byte type.
    return {be32(16), be32(20)};
  }
};

// ---- Bad values: exit 2, a message naming option and value, and nothing written ----

struct RefusalCase {
  // The options placed before the source folder "in".
  const char* arguments;
  // A substring expected in stderr; some cases give only its tail or a middle part.
  const char* message;
};

class InlineRefusalTest : public InlineTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(InlineRefusalTest, ExitsWithTwoBeforeAnyFileIsTouched) {
  // Every case gets the folder "in" as its source, so only the option itself can be the cause of
  // the refusal.
  Result result = Batch(std::string(GetParam().arguments) + " in");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  // Neither the output folder nor a written format may exist, and nothing may be printed to
  // stdout: the check happens before any file work.
  EXPECT_FALSE(fs::exists(dir_ + "out"));
  EXPECT_FALSE(fs::exists(dir_ + "f.pbf"));
  EXPECT_EQ(result.out, "");
}

// Each case pairs arguments with the expected message. The cases cover size syntax and ranges,
// crop forms, the value ranges of each step, output types and quality, and the --write-format
// target.
INSTANTIATE_TEST_SUITE_P(
    Values, InlineRefusalTest,
    testing::Values(
        // Sizes
        RefusalCase{"--strip in/a.bmp", "--strip needs -o DIR"},
        RefusalCase{"-o out --resize abc", "--resize \"abc\" is no size"},
        RefusalCase{"-o out --resize 0x10", "--resize \"0x10\" has a side outside 1..1048576"},
        RefusalCase{"-o out --resize 10x10+1", "--resize \"10x10+1\" is no size"},
        RefusalCase{"-o out --resize 20000%", "has a side outside 1..10000 percent"},
        RefusalCase{"-o out --long-side -3", "--long-side \"-3\" is outside 1..1048576"},
        RefusalCase{"-o out --long-side 12px", "--long-side \"12px\" is no whole number"},
        RefusalCase{"-o out --shrink-only", "--shrink-only needs --resize or --long-side"},
        RefusalCase{"-o out --shrink-only=1", "--shrink-only takes no value"},
        RefusalCase{"-o out --resize 10x --long-side 5", "--resize and --long-side cannot"},
        // Crops
        RefusalCase{"-o out --crop 10x10+1", "--crop \"10x10+1\" is no rectangle"},
        RefusalCase{"-o out --crop 0x10+1+1", "--crop \"0x10+1+1\" has a side outside"},
        RefusalCase{"-o out --crop-aspect 16-9", "--crop-aspect \"16-9\" is no ratio"},
        RefusalCase{"-o out --crop-aspect 0:1", "--crop-aspect \"0:1\" has a term outside"},
        RefusalCase{"-o out --crop 4x4 --crop-aspect 1:1", "--crop and --crop-aspect cannot"},
        // Steps
        RefusalCase{"-o out --rotate 45", "--rotate \"45\" is not one of auto, 90, 180, 270"},
        RefusalCase{"-o out --grayscale=purple", "--grayscale \"purple\" is not one of luminance"},
        RefusalCase{"-o out --brightness 101", "--brightness \"101\" is outside -100..100"},
        RefusalCase{"-o out --contrast -100", "--contrast \"-100\" is outside -99..100"},
        RefusalCase{"-o out --brightness 100 --contrast -50",
                    "--brightness 100 with --contrast -50 is beyond"},
        RefusalCase{"-o out --frame 10", "--frame \"10\" is no frame"},
        RefusalCase{"-o out --frame 0:white", "--frame \"0:white\" has a width that is outside"},
        RefusalCase{"-o out --frame 5:chartreuse", "has a colour that is no colour"},
        RefusalCase{"-o out --frame 5:#12345", "has a colour that is no colour; use #RGB"},
        RefusalCase{"-o out --watermark-text ''", "--watermark-text needs a text"},
        RefusalCase{"-o out --watermark-file missing.bmp", "--watermark-file missing.bmp: no such"},
        RefusalCase{"-o out --watermark-file plain.txt", "plain.txt: is no BMP picture"},
        RefusalCase{"-o out --watermark-text a --watermark-file in/a.bmp", "cannot be used"},
        // Output
        RefusalCase{"-o out --to jxl", "--to \"jxl\" is not one of jpeg, png, tiff"},
        RefusalCase{"-o out --quality 0", "--quality \"0\" is outside 1..100"},
        RefusalCase{"-o out --to png --quality 80", "--quality does not apply to --to png"},
        RefusalCase{"--resize 800x", "--resize needs -o DIR"},
        RefusalCase{"-o plain.txt --to png", "-o plain.txt: is no folder"},
        RefusalCase{"-o out --write-format f.txt", "--write-format \"f.txt\" does not end in .pbf"},
        RefusalCase{"-o out --write-format nowhere/f.pbf", "no such folder"},
        RefusalCase{"-o out --write-format in", "does not end in .pbf"},
        RefusalCase{"-o out --write-format=", "--write-format \"\" does not end in .pbf"}));

TEST_F(InlineTest, HelpDocumentsEveryInlineOption) {
  Result result = Batch("--help");
  EXPECT_EQ(result.exitCode, 0);
  // The last entry is an example text rather than an option, so the help must also explain what a
  // bare WxH means.
  for (const char* option :
       {"-o, --output DIR", "--resize SIZE", "--long-side N", "--shrink-only", "--crop WxH+X+Y",
        "--crop-aspect W:H", "--rotate TURN", "--grayscale [RULE]", "--brightness N",
        "--contrast N", "--frame WIDTH:COLOR", "--watermark-text TEXT", "--watermark-file",
        "--to TYPE", "--quality N", "--write-format FILE.pbf", "800x600 (fits inside)"}) {
    EXPECT_THAT(result.out, HasSubstr(option));
  }
}

// The manual page keeps up with --help: every option --help lists is described there too.
TEST_F(InlineTest, ManualPageNamesEveryOptionOfHelp) {
  // PXB_SOURCE_DIR names the source tree, so the page is read from the docs folder there.
  std::ifstream file(std::string(PXB_SOURCE_DIR) + "/docs/pixbrook-batch.1");
  std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  // The next search starts at the replaced position, which now holds a single '-', so the loop
  // moves forward and ends.
  for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
    page.replace(at, 2, "-");  // roff's "\-" is a plain hyphen
  }
  std::istringstream help(Batch("--help").out);
  std::vector<std::string> options;
  for (std::string line; std::getline(help, line);) {
    // Only lines that start with two spaces and a dash count as option lines; wrapped text and
    // headings are skipped.
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    std::string option;
    words >> option;
    // A short name followed by a comma is dropped in favour of the long name after it.
    if (option.back() == ',') words >> option;  // "-o, --output": the long name
    options.push_back(option);
    EXPECT_THAT(page, HasSubstr(option)) << line;
  }
  // Checks that the parse found known options, so an empty or reworded help cannot pass the loop
  // above without checking anything.
  EXPECT_THAT(options, testing::IsSupersetOf({"--output", "--resize", "--format", "--help"}));
}

// ---- What each size becomes in the format (saved with --write-format, read back) ----

struct GeometryCase {
  const char* arguments;
  // The Resize operation's prepare section expected after the format is saved and read back.
  ResizePrepareOptions prepare;
};

class InlineGeometryTest : public InlineTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(InlineGeometryTest, SizeBecomesThePrepareSection) {
  // With --write-format and no source, the format is saved and nothing is converted.
  Result result = Batch(std::string("-o out --write-format f.pbf ") + GetParam().arguments);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(fs::exists(dir_ + "out"));  // no sources: nothing converted
  ResizePrepareOptions prepare;
  // Read returns an empty string when every field parsed.
  EXPECT_EQ(prepare.Read(OptionsOf(dir_ + "f.pbf", kOperationResize)), "");
  EXPECT_EQ(prepare, GetParam().prepare);
}

// A bare number or "800x" fixes the width only. "%" sets both sides as percentages. "WxH" fits
// inside. "!" forces the exact size. A trailing ">" (written escaped) fits inside and only
// shrinks. --long-side leaves width and height at 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InlineGeometryTest,
    testing::Values(
        // width, height, percentage, long side, fit inside, shrink only
        GeometryCase{"--resize 800x", {800, 0, false, 0, false, false}},
        GeometryCase{"--resize 800", {800, 0, false, 0, false, false}},
        GeometryCase{"--resize x600", {0, 600, false, 0, false, false}},
        GeometryCase{"--resize 50%", {50, 50, true, 0, false, false}},
        GeometryCase{"--resize 50x25%", {50, 25, true, 0, false, false}},
        GeometryCase{"--resize 800x600", {800, 600, false, 0, true, false}},
        GeometryCase{"--resize 800X600!", {800, 600, false, 0, false, false}},
        GeometryCase{"--resize=800x600\\>", {800, 600, false, 0, true, true}},
        GeometryCase{"--resize 800x --shrink-only", {800, 0, false, 0, false, true}},
        GeometryCase{"--long-side 640", {0, 0, false, 640, false, false}},
        GeometryCase{"--shrink-only --long-side 640", {0, 0, false, 640, false, true}}));

// ---- The whole chain, saved for the main window and run again as a .pbf ----

TEST_F(InlineTest, WrittenFormatHoldsTheChainInTheWindowsOrder) {
  // The options are given in a mixed order on purpose; the saved chain must follow the main
  // window's order whatever order the options came in.
  Result result = Batch(
      "-o out --write-format f.pbf --to jpg --quality 70 --rotate 270 --frame 2:#ff8000 "
      "--grayscale blue --crop-aspect 16:9 --brightness 10 --watermark-text Hi --resize 20x");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("format written: " + dir_ + "f.pbf"));

  PXBOutputFormat format;
  format.Load((dir_ + "f.pbf").c_str());
  EXPECT_EQ(std::string(format.OutputDirectory().CStr()), dir_ + "out");
  std::vector<std::string> names;
  for (uint32_t i = 0; i < format.OperationCount(); ++i) names.push_back(format.Operation(i)->Name().CStr());
  EXPECT_THAT(names, testing::ElementsAre("Process - Crop", "Process - Brightness", "Process - Frame",
                                          "Process - Grayscale", "Process - Resize",
                                          "Process - Overimpose", "Process - Rotate",
                                          "Save - Save JPEG"));

  options::CropOptions crop;
  EXPECT_EQ(crop.Read(OptionsOf(dir_ + "f.pbf", 1005)), "");
  EXPECT_EQ(crop.mode, options::CropOptions::kAspect);
  EXPECT_EQ(crop.aspectWidth, 16);
  EXPECT_EQ(crop.aspectHeight, 9);
  options::FrameOptions frame;
  EXPECT_EQ(frame.Read(OptionsOf(dir_ + "f.pbf", kOperationFrame)), "");
  // Each 8-bit channel of #ff8000 is spread to 16 bits by repeating the byte: 0xff becomes 0xFFFF
  // and 0x80 becomes 0x8080.
  EXPECT_EQ(frame.red, 0xFFFF);
  EXPECT_EQ(frame.green, 0x8080);  // 0x80 spread over 16 bits
  EXPECT_EQ(frame.blue, 0);
  EXPECT_EQ(frame.width, 2);
  EXPECT_EQ(frame.mode, options::FrameOptions::kAroundPicture);
  options::GrayscaleOptions gray;
  EXPECT_EQ(gray.Read(OptionsOf(dir_ + "f.pbf", kOperationGrayscale)), "");
  EXPECT_EQ(gray.algorithm, options::GrayscaleOptions::kOneChannel);
  // "blue" is the third channel, counting red, green, blue from 0.
  EXPECT_EQ(gray.channel, 2);
  options::RotateOptions rotate;
  EXPECT_EQ(rotate.Read(OptionsOf(dir_ + "f.pbf", kOperationRotate)), "");
  EXPECT_EQ(rotate.direction, 8);  // 270 clockwise: turned counter-clockwise
  options::BrightnessOptions brightness;
  EXPECT_EQ(brightness.Read(OptionsOf(dir_ + "f.pbf", kOperationBrightness)), "");
  // --brightness 10 becomes an offset of 10 / 100 = 0.1. With contrast 0 the factor stored as
  // picture × 65535 is 1.
  EXPECT_DOUBLE_EQ(brightness.blackLevel, 0.1);  // contrast 0: the offset alone
  EXPECT_DOUBLE_EQ(brightness.picture * 65535, 1.0);
  options::JpegSaveOptions jpeg;
  EXPECT_EQ(jpeg.Read(OptionsOf(dir_ + "f.pbf", kOperationSaveJpeg)), "");
  EXPECT_EQ(jpeg.quality, 70);
}

TEST_F(InlineTest, ContrastTurnsAroundMidGray) {
  // (c + offset) x 2 keeps 0.5 where it is when offset = 0.5 / 2 - 0.5.
  ASSERT_EQ(Batch("-o out --write-format f.pbf --contrast 100").exitCode, 0);
  options::BrightnessOptions brightness;
  EXPECT_EQ(brightness.Read(OptionsOf(dir_ + "f.pbf", kOperationBrightness)), "");
  // --contrast 100 gives a factor of 2, and the offset is 0.5 / 2 − 0.5 = −0.25. Mid-gray stays
  // put: (0.5 − 0.25) × 2 = 0.5.
  EXPECT_DOUBLE_EQ(brightness.blackLevel, -0.25);
  EXPECT_DOUBLE_EQ(brightness.picture * 65535, 2.0);
}

TEST_F(InlineTest, WrittenFormatRunsThroughTheEngineLikeTheInlineOne) {
  // A 30 × 10 crop turned 90 degrees must come out 10 × 30 on both paths.
  ASSERT_EQ(Batch("-o out --write-format f.pbf --crop 30x10+5+5 --rotate 90 --to png").exitCode, 0);
  ASSERT_FALSE(fs::exists(dir_ + "out"));
  Result fromFile = Batch("--format f.pbf in");
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(PngSize("out/a.png"), std::make_pair(10u, 30u));
  // The folder is cleared so that the inline run's a.png cannot be mistaken for the first run's.
  fs::remove_all(dir_ + "out");
  Result inlined = Batch("-o out --crop 30x10+5+5 --rotate 90 --to png in");
  ASSERT_EQ(inlined.exitCode, 0) << inlined.err;
  EXPECT_EQ(PngSize("out/a.png"), std::make_pair(10u, 30u));
}

TEST_F(InlineTest, FormatIsWrittenOnlyWhenTheRunCanStart) {
  // A missing source refuses the run before the format is written or the output folder is made.
  Result refused = Batch("-o out --write-format f.pbf --to png nothere.bmp");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("no such file or folder: nothere.bmp"));
  EXPECT_FALSE(fs::exists(dir_ + "f.pbf"));
  EXPECT_FALSE(fs::exists(dir_ + "out"));

  Result run = Batch("-o out --write-format f.pbf --to png in");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ + "f.pbf"));
  // A side file named f.ext.0.pbfex is written next to the saved format.
  EXPECT_TRUE(fs::exists(dir_ + "f.ext.0.pbfex"));
  // No size option, so the picture keeps its 40 × 20.
  EXPECT_EQ(PngSize("out/a.png"), std::make_pair(40u, 20u));
}

// ---- Conversions of a 40 x 20 picture ----

struct ConversionCase {
  const char* arguments;
  uint32_t width;
  uint32_t height;
};

class InlineConversionTest : public InlineTest,
                             public testing::WithParamInterface<ConversionCase> {};

TEST_P(InlineConversionTest, WritesThePictureAtItsSize) {
  Result result = Batch(std::string("-o out --to png ") + GetParam().arguments + " in/a.bmp");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A single pair (one picture, one format) must have succeeded.
  EXPECT_THAT(result.out, HasSubstr("pairs: 1, succeeded: 1, failed: 0"));
  EXPECT_EQ(PngSize("out/a.png"), std::make_pair(GetParam().width, GetParam().height));
  // The private format folder of the run is gone with the run.
  EXPECT_THAT(result.out + result.err, testing::Not(HasSubstr("pixbrook-batch-")));
}

// The source is 40 × 20. "20x" keeps the aspect and gives 20 × 10. "10x10" fits inside, so width
// limits it to 10 × 5. --long-side 8 gives 8 × 4. Shrink-only keeps 40 × 20 against 100x. Aspect
// 1:1 keeps the full height, 20 × 20. A 3-pixel frame adds 6 to each side: 46 × 26.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InlineConversionTest,
    testing::Values(ConversionCase{"", 40, 20},
                    ConversionCase{"--resize 20x", 20, 10},
                    ConversionCase{"--resize x5", 10, 5},
                    ConversionCase{"--resize 50%", 20, 10},
                    ConversionCase{"--resize 10x10!", 10, 10},
                    ConversionCase{"--resize 10x10", 10, 5},  // fits inside
                    ConversionCase{"--long-side 8", 8, 4},
                    ConversionCase{"--resize 100x --shrink-only", 40, 20},
                    ConversionCase{"--resize 20x --shrink-only", 20, 10},
                    ConversionCase{"--crop 10x6+2+2", 10, 6},
                    ConversionCase{"--crop-aspect 1:1", 20, 20},
                    ConversionCase{"--crop-aspect 1:1 --resize 8x", 8, 8},
                    ConversionCase{"--rotate 90", 20, 40},
                    ConversionCase{"--rotate auto", 40, 20},
                    ConversionCase{"--frame 3:white", 46, 26},
                    ConversionCase{"--grayscale --brightness -20 --contrast 30", 40, 20},
                    ConversionCase{"--watermark-text Pixbrook", 40, 20},
                    ConversionCase{"--watermark-file in/a.bmp --resize 20x", 20, 10}));

struct SaverCase {
  const char* to;
  const char* file;
  const char* magic;
};

class InlineSaverTest : public InlineTest, public testing::WithParamInterface<SaverCase> {};

TEST_P(InlineSaverTest, ToChoosesTheSaver) {
  // Only the saver changes; the file extension follows the type, and "JPG" in capitals is also
  // accepted.
  Result result = Batch(std::string("-o out --to ") + GetParam().to + " in/a.bmp");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string written = Read(std::string("out/") + GetParam().file);
  // Only the file's first bytes are compared, against each type's known signature.
  EXPECT_EQ(written.substr(0, std::strlen(GetParam().magic)), GetParam().magic);
}

INSTANTIATE_TEST_SUITE_P(Types, InlineSaverTest,
                         testing::Values(SaverCase{"jpeg", "a.jpg", "\xFF\xD8\xFF"},
                                         SaverCase{"JPG", "a.jpg", "\xFF\xD8\xFF"},
                                         SaverCase{"png", "a.png", "\x89PNG"},
                                         SaverCase{"tif", "a.tif", "II"},
                                         SaverCase{"bmp", "a.bmp", "BM"},
                                         SaverCase{"gif", "a.gif", "GIF8"},
                                         SaverCase{"webp", "a.webp", "RIFF"}));

// --strip leaves the EXIF block and the ICC profile out of every saver that carries them; without
// it they go through. The source is a JPEG holding both.
struct StripCase {
  const char* to;
  const char* file;
  std::string exifMark;
  std::string iccMark;
};

class InlineStripTest : public InlineTest, public testing::WithParamInterface<StripCase> {
 protected:
  // Converts a.bmp to JPEG, then splices an Exif APP1 segment and an ICC APP2 segment in right
  // after the 2-byte start marker, so photo.jpg carries both blocks.
  void WritePhotoWithMetadata() {
    ASSERT_EQ(Batch("-o plain --to jpeg in/a.bmp").exitCode, 0);
    std::string jpeg = Read("plain/a.jpg");
    ASSERT_GT(jpeg.size(), 2u);
    // Writes a size as two big-endian bytes, as JPEG segment lengths need.
    auto be16 = [](size_t v) {
      return std::string{static_cast<char>(v >> 8 & 0xff), static_cast<char>(v & 0xff)};
    };
    // IFD0 with one entry: Orientation 1.
    std::string tiff("MM\0*\0\0\0\x08", 8);
    tiff += be16(1) + be16(0x0112) + be16(3) + std::string("\0\0\0\x01\0\x01\0\0", 8) +
            std::string(4, '\0');
    std::string exif = std::string("Exif\0\0", 6) + tiff;
    // An RGB display profile of header and an empty tag table.
    std::string icc(132, '\0');
    icc[3] = static_cast<char>(132);
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc.replace(20, 4, "XYZ ");
    icc.replace(36, 4, "acsp");
    // The ICC block in JPEG is prefixed by its identifier, then chunk number 1 of a total of 1: 14
    // bytes in all.
    std::string app2 = std::string("ICC_PROFILE\0\x01\x01", 14) + icc;
    // Each segment length counts its own two length bytes, hence the + 2.
    std::string segments = "\xff\xe1" + be16(exif.size() + 2) + exif + "\xff\xe2" +
                           be16(app2.size() + 2) + app2;
    // The file is opened in binary mode so the NUL bytes and high bytes pass through unchanged.
    std::ofstream(dir_ + "in/photo.jpg", std::ios::binary)
        << jpeg.substr(0, 2) + segments + jpeg.substr(2);
  }
};

TEST_P(InlineStripTest, StripLeavesOutExifAndIcc) {
  const StripCase& c = GetParam();
  WritePhotoWithMetadata();
  // The two runs write to separate folders, so the kept copy is not overwritten by the stripped
  // one.
  for (bool strip : {false, true}) {
    SCOPED_TRACE(strip ? "with --strip" : "without --strip");
    std::string out = strip ? "stripped" : "kept";
    Result result = Batch("-o " + out + " --to " + c.to + (strip ? " --strip" : "") +
                          " in/photo.jpg");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string written = Read(out + "/" + c.file);
    ASSERT_FALSE(written.empty());
    // Each mark must be present exactly when --strip was not given.
    EXPECT_EQ(written.find(c.exifMark) != std::string::npos, !strip);
    EXPECT_EQ(written.find(c.iccMark) != std::string::npos, !strip);
  }
}

// Each saver's own marks are checked: Exif and ICC_PROFILE for JPEG, eXIf and iCCP for PNG, EXIF
// and ICCP for WebP. The test names are taken from the --to value.
INSTANTIATE_TEST_SUITE_P(
    Savers, InlineStripTest,
    testing::Values(StripCase{"jpeg", "photo.jpg", std::string("Exif\0\0", 6), "ICC_PROFILE"},
                    StripCase{"png", "photo.png", "eXIf", "iCCP"},
                    StripCase{"webp", "photo.webp", "EXIF", "ICCP"}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.to); });

TEST_F(InlineTest, StripIsKeptInTheWrittenFormat) {
  ASSERT_EQ(Batch("-o out --strip --write-format s.pbf").exitCode, 0);
  PXBOutputFormat written;
  written.Load((dir_ + "s.pbf").c_str());
  EXPECT_TRUE(written.StripMetadata());
  ASSERT_EQ(Batch("-o out --write-format k.pbf").exitCode, 0);
  PXBOutputFormat kept;
  kept.Load((dir_ + "k.pbf").c_str());
  EXPECT_FALSE(kept.StripMetadata());
}

// --quality reaches every saver that has one; the others keep their own default.
TEST_F(InlineTest, QualityGoesToTheChosenSaver) {
  ASSERT_EQ(Batch("-o out --write-format w.pbf --to webp --quality 40").exitCode, 0);
  ASSERT_EQ(Batch("-o out --write-format a.pbf --to avif --quality 41").exitCode, 0);
  // HEIC gets no --quality, so its options must equal the defaults.
  ASSERT_EQ(Batch("-o out --write-format h.pbf --to heic").exitCode, 0);
  options::WebpSaveOptions webp;
  EXPECT_EQ(webp.Read(OptionsOf(dir_ + "w.pbf", 65105)), "");
  EXPECT_EQ(webp.quality, 40);
  options::AvifSaveOptions avif;
  EXPECT_EQ(avif.Read(OptionsOf(dir_ + "a.pbf", 65106)), "");
  EXPECT_EQ(avif.quality, 41);
  options::HeicSaveOptions heic;
  EXPECT_EQ(heic.Read(OptionsOf(dir_ + "h.pbf", 65107)), "");
  EXPECT_EQ(heic, options::HeicSaveOptions());
}

TEST_F(InlineTest, QualityChangesTheJpeg) {
  // Stripes of every gray, which a low quality smears.
  WriteBitmap(dir_ + "in/a.bmp", 64, 64);
  std::fstream bitmap(dir_ + "in/a.bmp", std::ios::in | std::ios::out | std::ios::binary);
  bitmap.seekp(54);
  // i * 37 truncated to a byte changes sharply from pixel to pixel, which gives low quality much
  // to throw away.
  for (int i = 0; i < 64 * 64 * 3; ++i) bitmap.put(static_cast<char>(i * 37));
  bitmap.close();
  ASSERT_EQ(Batch("-o low --quality 5 in/a.bmp").exitCode, 0);
  ASSERT_EQ(Batch("-o high --quality 100 in/a.bmp").exitCode, 0);
  // No --to is given, so JPEG is the default; the lower quality must give the smaller file.
  EXPECT_LT(fs::file_size(dir_ + "low/a.jpg"), fs::file_size(dir_ + "high/a.jpg"));
}

TEST_F(InlineTest, InlineFormatRunsBesideAGivenFormat) {
  std::string half = HalfSizeBitmapFormat("half");
  // The given format writes a half-size BMP to out/; the inline one writes a PNG to png/. Each
  // source gets one pair per format.
  Result result = Batch("--format " + Quote(half) + " -o png --to png in/a.bmp");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("pairs: 2, succeeded: 2"));
  EXPECT_TRUE(fs::exists(dir_ + "out/a.bmp"));
  EXPECT_EQ(PngSize("png/a.png"), std::make_pair(40u, 20u));
}

TEST_F(InlineTest, FailedPictureFailsAloneAndKeepsTheRunGoing) {
  std::ofstream(dir_ + "in/broken.bmp") << "BM garbage";
  Result result = Batch("-o out --to png --resize 20x in/broken.bmp in/a.bmp");
  // Exit code 1 marks a run in which some pictures failed; the good picture is still converted.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("broken.bmp"));
  EXPECT_THAT(result.out, HasSubstr("succeeded: 1, failed: 1"));
  EXPECT_EQ(PngSize("out/a.png"), std::make_pair(20u, 10u));
  EXPECT_FALSE(fs::exists(dir_ + "out/broken.png"));
}

TEST_F(InlineTest, CropOutsideThePictureFailsItWithTheReason) {
  Result result = Batch("-o out --to png --crop 10x10+900+0 in/a.bmp");
  EXPECT_EQ(result.exitCode, 1);
  // The crop step fails at run time rather than at parsing, because the rectangle's fit can only
  // be checked against the picture.
  EXPECT_THAT(result.err, HasSubstr("a.bmp: Process - Crop failed: the crop rectangle 10x10+900+0"));
  EXPECT_THAT(result.out, HasSubstr("succeeded: 0, failed: 1"));
  EXPECT_FALSE(fs::exists(dir_ + "out/a.png"));
}

// The inline format is kept in a private folder below $TMPDIR while it runs, even when there is
// a runtime folder; without one the run does not start.
TEST_F(InlineTest, NoFolderForTheInlineFormatEndsWithTwo) {
  // TMPDIR points to a folder that does not exist. A runtime folder is set too, but TMPDIR wins,
  // so the run must end with 2.
  std::string command = "cd " + Quote(dir_) + " && TMPDIR=" + Quote(dir_ + "nowhere") +
                        " XDG_RUNTIME_DIR=" + Quote(dir_) +
                        " PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                        Quote(AppDir() + "/pixbrook-batch") + " -o out --to png in >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(Read("err.txt"), HasSubstr("cannot make a folder for the inline format in " + dir_ +
                                         "nowhere: No such file or directory"));
  EXPECT_FALSE(fs::exists(dir_ + "out"));
}

// Without $TMPDIR the format goes below the runtime folder, or below /tmp when that folder is
// missing, and is gone after the run.
TEST_F(InlineTest, WithoutTmpdirTheRuntimeFolderOrTmpHoldsTheFormat) {
  fs::create_directories(dir_ + "runtime");
  // An existing runtime folder holds the format. A missing one makes the run fall back to /tmp.
  for (const std::string& runtime : {dir_ + "runtime", dir_ + "missing"}) {
    std::string command = "cd " + Quote(dir_) + " && env -u TMPDIR XDG_RUNTIME_DIR=" +
                          Quote(runtime) + " PIXBROOK_HOME=" + Quote(dir_ + "home") + " " +
                          Quote(AppDir() + "/pixbrook-batch") +
                          " -q -o out --to png in/a.bmp >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << runtime;
    EXPECT_EQ(WEXITSTATUS(status), 0) << runtime << ": " << Read("err.txt");
    EXPECT_TRUE(fs::exists(dir_ + "out/a.png")) << runtime;
    fs::remove(dir_ + "out/a.png");
  }
  // The runtime folder is left empty after the runs, and the missing one is never created.
  EXPECT_TRUE(fs::is_empty(dir_ + "runtime"));
  EXPECT_FALSE(fs::exists(dir_ + "missing"));
}

// A saver that is not installed is named, and nothing runs.
TEST_F(InlineTest, MissingSaverIsNamedWithExitTwo) {
  // A copy of the application tree with the standard plugin only.
  fs::create_directories(dir_ + "app/plugins");
  // Only regular files are copied, so the full plugins folder stays behind. Only stdfx.so is then
  // added, which leaves the PNG saver out of the loaded plugins.
  for (const fs::directory_entry& entry : fs::directory_iterator(AppDir())) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ + "app/" + entry.path().filename().string());
  }
  fs::copy_file(AppDir() + "/plugins/stdfx.so", dir_ + "app/plugins/stdfx.so");
  std::string command = "cd " + Quote(dir_) + " && PIXBROOK_HOME=" + Quote(dir_ + "home") +
                        " app/pixbrook-batch -o out --to png in >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_THAT(Read("err.txt"),
              HasSubstr("--to png: the saver \"Save - Save PNG\" is not among the loaded plugins"));
  EXPECT_FALSE(fs::exists(dir_ + "out"));
}

}  // namespace
}  // namespace pxb::batchtest
