// "Load - Load GIF": images and frames, interlacing, files that end early, and hostile files.
#include <set>
#include <string>
#include <vector>

#include "tests/giffx/giffx_test_support.h"

namespace giffx_test {
namespace {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_InfoFramePosition;

const std::vector<GifColorType> kGlobalMap = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const std::vector<GifColorType> kLocalMap = {{10, 20, 30}, {200, 210, 220}};

std::vector<uint8_t> Repeat(std::initializer_list<uint8_t> pattern, size_t count) {
  std::vector<uint8_t> out;
  while (out.size() < count) out.insert(out.end(), pattern);
  out.resize(count);
  return out;
}

// Two images: 6 x 4 at (top 1, left 2) in the global map, then a graphic control extension and
// 3 x 5 at (top 3, left 7) with a local map; a comment follows them.
FixtureFile TwoImages() {
  FixtureFile file;
  file.screenWidth = 10;
  file.screenHeight = 8;
  file.background = 2;
  file.globalMap = kGlobalMap;
  FixtureImage first;
  first.left = 2;
  first.top = 1;
  first.width = 6;
  first.height = 4;
  first.storedRows = Repeat({0, 1, 2, 3}, 24);
  FixtureImage second;
  second.left = 7;
  second.top = 3;
  second.width = 3;
  second.height = 5;
  second.localMap = kLocalMap;
  second.storedRows = Repeat({1, 0}, 15);
  second.graphicControlBefore = true;
  file.images = {first, second};
  file.commentAfterImages = true;
  return file;
}

std::vector<uint8_t> FramePosition(const qor_Image& image) {
  uint32_t size = 0;
  const auto* data = static_cast<const uint8_t*>(image.GetInfo(qor_InfoFramePosition, &size));
  return std::vector<uint8_t>(data, data + size);
}

class GiffxLoad : public ::testing::Test {
 protected:
  // Writes the bytes to a file and loads it into image_.
  int32_t Load(const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File("fixture.gif");
    pxb::testing::WriteBytes(path, ToBytes(bytes));
    EXPECT_TRUE(image_.SetSize(1, 1));  // as the host hands it over
    return LoadGif(path, &image_);
  }

