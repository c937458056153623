// The processing functions of the standard plugin as the conversion calls them: the built
// stdfx.so loaded by the host's library wrapper, each call made with the host's Process block and
// an option file on disk.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/stdfuncdll.h"

namespace fx_test {

using ns_qorlib::qor_Image64bitRGB;
using ns_qorlib::qor_MakePixel;

inline const StandardFunctionDLL::StdFuncDLL& Library() {
  static const StandardFunctionDLL::StdFuncDLL* library = [] {
    auto* loaded = new StandardFunctionDLL::StdFuncDLL;  // libraries stay loaded to the end
    const char* app = std::getenv("PXB_APP_DIR");
    std::string path = std::string(app != nullptr ? app : ".") + "/plugins/stdfx.so";
    if (!loaded->Load(path.c_str())) ADD_FAILURE() << "cannot load " << path;
    return loaded;
  }();
  return *library;
}

// A directory of its own per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "pxb-fx-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// An operation's option file holding one section.
class OptionFile {
 public:
  OptionFile(const std::string& section, const std::string& keys) {
    std::ofstream(path_) << "[" << section << "]\r\n" << keys;
  }
  const char* Path() const { return path_.c_str(); }

 private:
  TempDir dir_;
  std::string path_ = dir_.File("operation.pbfex");
};

// Calls a "Process - " function with the block the conversion builds; returns the result slot.
inline int32_t Process(const char* name, qor_Image64bitRGB& destination,
                       const qor_Image64bitRGB& source, const char* optionFile) {
  pxb::plugin::PluginFunction entry = Library().FindFunction(name);
  EXPECT_NE(entry, nullptr) << name;
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallProcess(entry, &destination, &source, optionFile);
  EXPECT_FALSE(outcome.threw) << name;
  return outcome.result;
}

inline int32_t Process(const char* name, qor_Image64bitRGB& destination,
                       const qor_Image64bitRGB& source, const OptionFile& options) {
  return Process(name, destination, source, options.Path());
}

// An image filled from pixel(row, column).
inline void Fill(qor_Image64bitRGB& image, uint32_t rows, uint32_t columns,
                 const std::function<uint64_t(uint32_t, uint32_t)>& pixel) {
  ASSERT_TRUE(image.SetSize(rows, columns));
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) image.SetPixel(r, c, pixel(r, c));
  }
}

// A pixel with one value in all four channels.
inline constexpr uint64_t Gray4(uint16_t v) { return qor_MakePixel(v, v, v, v); }

// The red channel of every pixel, row by row.
inline std::vector<std::vector<uint32_t>> RedChannel(const qor_Image64bitRGB& image) {
  std::vector<std::vector<uint32_t>> rows(image.Height());
  for (uint32_t r = 0; r < image.Height(); ++r) {
    for (uint32_t c = 0; c < image.Width(); ++c) {
      rows[r].push_back(ns_qorlib::qor_PixelRed(image.GetPixel(r, c)));
    }
  }
  return rows;
}

inline bool SamePixels(const qor_Image64bitRGB& a, const qor_Image64bitRGB& b) {
  if (a.Height() != b.Height() || a.Width() != b.Width()) return false;
  for (uint32_t r = 0; r < a.Height(); ++r) {
    for (uint32_t c = 0; c < a.Width(); ++c) {
      if (a.GetPixel(r, c) != b.GetPixel(r, c)) return false;
    }
  }
  return true;
}

inline int32_t OrientationItem(const qor_Image64bitRGB& image) {
  if (image.FindInfo(ns_qorlib::qor_InfoOrientation) < 0) return -1;
  uint32_t size = 0;
  const void* data = image.GetInfo(ns_qorlib::qor_InfoOrientation, &size);
  int32_t value = 0;
  if (size >= 4) std::memcpy(&value, data, 4);
  return value;
}

inline void SetOrientationItem(qor_Image64bitRGB& image, int32_t value) {
  image.SetInfo(ns_qorlib::qor_InfoOrientation, &value, 4, -2);
}

}  // namespace fx_test
