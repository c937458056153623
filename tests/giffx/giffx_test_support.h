// Helpers of the GIF plugin tests: the plugin loaded from the application tree and called through
// its exports, GIF fixtures made with GIFLIB's encoder, and a walk over a file's blocks.
#pragma once

#include <dlfcn.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"
#include "tests/platform/temp_dir.h"

namespace giffx_test {

using ns_qorlib::qor_Image64bitRGB;
using pxb::plugin::PluginFunction;

// A result slot value no function stores, to tell "untouched" from every answer.
inline constexpr int32_t kUntouched = -7777;

// giffx.so from $PXB_APP_DIR/plugins, loaded once for the test program.
class GiffxLibrary {
 public:
  static GiffxLibrary& Get() {
    static GiffxLibrary library;
    return library;
  }

  void* Symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
  }

  // The entry point of the function with that display name, or null.
  PluginFunction Function(const std::string& displayName) const {
    auto count = reinterpret_cast<pxb::plugin::GetExportedFunctionCountFn>(
        Symbol(pxb::plugin::kExportCount));
    auto name =
        reinterpret_cast<pxb::plugin::GetExportedFunctionNameFn>(Symbol(pxb::plugin::kExportName));
    auto pointer = reinterpret_cast<pxb::plugin::GetExportedFunctionPointerFn>(
        Symbol(pxb::plugin::kExportPointer));
    if (count == nullptr || name == nullptr || pointer == nullptr) return nullptr;
    for (int32_t i = 0; i < count(); ++i) {
      char buffer[pxb::plugin::kNameBufferSize] = {};
      name(i, buffer);
      PluginFunction entry = nullptr;
      if (displayName == buffer && pointer(i, &entry) == 1) return entry;
    }
    return nullptr;
  }

  const std::string& error() const { return error_; }

 private:
  GiffxLibrary() {
    const char* appDir = std::getenv("PXB_APP_DIR");
    std::string path = std::string(appDir == nullptr ? "." : appDir) + "/plugins/giffx.so";
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
  }

  void* handle_ = nullptr;
  std::string error_;
};

// Calls a Load or Save function with the block the host builds; returns the result slot.
inline int32_t CallFileFunction(const char* displayName, const std::string& path,
                                ns_qorlib::qor_Image* image, const std::string& optionFile) {
  PluginFunction function = GiffxLibrary::Get().Function(displayName);
  if (function == nullptr) {
    ADD_FAILURE() << "no function " << displayName << " " << GiffxLibrary::Get().error();
    return kUntouched;
  }
  int32_t result = kUntouched;
  void* values[] = {&result, const_cast<char*>(path.c_str()), image,
                    const_cast<char*>(optionFile.c_str())};
  function(values, pxb::plugin::kLoadCall, 4);
  return result;
}

inline int32_t LoadGif(const std::string& path, ns_qorlib::qor_Image* image) {
  return CallFileFunction("Load - Load GIF", path, image, "/nonexistent/loadoptions.ini");
}

inline int32_t SaveGif(const std::string& path, ns_qorlib::qor_Image* image,
                       const std::string& optionFile) {
  return CallFileFunction("Save - Save GIF", path, image, optionFile);
}

// ---- images

inline uint64_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
  return ns_qorlib::qor_MakePixel8(red, green, blue);
}

inline void FillImage(qor_Image64bitRGB& image, uint32_t height, uint32_t width, uint64_t pixel) {
  ASSERT_TRUE(image.SetSize(height, width));
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) image.SetPixel(row, column, pixel);
  }
}

// Many colours, so that compressed data is long and no two neighbours repeat.
inline void FillNoise(qor_Image64bitRGB& image, uint32_t height, uint32_t width, uint32_t seed) {
  ASSERT_TRUE(image.SetSize(height, width));
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      state = state * 1664525u + 1013904223u;
      image.SetPixel(row, column, Rgb(state >> 24, state >> 16, state >> 8));
    }
  }
}

// ---- GIF fixtures built with GIFLIB's encoder

struct FixtureImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<GifColorType> localMap;  // none when empty
  // Index rows in the order they are stored: for an interlaced image, pass by pass.
  std::vector<uint8_t> storedRows;
  bool graphicControlBefore = false;
  // Fields of that graphic control extension.
  int transparent = -1;  // the transparent colour index, none when negative
  int disposal = 1;      // 1 keep, 2 restore to background, 3 restore to previous
};

