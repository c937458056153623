#include "plugins/giffx/gif_saver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace ns_qorgif {
namespace {

using ns_qorlib::qor_Image;

constexpr uint32_t kLargestDimension = 65535;  // sizes are 16-bit fields in a GIF

// GIFLIB's median-cut quantizer works on 5 bits per primary colour. Handing it only the high
// 4 bits of every component makes its cells those of a 4-bit cube (4096 cells) and each map entry
// 16 x the mean of the 4-bit coordinates of its cells, so pure white becomes (240, 240, 240).
constexpr uint8_t kQuantizerMask = 0xF0;

// Disposal method 1 (keep the frame), no user input, no transparency flag, a delay of 100
// hundredths of a second, transparent index 0xFF (without effect, the flag being clear).
constexpr GifByteType kGraphicControl[4] = {0x04, 0x64, 0x00, 0xFF};

// GIFLIB's quantizer keeps the axis it sorts by in a global variable, so saves on several threads
// take turns at it.
std::mutex quantizerLock;

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

struct EncoderCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};

// The output stream handed to GIFLIB, with the system's error of the write that failed: GIFLIB
// itself only says that some write failed.
struct Sink {
  FILE* stream;
  int error = 0;
};

int WriteOutput(GifFileType* gif, const GifByteType* bytes, int length) {
  if (length <= 0) return 0;
  auto* sink = static_cast<Sink*>(gif->UserData);
  errno = 0;
  size_t written = std::fwrite(bytes, 1, static_cast<size_t>(length), sink->stream);
  if (written != static_cast<size_t>(length) && sink->error == 0) {
    sink->error = errno != 0 ? errno : EIO;
  }
  return static_cast<int>(written);
}

std::string SystemError(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // the GNU variant returns its text
}

}  // namespace

const char* GIFSaver::Refusal(const qor_Image& image) {
  if (image.BytesPerPixel() != 8) return "the image object does not hold 64-bit pixels";
  if (image.Pixels() == nullptr || image.Width() == 0 || image.Height() == 0) {
    return "the picture is empty";
  }
  if (image.Width() > kLargestDimension || image.Height() > kLargestDimension) {
    return "too large for a GIF: at most 65535 x 65535 pixels";
  }
  return nullptr;
}

int32_t GIFSaver::Failed(int32_t code, std::string reason) {
  error_ = std::move(reason);
  return code;
}

int32_t GIFSaver::Open(const std::string& fileName, const qor_Image& image) {
  fileName_ = fileName;
  error_.clear();
  if (!output_.Open(fileName_)) return Failed(kSaveCannotOpen, output_.Error());

  uint64_t key = 0;
  if (image.KeyPixel() != nullptr && image.BytesPerPixel() == 8) {
    std::memcpy(&key, image.KeyPixel(), sizeof key);
  }
  // GIFLIB keeps the low byte of this number, so the background index written is the high byte
  // of the key pixel's red channel.
  background_ = (ns_qorlib::qor_PixelRed(key) >> 8) | ((ns_qorlib::qor_PixelGreen(key) >> 8) << 8) |
                ((ns_qorlib::qor_PixelBlue(key) >> 8) << 16);
  return kSaveOk;
}

bool GIFSaver::AppendFrame(const qor_Image& image) {
  if (const char* refusal = Refusal(image)) {
    error_ = refusal;
    return false;
  }
  try {
    Frame frame{image.Width(), image.Height(), {}};
    size_t plane = size_t{frame.width} * frame.height;
    frame.planes.resize(3 * plane);
    uint8_t* red = frame.planes.data();
    uint8_t* green = red + plane;
    uint8_t* blue = green + plane;
    for (uint32_t row = 0; row < frame.height; ++row) {
      const uint64_t* pixels = image.Row(row);
      size_t at = size_t{row} * frame.width;
      for (uint32_t column = 0; column < frame.width; ++column, ++at) {
        uint64_t pixel = pixels[column];
        red[at] = static_cast<uint8_t>(ns_qorlib::qor_PixelRed(pixel) >> 8) & kQuantizerMask;
        green[at] = static_cast<uint8_t>(ns_qorlib::qor_PixelGreen(pixel) >> 8) & kQuantizerMask;
        blue[at] = static_cast<uint8_t>(ns_qorlib::qor_PixelBlue(pixel) >> 8) & kQuantizerMask;
      }
    }
    frames_.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
    return false;
  }
  return true;
}

