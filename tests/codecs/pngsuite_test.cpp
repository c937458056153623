// PngSuite through the PNG plugin: every valid file loads clean to the pixels Qt's reader gives,
// flattened onto white; every corrupt one ("x*") fails with a reason or loads marked damaged.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(PXB_CORPUS_DIR) / "pngsuite";

// The suite's files; one empty name when the suite is missing, so that the test can say so.
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kSuite, error)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("");
  return names;
}

// The same compositing as the loader's, on straight alpha: 8-bit files in 8 bits, 16-bit files in
// 16 bits.
uint32_t OverWhite8(uint32_t value, uint32_t alpha) {
  return (value * alpha + 255u * (255u - alpha) + 127u) / 255u;
}
uint32_t OverWhite16(uint32_t value, uint32_t alpha) {
  return static_cast<uint32_t>(
      (uint64_t{value} * alpha + uint64_t{65535} * (65535u - alpha) + 32767u) / 65535u);
}

bool SixteenBitFormat(QImage::Format format) {
  return format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64 ||
         format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_Grayscale16;
}

// The colour key (tRNS) of a 16-bit grey or RGB file. Qt 6 misplaces the samples of such files
// (PngSuite's tbbn2c16 and tbgn2c16 come out scrambled), so their reference is Qt's reading of
// the file without the key, the key then applied here: a pixel of the key colour is transparent.
struct ColourKey {
  bool present = false;
  uint16_t red = 0, green = 0, blue = 0;
};

QImage ReadWithoutSixteenBitKey(const std::string& path, ColourKey* key) {
  Bytes png = ReadFile(path);
  if (png.size() < 33 || png[24] != 16 || (png[25] != 0 && png[25] != 2)) {
    return QImage(QString::fromStdString(path), "PNG");
  }
  auto u16 = [](const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); };
  Bytes stripped(png.begin(), png.begin() + 8);
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t length =
        (size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (at + 12 + length > png.size()) break;
    bool trns = std::memcmp(&png[at + 4], "tRNS", 4) == 0;
    if (trns && png[25] == 0 && length == 2) {
      key->present = true;
      key->red = key->green = key->blue = u16(&png[at + 8]);
    } else if (trns && png[25] == 2 && length == 6) {
      key->present = true;
      key->red = u16(&png[at + 8]), key->green = u16(&png[at + 10]), key->blue = u16(&png[at + 12]);
    } else {
      stripped.insert(stripped.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                      png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
    }
    at += 12 + length;
  }
  return QImage::fromData(stripped.data(), static_cast<int>(stripped.size()), "PNG");
}

// The 8-bit channels (red, green, blue) of the picture Qt reads, over white.
std::vector<uint32_t> ReferenceChannels(const QImage& read, const ColourKey& key,
                                        bool* sixteenBit) {
  *sixteenBit = SixteenBitFormat(read.format());
  std::vector<uint32_t> channels;
  if (*sixteenBit) {
    QImage image = read.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const uint16_t* p = row + 4 * x;
        bool keyed = key.present && p[0] == key.red && p[1] == key.green && p[2] == key.blue;
        for (int c = 0; c < 3; ++c) channels.push_back(OverWhite16(p[c], keyed ? 0 : p[3]) >> 8);
      }
    }
  } else {
    QImage image = read.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        QRgb p = row[x];
        uint32_t alpha = static_cast<uint32_t>(qAlpha(p));
        channels.push_back(OverWhite8(static_cast<uint32_t>(qRed(p)), alpha));
        channels.push_back(OverWhite8(static_cast<uint32_t>(qGreen(p)), alpha));
        channels.push_back(OverWhite8(static_cast<uint32_t>(qBlue(p)), alpha));
      }
    }
  }
  return channels;
}

class PngSuiteTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteTest, LoadsLikeAnIndependentReaderOrRefusesCorruptFiles) {
  const std::string& name = GetParam();
  if (name.empty()) GTEST_SKIP() << "PngSuite is not at " << kSuite;
  std::string path = (kSuite / name).string();
  Loaded loaded = LoadWith("pngfx.so", "Load - Load PNG", path);
  std::string reason = FailureReason(*loaded.image), mark = DamagedMark(*loaded.image);
  RecordProperty("outcome", loaded.result != kOk ? "failed: " + reason
                            : mark.empty()        ? std::string("clean")
                                                  : "damaged: " + mark);

  if (name[0] == 'x') {
    // Corrupt: refused with a reason and no picture, or kept but named as damaged.
    if (loaded.result != kOk) {
      EXPECT_FALSE(reason.empty());
      EXPECT_EQ(mark, "");
      EXPECT_EQ(loaded.image->Width() * loaded.image->Height(), 0u);
    } else {
      EXPECT_FALSE(mark.empty()) << "a corrupt file passed as a clean picture";
      EXPECT_EQ(reason, "");
    }
    return;
  }

  ASSERT_EQ(loaded.result, kOk) << reason;
  EXPECT_EQ(mark, "");
  EXPECT_EQ(reason, "");
  ColourKey key;
  QImage read = ReadWithoutSixteenBitKey(path, &key);
  ASSERT_FALSE(read.isNull()) << "Qt cannot read " << name;
  ASSERT_EQ(loaded.image->Width(), static_cast<uint32_t>(read.width()));
  ASSERT_EQ(loaded.image->Height(), static_cast<uint32_t>(read.height()));
  bool sixteenBit = false;
  std::vector<uint32_t> expected = ReferenceChannels(read, key, &sixteenBit);
  // The loader keeps 16-bit samples whole and takes their high byte for 8-bit output; Qt may round
  // where the loader does not.
  const int tolerance = sixteenBit ? 1 : 0;
  int worst = 0;
  size_t at = 0;
  for (uint32_t y = 0; y < loaded.image->Height(); ++y) {
    for (uint32_t x = 0; x < loaded.image->Width(); ++x) {
      uint64_t pixel = loaded.image->GetPixel(y, x);
      for (int shift : {48, 32, 16}) {
        int got = static_cast<int>((pixel >> shift) & 0xFFFF) >> 8;
        int difference = std::abs(got - static_cast<int>(expected[at++]));
        if (difference > worst) {
          worst = difference;
          if (worst > tolerance) {
            ADD_FAILURE() << name << " at " << x << "," << y << ": " << got << " instead of "
                          << expected[at - 1];
          }
        }
      }
    }
  }
  EXPECT_LE(worst, tolerance);
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteTest, ::testing::ValuesIn(SuiteFiles()),
                         [](const auto& info) {
                           std::string name = info.param.empty() ? "missing" : info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace codec_test