  pxb::testing::ScopedTempDir dir_;
  qor_Image64bitRGB image_;
};

TEST_F(GiffxLoad, SecondImageBecomesAFrameWithItsOwnSizeMapAndPosition) {
  ASSERT_EQ(Load(EncodeGif(TwoImages())), 0);

  ASSERT_EQ(image_.Height(), 4u);
  ASSERT_EQ(image_.Width(), 6u);
  EXPECT_EQ(image_.GetPixel(0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(image_.GetPixel(0, 1), Rgb(255, 0, 0));
  EXPECT_EQ(image_.GetPixel(3, 5), Rgb(0, 0, 255));  // index 23 % 4 = 3
  EXPECT_EQ(FramePosition(image_), (std::vector<uint8_t>{1, 0, 2, 0}));
  EXPECT_EQ(image_.KeyPixelValue(), ns_qorlib::qor_MakePixel(2 * 256, 0, 0));

  ASSERT_EQ(image_.FrameCount(), 1u);
  const qor_Image* frame = image_.Frame(0);
  ASSERT_EQ(frame->Height(), 5u);
  ASSERT_EQ(frame->Width(), 3u);
  EXPECT_EQ(frame->GetPixel(0, 0), Rgb(200, 210, 220));
  EXPECT_EQ(frame->GetPixel(0, 1), Rgb(10, 20, 30));
  EXPECT_EQ(FramePosition(*frame), (std::vector<uint8_t>{3, 0, 7, 0}));
  EXPECT_EQ(frame->FrameCount(), 0u);
  int positions = 0;
  for (uint32_t i = 0; i < frame->InfoCount(); ++i) {
    positions += frame->InfoAt(static_cast<int32_t>(i))->type == qor_InfoFramePosition;
  }
  EXPECT_EQ(positions, 1);
}

TEST_F(GiffxLoad, InterlacedRowsArriveInDisplayOrder) {
  // Row r of the picture holds colour r; the file stores rows pass by pass.
  constexpr int kHeight = 11;
  constexpr int kWidth = 3;
  FixtureFile file;
  file.screenWidth = kWidth;
  file.screenHeight = kHeight;
  for (int i = 0; i < 16; ++i) {
    file.globalMap.push_back({static_cast<GifByteType>(i * 10), 0, 0});
  }
  FixtureImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.interlaced = true;
  const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : passes) {
    for (int row = pass[0]; row < kHeight; row += pass[1]) {
      image.storedRows.insert(image.storedRows.end(), kWidth, static_cast<uint8_t>(row));
    }
  }
  file.images = {image};
  ASSERT_EQ(Load(EncodeGif(file)), 0);
  ASSERT_EQ(image_.Height(), static_cast<uint32_t>(kHeight));
  for (uint32_t row = 0; row < kHeight; ++row) {
    EXPECT_EQ(image_.GetPixel(row, kWidth - 1), Rgb(static_cast<uint8_t>(row * 10), 0, 0))
        << "row " << row;
  }
}

// A noisy 64 x 8 image in a 256-colour map (index i is grey i), so its data spans many blocks.
FixtureFile NoisyImage() {
  FixtureFile file;
  file.screenWidth = 64;
  file.screenHeight = 8;
  file.background = 7;
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<GifByteType>(i);
    file.globalMap.push_back({v, v, v});
  }
  FixtureImage image;
  image.width = 64;
  image.height = 8;
  uint32_t state = 12345;
  for (int i = 0; i < 64 * 8; ++i) {
    state = state * 1664525u + 1013904223u;
    image.storedRows.push_back(static_cast<uint8_t>(state >> 24));
  }
  file.images = {image};
  return file;
}

TEST_F(GiffxLoad, FileCutInsideImageDataLoadsTheRowsItHas) {
  const FixtureFile file = NoisyImage();
  std::vector<uint8_t> bytes = EncodeGif(file);
  const ImageLayout layout = ImagesOf(bytes).at(0);
  bytes.resize(layout.codeSize + (layout.dataEnd - layout.codeSize) / 2);

  ASSERT_EQ(Load(bytes), 0);
  ASSERT_EQ(image_.Height(), 8u);
  ASSERT_EQ(image_.Width(), 64u);
  const std::vector<uint8_t>& rows = file.images[0].storedRows;
  uint32_t wholeRows = 0;
  for (uint32_t row = 0; row < 8; ++row) {
    bool whole = true;
    for (uint32_t column = 0; column < 64; ++column) {
      const uint8_t v = rows[row * 64 + column];
      whole = whole && image_.GetPixel(row, column) == Rgb(v, v, v);
    }
    if (!whole) break;
    ++wholeRows;
  }
  EXPECT_GE(wholeRows, 1u);
  EXPECT_LT(wholeRows, 8u);
  for (uint32_t column = 0; column < 64; ++column) {
    EXPECT_EQ(image_.GetPixel(7, column), Rgb(7, 7, 7)) << "unread rows show the background";
  }
  EXPECT_EQ(DamageReason(image_), "truncated: " + std::to_string(wholeRows) + " of 8 rows read");
  EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoFailureReason), -1);
}

// A later image cut by the end of the file is left out; the complete images before it stay.
TEST_F(GiffxLoad, FileCutInsideALaterImageKeepsTheCompleteOnes) {
  FixtureFile file = NoisyImage();
  file.images.push_back(file.images[0]);
  file.images.push_back(file.images[0]);
  std::vector<uint8_t> bytes = EncodeGif(file);
  const ImageLayout third = ImagesOf(bytes).at(2);
  bytes.resize(third.codeSize + (third.dataEnd - third.codeSize) / 2);

  ASSERT_EQ(Load(bytes), 0);
  EXPECT_EQ(image_.Width(), 64u);
  ASSERT_EQ(image_.FrameCount(), 1u);
  const uint8_t last = file.images[0].storedRows.back();
  EXPECT_EQ(image_.Frame(0)->GetPixel(7, 63), Rgb(last, last, last)) << "the second image is whole";
  const std::string damage = DamageReason(image_);
  EXPECT_EQ(damage.rfind("truncated: ", 0), 0u) << damage;
  EXPECT_NE(damage.find(" of 8 rows of image 3 read"), std::string::npos) << damage;
}

