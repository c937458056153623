#include "plugins/giffx/gif_reader.h"

#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "pluginhost/plugininterface.h"

namespace ns_qorgif {
namespace {

using ns_qorlib::qor_Image;

// Every LZW code takes at least one bit and stands for at most 4096 pixels, so an image that
// claims more pixels than this per byte of its data cannot be carried by the file.
constexpr uint64_t kMostPixelsPerDataByte = 8 * 4096;

// What shows where nothing has been drawn: pictures are flattened onto white.
constexpr uint64_t kWhite = ns_qorlib::qor_MakePixel8(255, 255, 255);

// Disposal methods of the graphic control extension that change the screen after a frame.
constexpr int kDisposeToBackground = 2;
constexpr int kDisposeToPrevious = 3;

std::string SystemError(int error) {
  char buffer[256];
  // The GNU strerror_r, which returns its text rather than filling the buffer every time.
  return strerror_r(error, buffer, sizeof buffer);
}

std::string GiflibError(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "unknown GIF decoding error";
}

// The file held in memory, handed to GIFLIB through ReadInput.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
  // Set while an image whose last data block ends the file is decoded: the end of the file then
  // reads as the terminator block the file lacks. GIFLIB looks for that block after the last
  // row, and would otherwise fail a row it has decoded completely.
  bool endIsTerminator = false;

  size_t Remaining() const { return size - position; }
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(length), input->Remaining());
  if (n == 0 && input->endIsTerminator) {
    input->endIsTerminator = false;
    buffer[0] = 0;
    return 1;
  }
  if (n == 0) return 0;  // an empty file has no data block at all
  std::memcpy(buffer, input->data + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

struct DecoderCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Decoder = std::unique_ptr<GifFileType, DecoderCloser>;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The graphic control extension that applies to the next image.
struct Control {
  int transparent = -1;  // colour index drawn as transparent, or -1
  int disposal = 0;
};

// One decoded image, kept as colour indices until its target object is known.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t top = 0;
  uint16_t left = 0;
  Control control;
  std::vector<uint8_t> indices;
  // A pixel for every possible index: indices beyond the colour map take its last entry.
  std::array<uint64_t, 256> palette{};
};

// The end of the data sub-blocks that start at `position`: just after their empty terminator
// block, or the end of the input when the file stops first. `whole` tells whether the last block
// present is complete.
size_t EndOfSubBlocks(const Input& input, size_t position, bool* terminated, bool* whole = nullptr) {
  bool complete = true;
  while (position < input.size) {
    size_t length = input.data[position];
    if (length == 0) {
      *terminated = true;
      if (whole != nullptr) *whole = true;
      return position + 1;
    }
    complete = length <= input.size - position - 1;
    position += 1 + std::min(length, input.size - position - 1);
  }
  *terminated = false;
  if (whole != nullptr) *whole = complete;
  return input.size;
}

// Reads the rows GIFLIB delivers, in display order, and returns how many arrived whole. The first
// row that fails ends the image; the rows before it, and what the failing row received, are kept.
uint32_t ReadRows(GifFileType* gif, bool interlaced, DecodedImage& image) {
  uint32_t rowsRead = 0;
  auto readRow = [&](uint32_t row) {
    if (DGifGetLine(gif, &image.indices[size_t{row} * image.width],
                    static_cast<int>(image.width)) != GIF_OK) {
      return false;
    }
    ++rowsRead;
    return true;
  };
  if (!interlaced) {
    for (uint32_t row = 0; row < image.height; ++row) {
      if (!readRow(row)) return rowsRead;
    }
    return rowsRead;
  }
  static constexpr struct {
    uint32_t offset;
    uint32_t step;
  } kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : kPasses) {
    for (uint32_t row = pass.offset; row < image.height; row += pass.step) {
      if (!readRow(row)) return rowsRead;
    }
  }
  return rowsRead;
}

