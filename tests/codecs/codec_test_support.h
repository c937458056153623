// The codec plugins as the host sees them: each library loaded from the application tree of the
// build by the host's library wrapper, its functions called with the host's argument blocks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/plugininterface.h"
#include "pluginhost/stdfuncdll.h"

namespace codec_test {

using ns_qorlib::qor_Image;
using ns_qorlib::qor_Image64bitRGB;
using Bytes = std::vector<uint8_t>;

// Result codes of the codec plugins.
enum Result : int32_t {
  kOk = 0,
  kCannotOpen = 1,
  kCannotDecode = 2,
  kCannotCreate = 3,
  kCannotWrite = 4,
  kTooLarge = 5,
  kOutOfMemory = 6,
  kEmptyImage = 7,
  kNoFileName = 1024,
};

inline std::string PluginPath(const std::string& library) {
  const char* app = std::getenv("PXB_APP_DIR");
  return std::string(app != nullptr ? app : ".") + "/plugins/" + library;
}

// "jpegfx.so" -> "jpegfx", for test names.
inline std::string LibraryStem(const char* library) {
  std::string name(library);
  return name.substr(0, name.find('.'));
}

inline bool PluginBuilt(const std::string& library) {
  return std::filesystem::exists(PluginPath(library));
}

// Libraries stay loaded for the whole test program, as they do in the host.
inline const StandardFunctionDLL::StdFuncDLL& Library(const std::string& library) {
  static std::map<std::string, std::unique_ptr<StandardFunctionDLL::StdFuncDLL>> loaded;
  auto& slot = loaded[library];
  if (!slot) {
    slot = std::make_unique<StandardFunctionDLL::StdFuncDLL>();
    EXPECT_TRUE(slot->Load(PluginPath(library).c_str())) << "cannot load " << library;
  }
  return *slot;
}

inline pxb::plugin::PluginFunction Function(const std::string& library, const char* name) {
  pxb::plugin::PluginFunction entry = Library(library).FindFunction(name);
  EXPECT_NE(entry, nullptr) << library << " lacks " << name;
  return entry;
}

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "pxb-codecs-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
    EXPECT_FALSE(path_.empty());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An option file with one section.
inline std::string WriteOptions(const TempDir& dir, const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& keys,
                                const std::string& name = "options.ini") {
  std::string text = "[" + section + "]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  std::string path = dir.File(name);
  WriteFile(path, Bytes(text.begin(), text.end()));
  return path;
}

struct Loaded {
  int32_t result = -1;
  std::unique_ptr<qor_Image64bitRGB> image;
};

// A load as the conversion makes it: a 1 x 1 image and the load-options path.
inline Loaded LoadWith(const std::string& library, const char* loader, const std::string& path,
                       const std::string& loadOptions = "/nonexistent/loadoptions.ini") {
  Loaded loaded;
  loaded.image = std::make_unique<qor_Image64bitRGB>();
  loaded.image->SetSize(1, 1);
  loaded.image->SetPixel(0, 0, 0);
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(Function(library, loader), path.c_str(),
                                                           loaded.image.get(), loadOptions.c_str());
  EXPECT_FALSE(outcome.threw);
  loaded.result = outcome.result;
  return loaded;
}

inline int32_t SaveWith(const std::string& library, const char* saver, const std::string& path,
                        qor_Image& image, const std::string& options = "/nonexistent/x.pbfex") {
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallSave(Function(library, saver), path.c_str(), &image, options.c_str());
  EXPECT_FALSE(outcome.threw);
  return outcome.result;
}

// The failure reason a function left on the image, "" when none.
inline std::string FailureReason(const qor_Image& image) {
  const char* text = image.GetInfoText(pxb::plugin::kInfoFailureReason);
  return text != nullptr ? text : "";
}

// The damaged mark a loader left on the picture, "" when none.
inline std::string DamagedMark(const qor_Image& image) {
  const char* text = image.GetInfoText(pxb::plugin::kInfoDamaged);
  return text != nullptr ? text : "";
}

// ---- pictures

inline std::unique_ptr<qor_Image64bitRGB> MakeImage(
    uint32_t width, uint32_t height, const std::function<uint64_t(uint32_t x, uint32_t y)>& pixel) {
  auto image = std::make_unique<qor_Image64bitRGB>();
  EXPECT_TRUE(image->SetSize(height, width));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) image->SetPixel(y, x, pixel(x, y));
  }
  return image;
}