TEST_F(GiffxLoad, ImageDataEndingEarlyDoesNotDisturbTheNextImage) {
  // The first image keeps only its first data block (then its terminator); the second is whole.
  FixtureFile file = NoisyImage();
  FixtureImage second;
  second.width = 2;
  second.height = 2;
  second.storedRows = {1, 2, 3, 4};
  file.images.push_back(second);
  std::vector<uint8_t> bytes = EncodeGif(file);
  const ImageLayout first = ImagesOf(bytes).at(0);
  const size_t firstBlockEnd = first.codeSize + 2 + bytes[first.codeSize + 1];
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + firstBlockEnd);
  cut.push_back(0);
  cut.insert(cut.end(), bytes.begin() + first.dataEnd, bytes.end());

  ASSERT_EQ(Load(cut), 0);
  EXPECT_EQ(image_.Width(), 64u);
  ASSERT_EQ(image_.FrameCount(), 1u);
  const qor_Image* frame = image_.Frame(0);
  ASSERT_EQ(frame->Width(), 2u);
  EXPECT_EQ(frame->GetPixel(1, 1), Rgb(4, 4, 4));
  const std::string damage = DamageReason(image_);
  EXPECT_EQ(damage.rfind("corrupt image data: ", 0), 0u) << damage;
  EXPECT_NE(damage.find(" of 8 rows read"), std::string::npos) << damage;
}

// ---- transparency: pictures come out opaque, showing what a viewer shows

// Index 0 black, 1 red, 2 green, 3 blue, 4 yellow; GIFLIB wants a power of two.
const std::vector<GifColorType> kFiveColours = {{0, 0, 0},     {255, 0, 0}, {0, 255, 0},
                                                {0, 0, 255},   {255, 255, 0}, {9, 9, 9},
                                                {9, 9, 9},     {9, 9, 9}};

FixtureImage Layer(int left, int top, int width, int height, std::vector<uint8_t> rows,
                   int transparent, int disposal) {
  FixtureImage image;
  image.left = left;
  image.top = top;
  image.width = width;
  image.height = height;
  image.storedRows = std::move(rows);
  image.graphicControlBefore = true;
  image.transparent = transparent;
  image.disposal = disposal;
  return image;
}

FixtureFile Layers(std::vector<FixtureImage> images, int screenWidth = 4, int screenHeight = 2) {
  FixtureFile file;
  file.screenWidth = screenWidth;
  file.screenHeight = screenHeight;
  file.globalMap = kFiveColours;
  file.images = std::move(images);
  return file;
}

constexpr int kNone = -1;
constexpr int kKeep = 1;
constexpr int kToBackground = 2;
constexpr int kToPrevious = 3;

// One pixel to look at: image 0 is the object, image n its frame n - 1.
struct Probe {
  uint32_t image;
  uint32_t row;
  uint32_t column;
  uint64_t colour;
};

struct LayerCase {
  const char* name;
  FixtureFile (*build)();
  std::vector<Probe> probes;
};

const uint64_t kWhitePixel = Rgb(255, 255, 255);
const uint64_t kRed = Rgb(255, 0, 0);
const uint64_t kGreen = Rgb(0, 255, 0);
const uint64_t kBlue = Rgb(0, 0, 255);
const uint64_t kYellow = Rgb(255, 255, 0);
const uint64_t kBlack = Rgb(0, 0, 0);

