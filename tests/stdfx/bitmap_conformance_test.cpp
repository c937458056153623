// "Load - Load Bitmap" on every picture of the public bmpsuite: g/ pictures load clean and equal
// their reference, b/ pictures fail with a reason or load marked as damaged, q/ pictures do one of
// these or equal their reference. Never a wrong picture passed off as a clean load.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "platform/temp_dir.h"
#include "pluginhost/plugininterface.h"
#include "stdfx/stdfx_library.h"

namespace stdfx_test {
namespace {

using ns_qorlib::qor_Image64bitRGB;

const std::string kSuite = std::string(PXB_CORPUS_DIR) + "/bmpsuite";

struct SuiteFile {
  std::string group;      // "g", "q" or "b"; empty when the suite is missing
  std::string name;       // "pal8rle.bmp"
  std::string reference;  // path below the suite, or empty
};
void PrintTo(const SuiteFile& f, std::ostream* out) { *out << f.group << "/" << f.name; }

// The reference of each bitmap, from the suite's manifest ("g/pal8.bmp,reference/pal8.png").
std::map<std::string, std::string> Manifest() {
  std::map<std::string, std::string> references;
  std::ifstream in(kSuite + "/manifest.csv");
  std::string line;
  while (std::getline(in, line)) {
    size_t comma = line.find(',');
    if (comma != std::string::npos) references[line.substr(0, comma)] = line.substr(comma + 1);
  }
  return references;
}

std::vector<SuiteFile> SuiteFiles() {
  namespace fs = std::filesystem;
  std::vector<SuiteFile> files;
  std::map<std::string, std::string> references = Manifest();
  for (const char* group : {"g", "q", "b"}) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSuite + "/" + group, ec)) {
      if (entry.path().extension() == ".bmp") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      files.push_back({group, name, references[std::string(group) + "/" + name]});
    }
  }
  if (files.empty()) files.push_back({});  // one case, which skips: the suite is not there
  return files;
}

std::string TestName(const SuiteFile& f) {
  if (f.group.empty()) return "suite_missing";
  std::string name = f.group + "_" + f.name.substr(0, f.name.size() - 4);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string InfoText(const qor_Image64bitRGB& image, uint8_t tag) {
  return image.FindInfo(tag) < 0 ? std::string() : image.GetInfoText(tag);
}

// The bit count and compression of the bitmap's header.
struct Kind {
  uint32_t bitCount = 0;
  uint32_t compression = 0;
};
Kind KindOf(const std::string& path) {
  std::string bytes = pxb::testing::ReadBytes(path);
  auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0u; };
  Kind kind;
  uint32_t headerSize = byte(14) | byte(15) << 8;
  if (headerSize == 12) {
    kind.bitCount = byte(24) | byte(25) << 8;
  } else {
    kind.bitCount = byte(28) | byte(29) << 8;
    kind.compression = byte(30) | byte(31) << 8;
  }
  return kind;
}

// The loaded picture as a Qt image, with the colour profile the loader attached, if any.
QImage ToQImage(const qor_Image64bitRGB& image) {
  QImage picture(static_cast<int>(image.Width()), static_cast<int>(image.Height()),
                 QImage::Format_RGB32);
  for (uint32_t y = 0; y < image.Height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(static_cast<int>(y)));
    for (uint32_t x = 0; x < image.Width(); ++x) {
      uint64_t p = image.GetPixel(y, x);
      line[x] = qRgb(ns_qorlib::qor_PixelRed(p) >> 8, ns_qorlib::qor_PixelGreen(p) >> 8,
                     ns_qorlib::qor_PixelBlue(p) >> 8);
    }
  }
  uint32_t size = 0;
  const void* profile = image.GetInfo(pxb::plugin::kInfoIccProfile, &size);
  if (size > 0) {
    picture.setColorSpace(QColorSpace::fromIccProfile(
        QByteArray(static_cast<const char*>(profile), static_cast<qsizetype>(size))));
  }
  return picture;
}

// Where a picture differs from the reference, flattened onto white like the loader does, by more
// than tolerance in 8-bit units; "" when it does not. The reference is sRGB: a picture with a
// colour profile of its own is compared once converted from that profile.
std::string Difference(const qor_Image64bitRGB& loaded, const std::string& referencePath,
                       int tolerance) {
  QImage image = ToQImage(loaded);
  if (image.colorSpace().isValid()) {
    image.convertToColorSpace(QColorSpace::SRgb);
    image = image.convertToFormat(QImage::Format_RGB32);
  }
  QImage reference(QString::fromStdString(referencePath));
  if (reference.isNull()) return "the reference " + referencePath + " does not decode";
  reference = reference.convertToFormat(QImage::Format_ARGB32);
  if (reference.size() != image.size()) {
    std::ostringstream out;
    out << "size " << image.width() << " x " << image.height() << ", reference "
        << reference.width() << " x " << reference.height();
    return out.str();
  }
  int differing = 0, worst = 0;
  std::ostringstream first;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
    const auto* own = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QRgb want = line[x];
      int a = qAlpha(want);
      auto flat = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      int expected[3] = {flat(qRed(want)), flat(qGreen(want)), flat(qBlue(want))};
      int got[3] = {qRed(own[x]), qGreen(own[x]), qBlue(own[x])};
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - expected[c]) <= tolerance;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - expected[c]));
      if (!same && differing++ == 0) {
        first << "first at row " << y << " column " << x << ": " << got[0] << "," << got[1] << ","
              << got[2] << " instead of " << expected[0] << "," << expected[1] << ","
              << expected[2];
      }
    }
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " pixels differ, by up to " + std::to_string(worst) + ", " +
         first.str();
}

