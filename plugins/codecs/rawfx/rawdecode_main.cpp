// pxb-rawdecode: develops one camera raw file, or takes out its embedded thumbnail, for the raw
// plugin. The file comes in on standard input; a header and the picture's bytes go out on
// standard output. It runs as a program of its own because LibRaw can crash on damaged files.
//
//   pxb-rawdecode develop <white balance> <auto brightness> <half size> <interpolation>
//                 <highlight mode> <target width> <target height> <target flags> <pixel limit>
//   pxb-rawdecode thumbnail <pixel limit>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/rawfx/raw_develop.h"

namespace {

// Raw files of real cameras stay far below this; a bigger input is refused unread.
constexpr size_t kMaxInputBytes = size_t{1} << 31;

bool ReadAll(int fd, std::vector<uint8_t>* data) {
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (data->size() + static_cast<size_t>(n) > kMaxInputBytes) return false;
    data->insert(data->end(), buffer, buffer + n);
  }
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

long Number(const char* text) { return std::strtol(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool develop = mode == "develop" && argc == 11;
  const bool thumbnail = mode == "thumbnail" && argc == 3;
  if (!develop && !thumbnail) return 2;
  const long long limit = std::strtoll(argv[argc - 1], nullptr, 10);
  if (limit > 0) ns_qorlib::qor_Image::SetPixelLimit(static_cast<uint64_t>(limit));

  std::vector<uint8_t> data;
  rawfx::RawPicture picture;
  if (!ReadAll(STDIN_FILENO, &data)) {
    picture = rawfx::FailedPicture(pxb::codecs::kCannotOpen, "the raw file could not be passed on");
  } else if (develop) {
    rawfx::RawDecodeOptions options;
    options.cameraWhiteBalance = Number(argv[2]) != 0;
    options.autoBrightness = Number(argv[3]) != 0;
    options.halfSize = Number(argv[4]) != 0;
    options.interpolation = static_cast<int>(Number(argv[5]));
    options.highlightMode = static_cast<int>(Number(argv[6]));
    options.target.width = static_cast<uint32_t>(Number(argv[7]));
    options.target.height = static_cast<uint32_t>(Number(argv[8]));
    options.target.flags = static_cast<uint32_t>(Number(argv[9]));
    picture = rawfx::DevelopRaw(data.data(), data.size(), options);
  } else {
    picture = rawfx::ThumbnailOfRaw(data.data(), data.size());
  }
  const std::vector<uint8_t>& payload = rawfx::PayloadOf(&picture);
  const rawfx::RawPictureHeader header = rawfx::HeaderOf(picture);
  const bool sent = WriteAll(STDOUT_FILENO, &header, sizeof header) &&
                    WriteAll(STDOUT_FILENO, payload.data(), payload.size());
  // _exit: the answer is out, and nothing at exit may change the exit code the plugin checks
  // (a leak report about LibRaw's own leftovers would turn a good picture into a failed one).
  _exit(sent ? 0 : 1);
}