const LayerCase kLayerCases[] = {
    // The first picture has nothing under it: transparent black becomes white, other black stays.
    {"FirstPictureOnWhite",
     [] { return Layers({Layer(0, 0, 4, 2, {0, 1, 0, 2, 3, 0, 4, 0}, 0, kKeep)}); },
     {{0, 0, 0, kWhitePixel}, {0, 0, 1, kRed}, {0, 1, 1, kWhitePixel}, {0, 1, 2, kYellow}}},
    {"TransparentIndexOtherThanZero",
     [] { return Layers({Layer(0, 0, 4, 2, {0, 1, 0, 2, 3, 0, 4, 0}, 4, kKeep)}); },
     {{0, 0, 0, kBlack}, {0, 1, 2, kWhitePixel}}},
    // A later frame shows the kept frame below through its transparent pixels.
    {"KeptFrameShowsThrough",
     [] {
       return Layers({Layer(0, 0, 4, 2, {1, 1, 2, 2, 3, 3, 4, 4}, kNone, kKeep),
                      Layer(0, 0, 4, 2, {0, 4, 0, 0, 0, 0, 0, 1}, 0, kKeep)});
     },
     {{1, 0, 0, kRed}, {1, 0, 1, kYellow}, {1, 0, 2, kGreen}, {1, 1, 0, kBlue}, {1, 1, 3, kRed}}},
    // A frame placed inside the first one finds the pixels under its own position.
    {"SmallerFrameAtAnOffset",
     [] {
       return Layers({Layer(0, 0, 4, 2, {1, 2, 3, 4, 4, 3, 2, 1}, kNone, kKeep),
                      Layer(2, 1, 2, 1, {0, 1}, 0, kKeep)});
     },
     {{1, 0, 0, Rgb(0, 255, 0)}, {1, 0, 1, kRed}}},
    // Disposal to background clears the frame's area: white under the next one.
    {"DisposedToBackground",
     [] {
       return Layers({Layer(0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, kNone, kKeep),
                      Layer(0, 0, 2, 1, {2, 2}, kNone, kToBackground),
                      Layer(0, 0, 4, 1, {0, 0, 0, 0}, 0, kKeep)});
     },
     {{2, 0, 0, kWhitePixel}, {2, 0, 1, kWhitePixel}, {2, 0, 2, kRed}}},
    // Disposal to previous takes the frame away again: the one before shows.
    {"DisposedToPrevious",
     [] {
       return Layers({Layer(0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, kNone, kKeep),
                      Layer(0, 0, 2, 1, {3, 3}, kNone, kToPrevious),
                      Layer(0, 0, 4, 1, {0, 0, 0, 4}, 0, kKeep)});
     },
     {{1, 0, 0, kBlue}, {2, 0, 0, kRed}, {2, 0, 1, kRed}, {2, 0, 3, kYellow}}},
    // Frames far apart would need a screen much larger than themselves: white instead.
    {"FramesFarApartUseWhite",
     [] {
       return Layers({Layer(0, 0, 1, 1, {1}, kNone, kKeep), Layer(200, 100, 1, 1, {0}, 0, kKeep)},
                     201, 101);
     },
     {{0, 0, 0, kRed}, {1, 0, 0, kWhitePixel}}},
};