// A "-v" reference shows a picture with non-square pixels resampled to square ones, with a filter
// of its own; the loader keeps the pixels as stored, which the "-e" reference beside it shows.
std::string ReferenceOfStoredPixels(const std::string& reference) {
  const std::string resampled = "-v.png";
  if (reference.size() < resampled.size() ||
      reference.compare(reference.size() - resampled.size(), resampled.size(), resampled) != 0) {
    return reference;
  }
  std::string stored = reference.substr(0, reference.size() - resampled.size()) + "-e.png";
  return std::filesystem::exists(kSuite + "/" + stored) ? stored : reference;
}

class BitmapSuiteTest : public ::testing::TestWithParam<SuiteFile> {};

TEST_P(BitmapSuiteTest, LoadsAsItsGroupRequires) {
  const SuiteFile& f = GetParam();
  if (f.group.empty()) GTEST_SKIP() << "no bmpsuite at " << kSuite;
  const std::string path = kSuite + "/" + f.group + "/" + f.name;

  qor_Image64bitRGB image;
  ASSERT_TRUE(image.SetSize(1, 1));
  image.SetPixel(0, 0, 0);
  const int32_t result = LoadFile(path, image);
  const std::string reason = InfoText(image, pxb::plugin::kInfoFailureReason);
  const std::string damage = InfoText(image, pxb::plugin::kInfoDamaged);

  // Only where bit fields scale a channel of other than 8 bits may rounding differ by one. A
  // picture with a colour profile of its own is compared after a conversion to sRGB, and Qt's
  // conversion and the one that made the reference differ by up to 9 in the darkest tones.
  const Kind kind = KindOf(path);
  const bool scaled = kind.bitCount == 16 || kind.compression == 3 || kind.compression == 6;
  const bool profiled = image.FindInfo(pxb::plugin::kInfoIccProfile) >= 0;
  const int tolerance = profiled ? 10 : scaled ? 1 : 0;
  std::string difference = "no reference";
  if (result == 0 && !f.reference.empty()) {
    difference = Difference(image, kSuite + "/" + ReferenceOfStoredPixels(f.reference), tolerance);
  }

  if (result == 0) {
    bool stored8 = true;  // 8-bit values stored as v * 256, the fourth channel 0
    for (uint32_t y = 0; y < image.Height(); ++y) {
      for (uint32_t x = 0; x < image.Width(); ++x) {
        stored8 = stored8 && (image.GetPixel(y, x) & 0x00FF00FF00FFFFFFull) == 0;
      }
    }
    EXPECT_TRUE(stored8);
  }

  std::string outcome;
  if (result != 0) {
    outcome = "fails with " + std::to_string(result) + ": " + reason;
    EXPECT_NE(reason, "") << "a failure must say why";
    EXPECT_EQ(image.Height(), 0u) << "a failed load leaves no picture";
    EXPECT_EQ(image.Width(), 0u) << "a failed load leaves no picture";
  } else if (!damage.empty()) {
    outcome = "loads, marked damaged: " + damage;
  } else {
    outcome = difference.empty() ? "loads, equal to its reference" : "loads: " + difference;
    if (profiled) outcome += " (with its colour profile)";
  }
  std::cout << "[ bmpsuite ] " << f.group << "/" << f.name << ": " << outcome << "\n";

  if (f.group == "g") {
    EXPECT_EQ(result, 0) << reason;
    EXPECT_EQ(damage, "");
    EXPECT_EQ(difference, "");
  } else if (f.group == "b") {
    EXPECT_TRUE(result != 0 || !damage.empty()) << "an invalid file passed as clean: " << outcome;
  } else if (result == 0 && damage.empty()) {
    EXPECT_EQ(difference, "") << "a clean load must show the reference picture";
  }
}

INSTANTIATE_TEST_SUITE_P(Bmpsuite, BitmapSuiteTest, ::testing::ValuesIn(SuiteFiles()),
                         [](const auto& info) { return TestName(info.param); });

}  // namespace
}  // namespace stdfx_test
