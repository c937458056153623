// Written files read back by programs that are no part of Pixbrook: dwebp and ImageMagick, each
// asked for an 8-bit binary PPM on its standard output.
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "tests/codecs/codec_test_support.h"

namespace codec_test {

struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// The picture of a P6 file with maxval 255, or null when the program gave something else.
inline std::unique_ptr<qor_Image64bitRGB> ReadPpmFrom(const std::string& command) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) return nullptr;
  Bytes bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // "P6", width, height, maxval, each after white space, then one white-space byte.
  std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  std::istringstream in(head);
  std::string magic;
  uint32_t width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  if (magic != "P6" || maxval != 255 || width == 0 || height == 0) return nullptr;
  size_t at = static_cast<size_t>(in.tellg()) + 1;
  if (bytes.size() < at + size_t{width} * height * 3) return nullptr;
  return MakeImage(width, height, [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &bytes[at + (size_t{y} * width + x) * 3];
    return ns_qorlib::qor_MakePixel8(p[0], p[1], p[2]);
  });
}

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

inline std::unique_ptr<qor_Image64bitRGB> ReadWithDwebp(const std::string& path) {
  return ReadPpmFrom("dwebp -quiet " + Quoted(path) + " -ppm -o - 2>/dev/null");
}

inline std::unique_ptr<qor_Image64bitRGB> ReadWithImageMagick(const std::string& path) {
  return ReadPpmFrom("convert " + Quoted(path) + " -depth 8 ppm:- 2>/dev/null");
}

// A smooth picture: what photographs mostly are, and what lossy coders keep well.
inline uint64_t Smooth8(uint32_t x, uint32_t y) {
  return ns_qorlib::qor_MakePixel8(static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(y * 4),
                                   static_cast<uint8_t>(128 + (x + y) / 2));
}

}  // namespace codec_test