// What a viewer has on screen while the frames play, over the rectangle that holds all of them.
// Transparent pixels of a frame take the colour under them; the disposal method of each frame
// decides what the next one finds.
class Screen {
 public:
  // False (and no screen) when the rectangle is larger than the pixels of the frames themselves,
  // so that frames spread far apart cannot make it huge, or when memory runs out.
  bool Allocate(const std::vector<DecodedImage>& images, uint64_t framePixels) {
    uint32_t right = 0;
    uint32_t bottom = 0;
    left_ = UINT32_MAX;
    top_ = UINT32_MAX;
    for (const DecodedImage& image : images) {
      left_ = std::min<uint32_t>(left_, image.left);
      top_ = std::min<uint32_t>(top_, image.top);
      right = std::max(right, image.left + image.width);
      bottom = std::max(bottom, image.top + image.height);
    }
    width_ = right - left_;
    const uint64_t pixels = uint64_t{width_} * (bottom - top_);
    if (pixels > framePixels) return false;
    try {
      pixels_.assign(pixels, kWhite);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  uint64_t& At(const DecodedImage& image, uint32_t row, uint32_t column) {
    return pixels_[size_t{image.top + row - top_} * width_ + (image.left + column - left_)];
  }

  // The frame's area as it is now, for a frame that restores it afterwards.
  std::vector<uint64_t> Save(const DecodedImage& image) {
    std::vector<uint64_t> saved(size_t{image.width} * image.height);
    for (uint32_t row = 0; row < image.height; ++row) {
      std::copy_n(&At(image, row, 0), image.width, &saved[size_t{row} * image.width]);
    }
    return saved;
  }

  void Restore(const DecodedImage& image, const std::vector<uint64_t>& saved) {
    for (uint32_t row = 0; row < image.height; ++row) {
      std::copy_n(&saved[size_t{row} * image.width], image.width, &At(image, row, 0));
    }
  }

  void Clear(const DecodedImage& image) {
    for (uint32_t row = 0; row < image.height; ++row) std::fill_n(&At(image, row, 0), image.width, kWhite);
  }

 private:
  uint32_t left_ = 0;
  uint32_t top_ = 0;
  uint32_t width_ = 0;
  std::vector<uint64_t> pixels_;
};

bool SetPosition(qor_Image* target, const DecodedImage& decoded) {
  // Top, then left, each as a 16-bit little-endian value.
  const uint8_t position[4] = {
      static_cast<uint8_t>(decoded.top), static_cast<uint8_t>(decoded.top >> 8),
      static_cast<uint8_t>(decoded.left), static_cast<uint8_t>(decoded.left >> 8)};
  return target->SetInfo(ns_qorlib::qor_InfoFramePosition, position, sizeof position) >= 0;
}

// Turns the indices into pixels; transparent ones show the screen (white without one), and the
// frame is then drawn onto the screen and disposed of as it asks.
bool Fill(qor_Image* target, const DecodedImage& decoded, Screen* screen) {
  if (!target->SetSize(decoded.height, decoded.width)) return false;
  std::vector<uint64_t> before;
  if (screen != nullptr && decoded.control.disposal == kDisposeToPrevious) {
    before = screen->Save(decoded);
  }
  const int transparent = decoded.control.transparent;
  for (uint32_t row = 0; row < decoded.height; ++row) {
    const uint8_t* indices = &decoded.indices[size_t{row} * decoded.width];
    uint64_t* pixels = target->Row(row);
    for (uint32_t column = 0; column < decoded.width; ++column) {
      if (indices[column] != transparent) {
        pixels[column] = decoded.palette[indices[column]];
        if (screen != nullptr) screen->At(decoded, row, column) = pixels[column];
      } else {
        pixels[column] = screen != nullptr ? screen->At(decoded, row, column) : kWhite;
      }
    }
  }
  if (screen != nullptr && decoded.control.disposal == kDisposeToBackground) {
    // Viewers clear to transparent rather than to the background colour: white here.
    screen->Clear(decoded);
  } else if (screen != nullptr && decoded.control.disposal == kDisposeToPrevious) {
    screen->Restore(decoded, before);
  }
  return SetPosition(target, decoded);
}

// Walks the records of one file, then fills the object and its frames.
class Loader {
 public:
  Loader(GifFileType* gif, Input& input, qor_Image* image)
      : gif_(gif), input_(input), image_(image), firstFrame_(image->FrameCount()) {}

  // Returns the result code; Reason() says why for a failure, Damage() what was lost on success.
  int32_t Load() {
    int32_t stop = ReadRecords();
    if (stop == kLoadImageRefused) {
      reason_ = refusal_;
      Finish();  // what was read replaces the caller's pixels all the same
      return stop;
    }
    if (decoded_.empty()) {
      Finish();
      reason_ = problem_.empty() ? "no image in the file" : problem_;
      return problem_.empty() ? kLoadNoImage : problemCode_;
    }
    if (int32_t finished = Finish(); finished != kLoadOk) {
      reason_ = refusal_;
      return finished;
    }
    damage_ = problem_;
    return kLoadOk;
  }

  const std::string& Reason() const { return reason_; }
  const std::string& Damage() const { return damage_; }

 private:
  // Reads until the trailer or a record that cannot be read, which is noted as a problem (Load
  // then keeps the images before it, or fails when there are none). A refusal is returned as
  // kLoadImageRefused.
  int32_t ReadRecords() {
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) {
        // A file that stops where a record should begin lacks only its trailer.
        if (input_.Remaining() == 0 && !decoded_.empty()) return kLoadOk;
        Problem(kLoadRecordFailed,
                input_.Remaining() == 0 ? "truncated: no image" : GiflibError(gif_->Error));
        return kLoadOk;
      }
      switch (record) {
        case IMAGE_DESC_RECORD_TYPE:
          if (!ReadImage()) return kLoadImageRefused;
          break;
        case EXTENSION_RECORD_TYPE:
          if (!ReadExtension()) return kLoadOk;
          break;
        case TERMINATE_RECORD_TYPE:
          return kLoadOk;
        default:
          break;
      }
    }
  }