// A smooth picture with detail in every channel, as 8-bit values.
inline uint64_t Pattern8(uint32_t x, uint32_t y) {
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5),
                                   static_cast<uint8_t>((x ^ y) * 3));
}

// Values that use all 16 bits, so an 8-bit path shows.
inline uint64_t Pattern16(uint32_t x, uint32_t y) {
  return ns_qorlib::qor_MakePixel(static_cast<uint16_t>(x * 1031 + y * 17),
                                  static_cast<uint16_t>(y * 2053 + 5),
                                  static_cast<uint16_t>((x * y * 97) ^ 0x1357));
}

// Largest difference of the high bytes of red, green and blue over two pictures of equal size.
inline int MaxDifference8(const qor_Image& a, const qor_Image& b) {
  int worst = 0;
  for (uint32_t y = 0; y < a.Height(); ++y) {
    for (uint32_t x = 0; x < a.Width(); ++x) {
      uint64_t p = a.GetPixel(y, x), q = b.GetPixel(y, x);
      for (int shift : {56, 40, 24}) {
        int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
        worst = std::max(worst, d < 0 ? -d : d);
      }
    }
  }
  return worst;
}

inline bool SamePixels(const qor_Image& a, const qor_Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (uint32_t y = 0; y < a.Height(); ++y) {
    for (uint32_t x = 0; x < a.Width(); ++x) {
      // The fourth channel is not part of any file format.
      if ((a.GetPixel(y, x) >> 16) != (b.GetPixel(y, x) >> 16)) return false;
    }
  }
  return true;
}

inline uint32_t Item32(const qor_Image& image, uint8_t tag) {
  uint32_t size = 0;
  const void* data = image.GetInfo(tag, &size);
  uint32_t value = 0;
  if (size >= 4) std::memcpy(&value, data, 4);
  return value;
}

inline Bytes ItemBytes(const qor_Image& image, uint8_t tag) {
  if (image.FindInfo(tag) < 0) return {};
  uint32_t size = 0;
  const auto* data = static_cast<const uint8_t*>(image.GetInfo(tag, &size));
  return Bytes(data, data + size);
}

// ---- metadata fixtures

// An EXIF block: IFD0 with Make and, when not 0, Orientation, pointing to an EXIF directory with
// DateTimeOriginal and a GPS directory with GPSLatitudeRef "N". Little-endian ("II") like most
// phones, or big-endian ("MM") like many cameras.
inline Bytes MakeExif(uint16_t orientation, const std::string& make = "Pixbrook Camera",
                      const std::string& dateTimeOriginal = "2021:05:06 07:08:09",
                      bool bigEndian = false) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint16_t v) {
    uint8_t high = static_cast<uint8_t>(v >> 8), low = static_cast<uint8_t>(v);
    b.push_back(bigEndian ? high : low);
    b.push_back(bigEndian ? low : high);
  };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
  };
  // A value of at most 4 bytes sits left-aligned in the entry's value field.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count);
    if (type == 3) {
      u16(static_cast<uint16_t>(value)), u16(0);
    } else if (type == 2 && count <= 4) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    } else {
      u32(value);
    }
  };
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  u16(42);
  u32(8);
  // Offsets count from the TIFF header, 6 bytes into the block.
  uint16_t ifd0Count = orientation != 0 ? 4 : 3;
  uint32_t ifd0End = 8 + 2 + 12 * ifd0Count + 4;
  uint32_t makeAt = ifd0End;
  uint32_t exifAt = makeAt + static_cast<uint32_t>(make.size() + 1 + ((make.size() + 1) & 1));
  uint32_t dateAt = exifAt + 2 + 12 + 4;
  uint32_t gpsAt = dateAt + static_cast<uint32_t>(dateTimeOriginal.size() + 1 +
                                                  ((dateTimeOriginal.size() + 1) & 1));
  u16(ifd0Count);
  entry(271, 2, static_cast<uint32_t>(make.size() + 1), makeAt);
  if (orientation != 0) entry(274, 3, 1, orientation);
  entry(34665, 4, 1, exifAt);
  entry(34853, 4, 1, gpsAt);
  u32(0);
  b.insert(b.end(), make.begin(), make.end());
  b.push_back(0);
  if (b.size() % 2 != 0) b.push_back(0);
  u16(1);
  entry(36867, 2, static_cast<uint32_t>(dateTimeOriginal.size() + 1), dateAt);
  u32(0);
  b.insert(b.end(), dateTimeOriginal.begin(), dateTimeOriginal.end());
  b.push_back(0);
  if (b.size() % 2 != 0) b.push_back(0);
  u16(1);
  entry(1, 2, 2, 'N');  // GPSLatitudeRef, inline
  u32(0);
  return b;
}