class GiffxLayers : public GiffxLoad, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(GiffxLayers, TransparentPixelsShowWhatIsUnderThem) {
  const LayerCase& layers = GetParam();
  ASSERT_EQ(Load(EncodeGif(layers.build())), 0);
  EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoDamaged), -1);
  for (const Probe& probe : layers.probes) {
    const qor_Image* target =
        probe.image == 0 ? &image_ : image_.Frame(static_cast<int32_t>(probe.image - 1));
    ASSERT_NE(target, nullptr) << "image " << probe.image;
    EXPECT_EQ(target->GetPixel(probe.row, probe.column), probe.colour)
        << "image " << probe.image << " at " << probe.row << "," << probe.column;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GiffxLayers, ::testing::ValuesIn(kLayerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- hostile and broken files: a clear code, no crash, nothing read outside a buffer

struct BrokenFile {
  const char* name;
  std::vector<uint8_t> (*build)();
  int32_t result;
  uint32_t width;  // of the loaded object, when result is 0
  uint32_t height;
  uint32_t frames;
  // The failure reason for a non-zero result, the damage mark ("" for none) for 0.
  const char* reason;
};

std::vector<uint8_t> OneSmallImage() {
  FixtureFile file;
  file.screenWidth = 4;
  file.screenHeight = 2;
  file.globalMap = kGlobalMap;
  FixtureImage image;
  image.width = 4;
  image.height = 2;
  image.storedRows = {0, 1, 2, 3, 3, 2, 1, 0};
  file.images = {image};
  return EncodeGif(file);
}

std::vector<uint8_t> SetWord(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  return bytes;
}

std::vector<uint8_t> NotAGif() { return FromBytes("PNG89a is not what this file is"); }
std::vector<uint8_t> Empty() { return {}; }
std::vector<uint8_t> HeaderOnly() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(8);
  return bytes;
}
std::vector<uint8_t> NoImageAtAll() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(ImagesOf(bytes).at(0).descriptor);
  bytes.push_back(';');
  return bytes;
}
std::vector<uint8_t> GarbageRecord() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.insert(bytes.end() - 1, 'x');
  return bytes;
}
std::vector<uint8_t> ExtensionCutAfterItsCode() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.back() = '!';
  bytes.push_back(0xFE);
  return bytes;
}
std::vector<uint8_t> ExtensionBlockCut() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.back() = '!';
  bytes.insert(bytes.end(), {0xFE, 3, 'a', 'b', 'c', 40, 'd'});
  return bytes;
}
std::vector<uint8_t> NoTrailer() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.pop_back();
  return bytes;
}
// The file ends after the last data block: neither its terminator block nor the trailer.
std::vector<uint8_t> NoTerminatorNoTrailer() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(bytes.size() - 2);
  return bytes;
}
// The file ends just after the LZW code size of its only image.
std::vector<uint8_t> CutBeforeImageData() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(ImagesOf(bytes).at(0).codeSize + 1);
  return bytes;
}
// The file ends inside the global colour table.
std::vector<uint8_t> ColourTableCut() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(13 + 5);
  return bytes;
}
// The descriptor claims more pixels than the pixel limit.
std::vector<uint8_t> BeyondPixelLimit() {
  std::vector<uint8_t> bytes = OneSmallImage();
  const size_t at = ImagesOf(bytes).at(0).descriptor;
  return SetWord(SetWord(bytes, at + 5, 65535), at + 7, 65535);
}
// 4000 x 4000 pixels cannot come out of a few bytes of LZW data.
std::vector<uint8_t> MorePixelsThanTheDataCanCarry() {
  std::vector<uint8_t> bytes = OneSmallImage();
  const size_t at = ImagesOf(bytes).at(0).descriptor;
  return SetWord(SetWord(bytes, at + 5, 4000), at + 7, 4000);
}
std::vector<uint8_t> ZeroWidthThenGoodImage() {
  FixtureFile file;
  file.screenWidth = 4;
  file.screenHeight = 2;
  file.globalMap = kGlobalMap;
  FixtureImage image;
  image.width = 4;
  image.height = 2;
  image.storedRows = {0, 1, 2, 3, 3, 2, 1, 0};
  file.images = {image, image};
  std::vector<uint8_t> bytes = EncodeGif(file);
  return SetWord(bytes, ImagesOf(bytes).at(0).descriptor + 5, 0);
}
// Neither a global map nor a local one.
std::vector<uint8_t> NoColourMap() {
  std::vector<uint8_t> bytes = OneSmallImage();
  const size_t tableEnd = 13 + 3 * 4;
  bytes.erase(bytes.begin() + 13, bytes.begin() + tableEnd);
  bytes[10] &= 0x7F;
  return bytes;
}
// The screen declares a 2-entry map while the data uses indices 2 and 3.
std::vector<uint8_t> IndicesBeyondTheMap() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.erase(bytes.begin() + 13 + 6, bytes.begin() + 13 + 12);
  bytes[10] = static_cast<uint8_t>((bytes[10] & 0xF8) | 0);
  return bytes;
}
std::vector<uint8_t> BackgroundBeyondTheMap() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes[11] = 200;
  return bytes;
}
std::vector<uint8_t> WithCodeSize(uint8_t codeSize) {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes[ImagesOf(bytes).at(0).codeSize] = codeSize;
  return bytes;
}
std::vector<uint8_t> CodeSize0() { return WithCodeSize(0); }
std::vector<uint8_t> CodeSize1() { return WithCodeSize(1); }
std::vector<uint8_t> CodeSize9() { return WithCodeSize(9); }
std::vector<uint8_t> CodeSize255() { return WithCodeSize(255); }
// An image descriptor that ends the file.
std::vector<uint8_t> DescriptorCut() {
  std::vector<uint8_t> bytes = OneSmallImage();
  bytes.resize(ImagesOf(bytes).at(0).descriptor + 6);
  return bytes;
}

