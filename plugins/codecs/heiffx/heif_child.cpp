/*
 * Encodes a picture to HEIF in a separate program and returns the file it sends back.
 * EncodeHeifInChild starts the program with one end of a Unix socket pair. SendRequest writes a
 * fixed request, the rows as 16-bit RGB, then the EXIF and ICC bytes, and closes its write side.
 * The answer is a fixed header followed by answer.size bytes: the file on kOk, a message
 * otherwise. Every wait on the socket gives up after kSilenceMilliseconds, and when the exchange
 * fails the program is killed before it is waited for.
 */
#include "plugins/codecs/heiffx/heif_child.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/process.h"
#include "platform/unique_fd.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/image_limits.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/common/pixel_rows.h"
#include "plugins/codecs/heiffx/heif_encode_protocol.h"

namespace heiffx {
namespace {

using ns_qorlib::qor_Image;
using namespace pxb::codecs;

constexpr char kEncoderName[] = "pxb-heifencode";
// How long the encoding program may stay silent. AV1 at speed 0 takes minutes on a large photo;
// only a program that hangs stays silent for this long.
constexpr int kSilenceMilliseconds = 30 * 60 * 1000;
// A file bigger than this is no answer to any picture within the pixel limit.
constexpr uint64_t kMaxAnswer = uint64_t{1} << 32;

// The encoding program lies beside this library.
const std::string& EncoderProgram() {
  // Built once: dladdr on one of this library's own functions gives the library's path, whose
  // directory is kept, so dir/libx.so gives dir/pxb-heifencode; a path without a slash gives
  // ./pxb-heifencode, and no path gives the bare name.
  static const std::string path = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&EncoderProgram), &info) == 0 || info.dli_fname == nullptr) {
      return std::string(kEncoderName);
    }
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           kEncoderName;
  }();
  return path;
}

bool WaitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    // poll is retried when a signal interrupts it; a timeout or an error returns false.
    ready = poll(&entry, 1, kSilenceMilliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool SendAll(int fd, const void* bytes, size_t size) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL: an encoder that died early must not take this process down with SIGPIPE.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // MSG_DONTWAIT follows the poll: if the buffer fills again before send, EAGAIN sends the loop
    // back to wait instead of blocking past the timeout.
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
    // recv returns 0 when the encoder has closed its end, so a short answer fails.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The request and the picture, row by row.
bool SendRequest(int fd, const qor_Image& image, const HeifEncodeOptions& options) {
  const std::vector<uint8_t> exif = ExifForSaving(image);
  const std::vector<uint8_t> icc = IccProfileForSaving(image, IccColourSpace::kRgb);
  HeifEncodeRequest request;
  request.codec = static_cast<uint8_t>(options.codec);
  request.lossless = options.lossless ? 1 : 0;
  request.fullChroma = options.fullChroma ? 1 : 0;
  request.bitDepth = static_cast<uint8_t>(options.bitDepth);
  request.quality = options.quality;
  request.speed = options.speed;
  request.orientation = OrientationForSaving(image);
  request.width = image.Width();
  request.height = image.Height();
  request.exifSize = static_cast<uint32_t>(exif.size());
  request.iccSize = static_cast<uint32_t>(icc.size());
  if (!SendAll(fd, &request, sizeof request)) return false;
  // One row holds 3 samples a pixel in machine byte order: width 1000 sends 6000 bytes a row.
  std::vector<uint16_t> row(size_t{image.Width()} * 3);
  for (uint32_t y = 0; y < image.Height(); ++y) {
    LoadRowRgb16(image.Row(y), image.Width(), row.data());
    if (!SendAll(fd, row.data(), row.size() * sizeof(uint16_t))) return false;
  }
  // Closing the write side tells the encoder the request is complete, while the answer can still
  // be read.
  return SendAll(fd, exif.data(), exif.size()) && SendAll(fd, icc.data(), icc.size()) &&
         shutdown(fd, SHUT_WR) == 0;
}

}  // namespace

int32_t EncodeHeifInChild(const qor_Image& image, const HeifEncodeOptions& options,
                          std::vector<uint8_t>* file, std::string* reason) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    *reason = std::string("cannot reach the HEIF encoder: ") + std::strerror(errno);
    return kCannotWrite;
  }
  pxb::UniqueFd mine(fds[0]);
  pxb::UniqueFd theirs(fds[1]);
  pxb::ChildProcess encoder;
  if (!encoder.Start({EncoderProgram(), std::to_string(qor_Image::PixelLimit())}, "",
                     theirs.get())) {
    *reason = "the HEIF encoder " + EncoderProgram() + " cannot be started";
    return kCannotWrite;
  }
  // The parent's copy of the encoder's end is closed so that recv sees end of file once the
  // encoder exits.
  theirs.Close();

  HeifEncodeAnswer answer;
  std::vector<uint8_t> payload;
  bool ok = SendRequest(mine.get(), image, options) &&
            ReceiveAll(mine.get(), &answer, sizeof answer) && answer.size <= kMaxAnswer;
  if (ok) {
    try {
      payload.resize(static_cast<size_t>(answer.size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    ok = ok && ReceiveAll(mine.get(), payload.data(), payload.size());
  }
  // A live encoder is killed first, so that Wait cannot block on a program that never finishes.
  if (!ok) encoder.Kill();
  const int exitCode = encoder.Wait();
  // Codes above 128 are reported as a signal number, the code minus 128.
  if (exitCode > 128) {
    *reason = "the HEIF encoder crashed (signal " + std::to_string(exitCode - 128) + ")";
    return kCannotWrite;
  }
  if (!ok || exitCode != 0) {
    *reason = "the HEIF encoder gave no usable answer";
    return kCannotWrite;
  }
  // On a failed encode the payload is the encoder's message, and its result code is passed on.
  if (answer.result != kOk) {
    *reason = std::string(payload.begin(), payload.end());
    return answer.result;
  }
  *file = std::move(payload);
  return kOk;
}

}  // namespace heiffx
