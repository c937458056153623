// pxb-heifencode: encodes one picture as AVIF or HEIC for the HEIF plugin. The request comes in
// on standard input, the answer goes out on standard output (heif_encode_protocol.h). It runs as
// a program of its own because an encoder that meets input it cannot handle may abort the whole
// process, and that must fail one picture, not end the run.
//
//   pxb-heifencode <pixel limit>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/heiffx/heif_encode_protocol.h"
#include "plugins/codecs/heiffx/heif_encoder.h"

namespace {

using namespace heiffx;

bool ReadExactly(int fd, void* bytes, size_t size) {
  auto* at = static_cast<uint8_t*>(bytes);
  while (size > 0) {
    ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* bytes, size_t size) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Answer(int32_t result, const std::vector<uint8_t>& payload) {
  HeifEncodeAnswer answer;
  answer.result = result;
  answer.size = payload.size();
  return WriteAll(STDOUT_FILENO, &answer, sizeof answer) &&
         WriteAll(STDOUT_FILENO, payload.data(), payload.size());
}

bool Fail(int32_t result, const std::string& reason) {
  return Answer(result, std::vector<uint8_t>(reason.begin(), reason.end()));
}

// Metadata blocks far beyond any camera's; a larger claim is a broken request.
constexpr uint32_t kMaxBlock = 64u << 20;

bool Run() {
  using namespace pxb::codecs;
  HeifEncodeRequest request;
  if (!ReadExactly(STDIN_FILENO, &request, sizeof request) || request.magic != kRequestMagic ||
      request.exifSize > kMaxBlock || request.iccSize > kMaxBlock) {
    return Fail(kCannotWrite, "the encoder got an unreadable request");
  }
  if (!FitsPixelLimit(request.width, request.height)) {
    return Fail(kTooLarge, "the picture exceeds the pixel limit");
  }
  ns_qorlib::qor_Image64bitRGB image;
  size_t rowSamples = 0;
  if (!MultiplySize(request.width, 3, &rowSamples) || !image.SetSize(request.height, request.width)) {
    return Fail(kOutOfMemory, "out of memory");
  }
  std::vector<uint16_t> row(rowSamples);
  for (uint32_t y = 0; y < request.height; ++y) {
    if (!ReadExactly(STDIN_FILENO, row.data(), row.size() * sizeof(uint16_t))) {
      return Fail(kCannotWrite, "the encoder got a short picture");
    }
    StoreRow16(row.data(), SampleLayout::kRgb, request.width, image.Row(y));
  }
  std::vector<uint8_t> exif(request.exifSize), icc(request.iccSize);
  if (!ReadExactly(STDIN_FILENO, exif.data(), exif.size()) ||
      !ReadExactly(STDIN_FILENO, icc.data(), icc.size())) {
    return Fail(kCannotWrite, "the encoder got a short request");
  }
  if (!exif.empty()) AttachExif(&image, exif.data(), exif.size());
  if (!icc.empty()) AttachIccProfile(&image, icc.data(), icc.size());
  // The orientation the plugin worked out, not whatever the EXIF block says.
  if (request.orientation != 0) {
    AttachOrientation(&image, request.orientation);
  } else {
    RemoveInfo(&image, ns_qorlib::qor_InfoOrientation);
  }

  HeifEncodeOptions options;
  options.codec = static_cast<HeifCodec>(request.codec);
  options.quality = request.quality;
  options.lossless = request.lossless != 0;
  options.speed = request.speed;
  options.fullChroma = request.fullChroma != 0;
  options.bitDepth = request.bitDepth;
  std::vector<uint8_t> file;
  std::string reason;
  int32_t result = EncodeHeif(image, options, &file, &reason);
  return result == kOk ? Answer(kOk, file) : Fail(result, reason);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long long limit = std::strtoll(argv[1], nullptr, 10);
  if (limit > 0) ns_qorlib::qor_Image::SetPixelLimit(static_cast<uint64_t>(limit));
  // _exit: the answer is out, and nothing at exit may change the exit code the plugin checks.
  _exit(Run() ? 0 : 1);
}