// An ICC profile of the given colour space ("RGB ", "GRAY", "CMYK"): a valid header and one
// private tag of filler data. Profiles this small are rare; libpng mistakes header-only ones for
// truncated, so this one has the size of a small real profile.
inline Bytes MakeIccProfile(const char* colourSpace, uint8_t marker = 0x5A) {
  constexpr uint32_t kTagData = 1000, kSize = 128 + 4 + 12 + kTagData;
  Bytes p(kSize, 0);
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(0, kSize);
  be32(8, 0x02100000);  // version 2.1
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], colourSpace, 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  be32(68, 0x0000F6D6);  // D50 illuminant
  be32(72, 0x00010000);
  be32(76, 0x0000D32D);
  be32(128, 1);
  std::memcpy(&p[132], "pxbt", 4);
  be32(136, 144);
  be32(140, kTagData);
  for (uint32_t i = 0; i < kTagData; ++i) p[144 + i] = static_cast<uint8_t>(i * 7 + marker);
  return p;
}

// Values of an EXIF block, read with a parser of the test's own.
struct ExifFacts {
  bool valid = false;
  uint16_t orientation = 0;  // 0 when absent
  std::string make;
  std::string dateTimeOriginal;
  std::string gpsLatitudeRef;
};

inline ExifFacts ReadExif(const Bytes& block) {
  ExifFacts facts;
  if (block.size() < 14 || std::memcmp(block.data(), "Exif\0\0", 6) != 0) return facts;
  const uint8_t* t = block.data() + 6;
  size_t n = block.size() - 6;
  bool big = t[0] == 'M';
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > n) return 0;
    return big ? (t[at] << 8) | t[at + 1] : t[at] | (t[at + 1] << 8);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    if (at + 4 > n) return 0;
    return big ? (uint32_t{t[at]} << 24) | (t[at + 1] << 16) | (t[at + 2] << 8) | t[at + 3]
               : t[at] | (t[at + 1] << 8) | (t[at + 2] << 16) | (uint32_t{t[at + 3]} << 24);
  };
  auto text = [&](size_t entry) {
    uint32_t count = u32(entry + 4);
    size_t at = count <= 4 ? entry + 8 : u32(entry + 8);
    if (at + count > n || count == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(t + at), count - 1);
  };
  std::function<void(uint32_t, int)> walk = [&](uint32_t ifd, int depth) {
    if (depth > 2 || ifd + 2 > n) return;
    uint32_t count = u16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
      size_t e = ifd + 2 + 12 * i;
      uint32_t tag = u16(e);
      if (depth == 0 && tag == 274) facts.orientation = static_cast<uint16_t>(u16(e + 8));
      if (depth == 0 && tag == 271) facts.make = text(e);
      if (tag == 36867) facts.dateTimeOriginal = text(e);
      if (depth == 1 && tag == 1) facts.gpsLatitudeRef = text(e);
      if (tag == 34665 || tag == 34853) walk(u32(e + 8), depth + 1);
    }
  };
  facts.valid = u16(2) == 42;
  walk(u32(4), 0);
  return facts;
}

}  // namespace codec_test
