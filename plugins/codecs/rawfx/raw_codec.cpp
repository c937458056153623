#include "plugins/codecs/rawfx/raw_codec.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/process.h"
#include "platform/unique_fd.h"
#include "pluginhost/plugininterface.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/rawfx/raw_picture.h"

namespace rawfx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

constexpr char kDecoderName[] = "pxb-rawdecode";
// How long the decoding program may stay silent; developing a very large raw file on a slow
// machine takes well under this.
constexpr int kSilenceMilliseconds = 180000;

// The decoding program lies beside this library (or beside the program it is linked into).
const std::string& DecoderProgram() {
  static const std::string path = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DecoderProgram), &info) == 0 || info.dli_fname == nullptr) {
      return std::string(kDecoderName);
    }
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           kDecoderName;
  }();
  return path;
}

bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = poll(&entry, 1, kSilenceMilliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL: a decoder that died early must not take this process down with SIGPIPE.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, void* bytes, size_t size) {
  auto* at = static_cast<uint8_t*>(bytes);
  while (size > 0) {
    if (!WaitFor(fd, POLLIN)) return false;
    ssize_t n = recv(fd, at, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Runs the decoding program over the file's bytes. Whatever it does - crash, hang, answer
// garbage - the worst outcome here is a failed picture.
RawPicture RunDecoder(std::vector<std::string> argv, const uint8_t* data, size_t size) {
  argv.insert(argv.begin(), DecoderProgram());
  argv.push_back(std::to_string(qor_Image::PixelLimit()));
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return FailedPicture(kCannotDecode, std::string("cannot reach the raw decoder: ") +
                                            std::strerror(errno));
  }
  pxb::UniqueFd mine(fds[0]);
  pxb::UniqueFd theirs(fds[1]);
  pxb::ChildProcess decoder;
  if (!decoder.Start(argv, "", theirs.get())) {
    return FailedPicture(kCannotDecode, "the raw decoder " + DecoderProgram() + " cannot be started");
  }
  theirs.Close();

  RawPictureHeader header{};
  bool ok = SendAll(mine.get(), data, size) && shutdown(mine.get(), SHUT_WR) == 0 &&
            ReceiveAll(mine.get(), &header, sizeof header) && PlausibleHeader(header, size);
  RawPicture picture = PictureOf(header);
  if (ok) {
    try {
      picture.bytes.resize(header.byteCount);
    } catch (const std::bad_alloc&) {
      decoder.Kill();
      decoder.Wait();
      return FailedPicture(kOutOfMemory, DefaultReason(kOutOfMemory));
    }
    ok = ReceiveAll(mine.get(), picture.bytes.data(), picture.bytes.size());
  }
  if (!ok) decoder.Kill();
  int exitCode = decoder.Wait();
  if (!ok) {
    // Killed here, the decoder had stopped answering or answered nonsense; a code above 128
    // without that is its own crash.
    return FailedPicture(kCannotDecode, "the raw decoder gave no usable answer");
  }
  if (exitCode != 0) {
    std::string reason = exitCode > 128 ? "the raw decoder crashed (signal " +
                                              std::to_string(exitCode - 128) + ")"
                                        : "the raw decoder failed";
    return FailedPicture(kCannotDecode, reason);
  }
  if (picture.result != kOk) {
    std::string reason(picture.bytes.begin(), picture.bytes.end());
    return FailedPicture(picture.result, reason.empty() ? DefaultReason(picture.result) : reason);
  }
  return picture;
}

// A checked bitmap from the decoding program into the image.
int32_t StoreBitmap(const RawPicture& bitmap, qor_Image* image) {
  if (!image->SetSize(bitmap.height, bitmap.width)) {
    return pxb::plugin::Fail(image, kOutOfMemory, DefaultReason(kOutOfMemory));
  }
  const size_t rowBytes = size_t{bitmap.width} * bitmap.colors * (bitmap.bits / 8u);
  const SampleLayout layout = bitmap.colors == 1 ? SampleLayout::kGray : SampleLayout::kRgb;
  // 16-bit rows go through typed storage: the byte buffer is no array of samples.
  std::vector<uint16_t> samples(bitmap.bits == 16 ? rowBytes / 2 : 0);
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.bytes.data() + y * rowBytes;
    if (bitmap.bits == 16) {
      std::memcpy(samples.data(), row, rowBytes);
      StoreRow16(samples.data(), layout, bitmap.width, image->Row(y));
    } else {
      StoreRow8(row, layout, bitmap.width, image->Row(y));
    }
  }
  return kOk;
}

// LibRaw's flip code as an EXIF orientation: 3 is half a turn, 5 a quarter turn counter-clockwise
// and 6 a quarter turn clockwise.
uint32_t OrientationOfFlip(int flip) {
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 1;
  }
}

std::string Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

int32_t DecodeRaw(const uint8_t* data, size_t size, qor_Image* image,
                  const RawDecodeOptions& options) {
  if (data == nullptr || size == 0) return pxb::plugin::Fail(image, kCannotDecode, "the file is empty");
  RawPicture picture =
      RunDecoder({"develop", Flag(options.cameraWhiteBalance), Flag(options.autoBrightness),
                  Flag(options.halfSize), std::to_string(options.interpolation),
                  std::to_string(options.highlightMode), std::to_string(options.target.width),
                  std::to_string(options.target.height), std::to_string(options.target.flags)},
                 data, size);
  if (picture.result != kOk) return pxb::plugin::Fail(image, picture.result, picture.reason.c_str());
  if (picture.jpeg) {
    return pxb::plugin::Fail(image, kCannotDecode, "the raw decoder gave a JPEG for a development");
  }
  int32_t result = StoreBitmap(picture, image);
  if (result == kOk && picture.fullWidth != 0 && picture.fullHeight != 0) {
    pxb::plugin::MarkShrunkFrom(image, picture.fullWidth, picture.fullHeight);
  }
  return result;
}

int32_t ExtractRawThumbnail(const uint8_t* data, size_t size, qor_Image* image,
                            std::vector<uint8_t>* jpeg) {
  jpeg->clear();
  if (data == nullptr || size == 0) return pxb::plugin::Fail(image, kCannotDecode, "the file is empty");
  RawPicture picture = RunDecoder({"thumbnail"}, data, size);
  if (picture.result != kOk) return pxb::plugin::Fail(image, picture.result, picture.reason.c_str());
  int32_t result = kOk;
  if (picture.jpeg) {
    result = DecodeJpeg(picture.bytes.data(), picture.bytes.size(), image, JpegDecodeOptions{});
    if (result != kOk) return result;
    *jpeg = std::move(picture.bytes);
  } else {
    result = StoreBitmap(picture, image);
    if (result != kOk) return result;
  }
  // Embedded thumbnails are stored the way the sensor saw the scene, like the raw data.
  if (image->FindInfo(ns_qorlib::qor_InfoOrientation) < 0) {
    AttachOrientation(image, OrientationOfFlip(picture.flip));
  }
  return kOk;
}

}  // namespace rawfx