  // The first problem decides the reason (and the code when no image is kept).
  void Problem(int32_t code, std::string reason) {
    if (!problem_.empty()) return;
    problemCode_ = code;
    problem_ = std::move(reason);
  }

  static std::string Truncated(const char* what) { return std::string("truncated: ") + what; }

  // False on a refusal that fails the whole file; a damaged image is skipped or kept as it is.
  bool ReadImage() {
    ++imagesSeen_;
    const Control control = std::exchange(control_, Control{});
    if (DGifGetImageDesc(gif_) == GIF_ERROR) {
      if (input_.Remaining() == 0) {
        Problem(kLoadRecordFailed, Truncated("image descriptor cut short"));
      } else {
        // GIFLIB reports a code size beyond 8 bits as a failed read: no row can be decoded.
        if (gif_->Error == D_GIF_ERR_READ_FAILED) {
          Problem(kLoadNoImage, "invalid LZW code size");
        } else {
          Problem(kLoadRecordFailed, GiflibError(gif_->Error));
        }
      }
      // Skip the record: its data blocks, when the descriptor itself was complete.
      bool terminated = false;
      input_.position = EndOfSubBlocks(input_, input_.position, &terminated);
      return true;
    }
    const GifImageDesc& descriptor = gif_->Image;
    // GIFLIB has read the LZW code size; the data sub-blocks follow.
    const size_t dataStart = input_.position;
    bool terminated = false;
    bool wholeBlocks = false;
    const size_t dataEnd = EndOfSubBlocks(input_, dataStart, &terminated, &wholeBlocks);
    // Go on after the image's data, however much of it the decoder takes.
    struct SkipData {
      Input& input;
      size_t end;
      ~SkipData() {
        input.position = end;
        input.endIsTerminator = false;
      }
    } skip{input_, dataEnd};

    DecodedImage decoded;
    decoded.width = static_cast<uint32_t>(std::max(descriptor.Width, 0));
    decoded.height = static_cast<uint32_t>(std::max(descriptor.Height, 0));
    decoded.top = static_cast<uint16_t>(descriptor.Top);
    decoded.left = static_cast<uint16_t>(descriptor.Left);
    decoded.control = control;
    const uint64_t pixels = uint64_t{decoded.width} * decoded.height;
    // An image without pixels shows nothing; it is passed over.
    if (pixels == 0) return true;

    const ColorMapObject* map =
        descriptor.ColorMap != nullptr ? descriptor.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
      Problem(kLoadNoColourMap, "no colour map");
      return true;
    }
    // All images of a file are held at once, so together they stay within the pixel limit.
    if (pixels > qor_Image::PixelLimit() - std::min(loadedPixels_, qor_Image::PixelLimit())) {
      refusal_ = "over the pixel limit";
      return false;
    }
    if ((pixels + kMostPixelsPerDataByte - 1) / kMostPixelsPerDataByte > dataEnd - dataStart) {
      if (terminated) {
        Problem(kLoadImageRefused, "more pixels than the image data can carry");
      } else {
        Problem(kLoadNoImage, decoded_.empty() ? Truncated("no image data")
                                               : Truncated("image ") + std::to_string(imagesSeen_) +
                                                     " cut short");
      }
      return true;
    }
    int colours = std::min(map->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
      const GifColorType& colour = map->Colors[std::min(i, colours - 1)];
      decoded.palette[static_cast<size_t>(i)] =
          ns_qorlib::qor_MakePixel8(colour.Red, colour.Green, colour.Blue);
    }
    try {
      // Rows the data does not reach show the screen's background.
      decoded.indices.assign(pixels, static_cast<uint8_t>(gif_->SBackGroundColor));
    } catch (const std::bad_alloc&) {
      refusal_ = "out of memory";
      return false;
    }
    input_.endIsTerminator = !terminated && wholeBlocks;
    const uint32_t rows = ReadRows(gif_, descriptor.Interlace, decoded);
    if (rows < decoded.height) {
      // The data ends (file cut short) or breaks (corrupt codes) before the last row. The first
      // picture keeps the rows it has; a later frame is left out, the complete ones are kept.
      const std::string counted = std::to_string(rows) + " of " + std::to_string(decoded.height);
      const char* cause = terminated ? "corrupt image data: " : "truncated: ";
      if (decoded_.empty() && rows > 0) {
        Problem(kLoadOk, cause + counted + " rows read");
      } else if (decoded_.empty()) {
        Problem(kLoadNoImage, terminated ? "corrupt image data: no row read" : Truncated("no image data"));
        return true;
      } else {
        Problem(kLoadOk, cause + counted + " rows of image " + std::to_string(imagesSeen_) + " read");
        return true;
      }
    }
    try {
      decoded_.push_back(std::move(decoded));
    } catch (const std::bad_alloc&) {
      refusal_ = "out of memory";
      return false;
    }
    loadedPixels_ += pixels;
    return true;
  }

  // Keeps the graphic control data for the next image; comments and application data are read
  // and discarded. False when the extension cannot be read (a problem is noted).
  bool ReadExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    auto failed = [&](int32_t result) {
      Problem(result, input_.Remaining() == 0 ? Truncated("extension cut short")
                                              : GiflibError(gif_->Error));
      return false;
    };
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failed(kLoadExtensionFailed);
    // The block starts with its length: flags, delay (2 bytes), transparent index.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      const uint8_t flags = block[1];
      control_.disposal = (flags >> 2) & 0x07;
      control_.transparent = (flags & 0x01) != 0 ? block[4] : -1;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failed(kLoadExtensionBlockFailed);
    }
    return true;
  }

  // Fills the object with the first image and its frames with the others; an object left without
  // any image is emptied, so that no caller takes its old pixels for a loaded picture.
  //
  // The frames are added before any pixel is filled: AddFrame copies the object's pixels, which
  // are still as small as the caller passed them.
  int32_t Finish() {
    if (decoded_.empty()) {
      image_->SetSize(0, 0);
      return kLoadOk;
    }
    auto dropFrames = [&] {
      while (image_->FrameCount() > firstFrame_) {
        delete image_->RemoveFrame(static_cast<int32_t>(image_->FrameCount() - 1));
      }
      refusal_ = "out of memory";
      return kLoadImageRefused;
    };
    for (size_t i = 1; i < decoded_.size(); ++i) {
      const uint32_t frames = image_->FrameCount();
      image_->AddFrame();
      if (image_->FrameCount() != frames + 1) return dropFrames();
    }
    // The screen is only needed when a later frame lets the earlier ones show through.
    Screen screen;
    bool layered = std::any_of(decoded_.begin() + 1, decoded_.end(),
                               [](const DecodedImage& d) { return d.control.transparent >= 0; });
    Screen* shown = layered && screen.Allocate(decoded_, loadedPixels_) ? &screen : nullptr;
    for (size_t i = 0; i < decoded_.size(); ++i) {
      qor_Image* target =
          i == 0 ? image_ : image_->Frame(static_cast<int32_t>(firstFrame_ + i - 1));
      if (!Fill(target, decoded_[i], shown)) {
        image_->SetSize(0, 0);
        return dropFrames();
      }
      std::vector<uint8_t>().swap(decoded_[i].indices);
    }
    return kLoadOk;
  }

  GifFileType* gif_;
  Input& input_;
  qor_Image* image_;
  // Frames the object already had before this load; the loaded ones follow them.
  const uint32_t firstFrame_;
  std::vector<DecodedImage> decoded_;
  uint64_t loadedPixels_ = 0;
  Control control_;
  int imagesSeen_ = 0;
  int32_t problemCode_ = kLoadOk;
  std::string problem_;
  std::string refusal_;
  std::string reason_;
  std::string damage_;
};