int32_t GIFSaver::Write() {
  if (frames_.empty()) return Failed(kSaveNotWritten, "no picture to write");
  // The frames are stacked one below the other, each at the left edge, and reduced together.
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  uint64_t stackHeight = 0;
  for (const Frame& frame : frames_) {
    screenWidth = std::max(screenWidth, frame.width);
    screenHeight = std::max(screenHeight, frame.height);
    stackHeight += frame.height;
  }
  uint64_t stackPixels = uint64_t{screenWidth} * stackHeight;
  // GIFLIB's quantizer counts the pixels in an int.
  if (stackPixels == 0 || stackPixels > INT_MAX) {
    return Failed(kSaveNotWritten, "too many pixels for one colour map");
  }
  try {
    std::vector<uint8_t> stack;
    uint8_t* planes = frames_.front().planes.data();
    if (frames_.size() > 1) {
      stack.assign(3 * stackPixels, 0);  // black where a frame is narrower than the screen
      size_t top = 0;
      for (Frame& frame : frames_) {
        size_t plane = size_t{frame.width} * frame.height;
        for (size_t colour = 0; colour < 3; ++colour) {
          for (uint32_t row = 0; row < frame.height; ++row) {
            std::memcpy(&stack[colour * stackPixels + (top + row) * screenWidth],
                        &frame.planes[colour * plane + size_t{row} * frame.width], frame.width);
          }
        }
        top += frame.height;
        std::vector<uint8_t>().swap(frame.planes);  // only its size is needed from here on
      }
      planes = stack.data();
    }
    std::vector<uint8_t> indices(stackPixels);
    std::unique_ptr<ColorMapObject, MapDeleter> map(
        GifMakeMapObject(1 << options_.colourBits, nullptr));
    if (!map) return Failed(kSaveNotWritten, "out of memory");
    int mapSize = map->ColorCount;
    // Entries the quantizer does not need stay black.
    std::unique_lock<std::mutex> quantizing(quantizerLock);
    if (GifQuantizeBuffer(screenWidth, static_cast<unsigned>(stackHeight), &mapSize, planes,
                          planes + stackPixels, planes + 2 * stackPixels, indices.data(),
                          map->Colors) == GIF_ERROR) {
      return Failed(kSaveNotWritten, "out of memory");  // its only failure
    }
    quantizing.unlock();
    std::vector<uint8_t>().swap(stack);
    if (!Encode(screenWidth, screenHeight, indices, *map)) {
      output_.Discard();
      return kSaveNotWritten;
    }
  } catch (const std::bad_alloc&) {
    output_.Discard();
    return Failed(kSaveNotWritten, "out of memory");
  }
  return output_.Commit() ? kSaveOk : Failed(kSaveNotWritten, output_.Error());
}

bool GIFSaver::Encode(uint32_t screenWidth, uint32_t screenHeight,
                      const std::vector<uint8_t>& indices, const ColorMapObject& map) {
  int error = 0;
  Sink sink{output_.Stream()};
  // Says why the encoding stopped: the system's reason for a failed write, else GIFLIB's.
  auto failed = [&](int code) {
    const char* text = GifErrorString(code);
    error_ = fileName_ + ": " +
             (sink.error != 0 ? SystemError(sink.error) : text != nullptr ? text : "GIF encoding failed");
    return false;
  };
  std::unique_ptr<GifFileType, EncoderCloser> gif(EGifOpen(&sink, &WriteOutput, &error));
  if (!gif) return failed(error);
  // Keep "GIF87a" even for files with graphic control extensions.
  EGifSetGifVersion(gif.get(), false);
  const int width = static_cast<int>(screenWidth);
  if (EGifPutScreenDesc(gif.get(), width, static_cast<int>(screenHeight), options_.colourBits,
                        background_, &map) == GIF_ERROR) {
    return failed(gif->Error);
  }
  const bool animated = frames_.size() > 1;
  size_t top = 0;
  for (const Frame& frame : frames_) {
    if (animated && EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof kGraphicControl,
                                     kGraphicControl) == GIF_ERROR) {
      return failed(gif->Error);
    }
    // Every frame is as wide as the screen and carries the shared map as its local table.
    if (EGifPutImageDesc(gif.get(), 0, 0, width, static_cast<int>(frame.height),
                         options_.interlace != 0, &map) == GIF_ERROR) {
      return failed(gif->Error);
    }
    for (uint32_t row = 0; row < frame.height; ++row) {
      auto* line = const_cast<GifPixelType*>(&indices[(top + row) * screenWidth]);
      if (EGifPutLine(gif.get(), line, width) == GIF_ERROR) return failed(gif->Error);
    }
    top += frame.height;
  }
  if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) return failed(error);
  return true;
}

}  // namespace ns_qorgif