const BrokenFile kBrokenFiles[] = {
    // name, bytes, result, width, height, frames, reason
    {"NotAGif", &NotAGif, 1, 0, 0, 0, "Data is not in GIF format"},
    {"Empty", &Empty, 1, 0, 0, 0, "empty file"},
    {"HeaderOnly", &HeaderOnly, 1, 0, 0, 0, "truncated: no complete screen descriptor"},
    {"ColourTableCut", &ColourTableCut, 1, 0, 0, 0, "truncated: no complete screen descriptor"},
    // A well-formed file without images leaves nothing to convert.
    {"NoImageAtAll", &NoImageAtAll, 8, 0, 0, 0, "no image in the file"},
    // Problems after a complete image keep it and mark it damaged.
    {"GarbageRecord", &GarbageRecord, 0, 4, 2, 0, "Wrong record type detected"},
    {"ExtensionCutAfterItsCode", &ExtensionCutAfterItsCode, 0, 4, 2, 0,
     "truncated: extension cut short"},
    {"ExtensionBlockCut", &ExtensionBlockCut, 0, 4, 2, 0, "truncated: extension cut short"},
    // Complete but for the end markers: not damaged.
    {"NoTrailer", &NoTrailer, 0, 4, 2, 0, ""},
    {"NoTerminatorNoTrailer", &NoTerminatorNoTrailer, 0, 4, 2, 0, ""},
    {"CutBeforeImageData", &CutBeforeImageData, 8, 0, 0, 0, "truncated: no image data"},
    {"BeyondPixelLimit", &BeyondPixelLimit, 6, 0, 0, 0, "over the pixel limit"},
    {"MorePixelsThanTheDataCanCarry", &MorePixelsThanTheDataCanCarry, 6, 0, 0, 0,
     "more pixels than the image data can carry"},
    // An image without pixels shows nothing: the next one is the picture.
    {"ZeroWidthThenGoodImage", &ZeroWidthThenGoodImage, 0, 4, 2, 0, ""},
    {"NoColourMap", &NoColourMap, 7, 0, 0, 0, "no colour map"},
    {"IndicesBeyondTheMap", &IndicesBeyondTheMap, 0, 4, 2, 0, ""},
    {"BackgroundBeyondTheMap", &BackgroundBeyondTheMap, 0, 4, 2, 0, ""},
    // Data coded for another code size: nothing decodes, or rows of other colours.
    {"CodeSize0", &CodeSize0, 8, 0, 0, 0, "corrupt image data: no row read"},
    {"CodeSize1", &CodeSize1, 0, 4, 2, 0, "corrupt image data: 1 of 2 rows read"},
    {"CodeSize9", &CodeSize9, 8, 0, 0, 0, "invalid LZW code size"},
    {"CodeSize255", &CodeSize255, 8, 0, 0, 0, "invalid LZW code size"},
    {"DescriptorCut", &DescriptorCut, 2, 0, 0, 0, "truncated: image descriptor cut short"},
};