// A load's outcome replaces whatever an earlier load left on the object.
void ForgetOutcome(qor_Image& image) {
  for (uint8_t tag : {pxb::plugin::kInfoDamaged, pxb::plugin::kInfoFailureReason}) {
    for (int32_t at = image.FindInfo(tag); at >= 0; at = image.FindInfo(tag)) image.RemoveInfo(at);
  }
}

std::string OpenFailure(const Input& input, int error) {
  if (input.size == 0) return "empty file";
  if (input.size < 6 || std::memcmp(input.data, "GIF", 3) != 0) {
    return GiflibError(D_GIF_ERR_NOT_GIF_FILE);
  }
  if (input.Remaining() == 0) return "truncated: no complete screen descriptor";
  return GiflibError(error);
}

}  // namespace

int32_t ReadGif(const uint8_t* data, size_t size, qor_Image* image) {
  using pxb::plugin::Fail;
  if (image == nullptr) return kLoadImageRefused;
  ForgetOutcome(*image);
  if (image->BytesPerPixel() != 8) {
    return Fail(image, kLoadImageRefused, "the image object does not hold 64-bit pixels");
  }
  Input input{data, data == nullptr ? 0 : size};
  int error = 0;
  Decoder gif(DGifOpen(&input, &ReadInput, &error));
  if (!gif) return Fail(image, kLoadCannotOpen, OpenFailure(input, error).c_str());

  // The background colour index travels in the high byte of the key pixel's red channel.
  uint64_t key =
      ns_qorlib::qor_MakePixel(static_cast<uint16_t>((gif->SBackGroundColor & 0xFF) << 8), 0, 0);
  if (image->KeyPixel() != nullptr) std::memcpy(image->KeyPixel(), &key, sizeof key);

  Loader loader(gif.get(), input, image);
  int32_t result = loader.Load();
  std::string reason = loader.Reason();
  if (DGifCloseFile(gif.release(), &error) == GIF_ERROR && result == kLoadOk) {
    result = kLoadCloseFailed;
    reason = GiflibError(error);
  }
  if (result != kLoadOk) return Fail(image, result, reason.c_str());
  if (!loader.Damage().empty()) pxb::plugin::MarkDamaged(image, loader.Damage().c_str());
  return kLoadOk;
}

int32_t ReadGifFile(const char* path, qor_Image* image) {
  using pxb::plugin::Fail;
  if (image != nullptr) ForgetOutcome(*image);
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return Fail(image, kLoadCannotOpen, SystemError(errno).c_str());
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0) {
    return Fail(image, kLoadCannotOpen, SystemError(errno).c_str());
  }
  if (!S_ISREG(status.st_mode) || status.st_size < 0) {
    return Fail(image, kLoadCannotOpen,
                S_ISDIR(status.st_mode) ? SystemError(EISDIR).c_str() : "not a regular file");
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    return Fail(image, kLoadCannotOpen, "out of memory");
  }
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return Fail(image, kLoadCannotOpen,
                std::ferror(file.get()) != 0 ? SystemError(errno).c_str() : "the file shrank while read");
  }
  return ReadGif(bytes.data(), bytes.size(), image);
}

}  // namespace ns_qorgif