struct FixtureFile {
  int screenWidth = 0;
  int screenHeight = 0;
  int background = 0;
  std::vector<GifColorType> globalMap;  // none when empty
  std::vector<FixtureImage> images;
  bool commentAfterImages = false;
};

inline int AppendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

inline std::vector<uint8_t> EncodeGif(const FixtureFile& file) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, &AppendOutput, &error);
  if (gif == nullptr) {
    ADD_FAILURE() << "EGifOpen failed " << error;
    return {};
  }
  auto makeMap = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
    if (colours.empty()) return nullptr;
    return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  };
  bool ok = true;
  ColorMapObject* global = makeMap(file.globalMap);
  ok = ok && EGifPutScreenDesc(gif, file.screenWidth, file.screenHeight, 8, file.background,
                               global) == GIF_OK;
  GifFreeMapObject(global);
  for (const FixtureImage& image : file.images) {
    if (image.graphicControlBefore) {
      const GifByteType control[4] = {
          static_cast<GifByteType>((image.disposal << 2) | (image.transparent >= 0 ? 1 : 0)), 0x0A,
          0x00, static_cast<GifByteType>(image.transparent >= 0 ? image.transparent : 0)};
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ColorMapObject* local = makeMap(image.localMap);
    ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                                image.interlaced, local) == GIF_OK;
    GifFreeMapObject(local);
    for (int row = 0; ok && row < image.height; ++row) {
      auto* line = const_cast<GifPixelType*>(&image.storedRows[size_t(row) * image.width]);
      ok = EGifPutLine(gif, line, image.width) == GIF_OK;
    }
  }
  if (file.commentAfterImages) ok = ok && EGifPutComment(gif, "fixture comment") == GIF_OK;
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  EXPECT_TRUE(ok) << "fixture encoding failed";
  return bytes;
}

inline std::vector<GifColorType> Palette(std::initializer_list<GifColorType> colours) {
  return colours;
}

// ---- the block layout of a GIF file

struct ImageLayout {
  size_t descriptor;  // offset of the ',' introducer
  size_t codeSize;    // offset of the LZW minimum code size byte
  size_t dataEnd;     // offset just after the data's terminator block
};

inline size_t SkipSubBlocks(const std::vector<uint8_t>& bytes, size_t at) {
  while (at < bytes.size() && bytes[at] != 0) at += 1 + bytes[at];
  return at + 1;
}

// Offsets of every image of a well-formed file.
inline std::vector<ImageLayout> ImagesOf(const std::vector<uint8_t>& bytes) {
  std::vector<ImageLayout> images;
  size_t at = 13;
  if (bytes.size() > 10 && (bytes[10] & 0x80) != 0) at += 3u << ((bytes[10] & 7) + 1);
  while (at < bytes.size() && bytes[at] != ';') {
    if (bytes[at] == '!') {
      at = SkipSubBlocks(bytes, at + 2);
    } else if (bytes[at] == ',') {
      ImageLayout image{at, at + 10, 0};
      uint8_t flags = bytes[at + 9];
      if ((flags & 0x80) != 0) image.codeSize += 3u << ((flags & 7) + 1);
      image.dataEnd = SkipSubBlocks(bytes, image.codeSize + 1);
      images.push_back(image);
      at = image.dataEnd;
    } else {
      break;
    }
  }
  return images;
}

// The texts a call leaves beside its result; empty when there is none.
inline std::string FailureReason(const ns_qorlib::qor_Image& image) {
  return image.GetInfoText(pxb::plugin::kInfoFailureReason);
}
inline std::string DamageReason(const ns_qorlib::qor_Image& image) {
  return image.GetInfoText(pxb::plugin::kInfoDamaged);
}

// Puts the host's output mode on an image, as the host does before every Save call.
inline void SetHostOutputMode(ns_qorlib::qor_Image& image, int32_t mode) {
  image.SetInfo(pxb::plugin::kInfoOutputMode, &mode, sizeof mode);
}

inline std::string ToBytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> FromBytes(const std::string& bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace giffx_test