class GiffxBrokenFile : public GiffxLoad, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(GiffxBrokenFile, LoadsWithTheExpectedResult) {
  const BrokenFile& broken = GetParam();
  const int32_t result = Load(broken.build());
  EXPECT_EQ(result, broken.result);
  if (broken.result == 0 || broken.width != 0) {
    EXPECT_EQ(image_.Width(), broken.width);
    EXPECT_EQ(image_.Height(), broken.height);
    EXPECT_EQ(image_.FrameCount(), broken.frames);
  }
  if (broken.result != 0) {
    EXPECT_EQ(FailureReason(image_), broken.reason);
    EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoDamaged), -1);
  } else {
    EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoFailureReason), -1);
    EXPECT_EQ(DamageReason(image_), broken.reason);
  }
  EXPECT_EQ(pxb::testing::ListDirectory(dir_.path()), std::set<std::string>({"fixture.gif"}));
}

INSTANTIATE_TEST_SUITE_P(Files, GiffxBrokenFile, ::testing::ValuesIn(kBrokenFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GiffxLoad, IndicesBeyondTheMapTakeItsLastEntry) {
  ASSERT_EQ(Load(IndicesBeyondTheMap()), 0);
  // Stored indices 0 1 2 3 / 3 2 1 0 against the map {black, red}.
  EXPECT_EQ(image_.GetPixel(0, 1), Rgb(255, 0, 0));
  EXPECT_EQ(image_.GetPixel(0, 2), Rgb(255, 0, 0));
  EXPECT_EQ(image_.GetPixel(0, 3), Rgb(255, 0, 0));
  EXPECT_EQ(image_.GetPixel(1, 3), Rgb(0, 0, 0));
}

TEST_F(GiffxLoad, ImagesTogetherBeyondThePixelLimitAreRefused) {
  // 6 x 4 + 3 x 5 = 39 pixels; the first image fits a limit of 30, the second no longer does.
  const uint64_t saved = qor_Image::PixelLimit();
  qor_Image::SetPixelLimit(30);
  const int32_t result = Load(EncodeGif(TwoImages()));
  qor_Image::SetPixelLimit(saved);
  EXPECT_EQ(result, 6);
  EXPECT_EQ(image_.Width(), 6u);
  EXPECT_EQ(image_.FrameCount(), 0u);
  EXPECT_EQ(FailureReason(image_), "over the pixel limit");
}

TEST_F(GiffxLoad, MissingFileAndDirectoryCannotBeOpened) {
  qor_Image64bitRGB image;
  EXPECT_EQ(LoadGif(dir_.File("absent.gif"), &image), 1);
  EXPECT_EQ(FailureReason(image), "No such file or directory");
  EXPECT_EQ(LoadGif(dir_.path(), &image), 1);
  EXPECT_EQ(FailureReason(image), "Is a directory");
}

TEST_F(GiffxLoad, AGoodLoadForgetsTheOutcomeOfAnEarlierOne) {
  std::vector<uint8_t> cut = EncodeGif(NoisyImage());
  const ImageLayout layout = ImagesOf(cut).at(0);
  cut.resize(layout.codeSize + (layout.dataEnd - layout.codeSize) / 2);
  ASSERT_EQ(Load(cut), 0);
  ASSERT_NE(image_.FindInfo(pxb::plugin::kInfoDamaged), -1);
  ASSERT_EQ(Load(NotAGif()), 1);
  EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoDamaged), -1);
  ASSERT_EQ(Load(OneSmallImage()), 0);
  EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoDamaged), -1);
  EXPECT_EQ(image_.FindInfo(pxb::plugin::kInfoFailureReason), -1);
}

}  // namespace
}  // namespace giffx_test
