#include "plugins/giffx/gif_reader.h"

#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ns_qorgif {
namespace {

using ns_qorlib::qor_Image;

// Every LZW code takes at least one bit and stands for at most 4096 pixels, so an image that
// claims more pixels than this per byte of its data cannot be carried by the file.
constexpr uint64_t kMostPixelsPerDataByte = 8 * 4096;

// The file held in memory, handed to GIFLIB through ReadInput.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t position = 0;

  size_t Remaining() const { return size - position; }
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  if (length <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(length), input->Remaining());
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

// One decoded image, kept as colour indices until its target object is known.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t top = 0;
  uint16_t left = 0;
  std::vector<uint8_t> indices;
  // A pixel for every possible index: indices beyond the colour map take its last entry.
  std::array<uint64_t, 256> palette{};
};

// The end of the data sub-blocks that start at `position`: just after their empty terminator
// block, or the end of the input when the file stops first.
size_t EndOfSubBlocks(const Input& input, size_t position, bool* terminated) {
  while (position < input.size) {
    size_t length = input.data[position];
    if (length == 0) {
      *terminated = true;
      return position + 1;
    }
    position += 1 + std::min(length, input.size - position - 1);
  }
  *terminated = false;
  return input.size;
}

// Reads the rows GIFLIB delivers, in display order. The first row that fails ends the image; the
// rows before it, and what the failing row received, are kept.
void ReadRows(GifFileType* gif, bool interlaced, DecodedImage& image) {
  auto readRow = [&](uint32_t row) {
    return DGifGetLine(gif, &image.indices[size_t{row} * image.width],
                       static_cast<int>(image.width)) == GIF_OK;
  };
  if (!interlaced) {
    for (uint32_t row = 0; row < image.height; ++row) {
      if (!readRow(row)) return;
    }
    return;
  }
  static constexpr struct {
    uint32_t offset;
    uint32_t step;
  } kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : kPasses) {
    for (uint32_t row = pass.offset; row < image.height; row += pass.step) {
      if (!readRow(row)) return;
    }
  }
}

bool Fill(qor_Image* target, const DecodedImage& decoded) {
  if (!target->SetSize(decoded.height, decoded.width)) return false;
  for (uint32_t row = 0; row < target->Height(); ++row) {
    const uint8_t* indices = &decoded.indices[size_t{row} * decoded.width];
    uint64_t* pixels = target->Row(row);
    for (uint32_t column = 0; column < target->Width(); ++column) {
      pixels[column] = decoded.palette[indices[column]];
    }
  }
  // Top, then left, each as a 16-bit little-endian value.
  const uint8_t position[4] = {
      static_cast<uint8_t>(decoded.top), static_cast<uint8_t>(decoded.top >> 8),
      static_cast<uint8_t>(decoded.left), static_cast<uint8_t>(decoded.left >> 8)};
  return target->SetInfo(ns_qorlib::qor_InfoFramePosition, position, sizeof position) >= 0;
}

// Walks the records of one file. The images are kept as indices and turned into pixels only at
// the end: AddFrame copies the object together with every frame it already has, so frames are
// added while the object and its frames are still as small as the caller passed them.
class Loader {
 public:
  Loader(GifFileType* gif, Input& input, qor_Image* image)
      : gif_(gif), input_(input), image_(image), firstFrame_(image->FrameCount()) {}

  int32_t ReadRecords() {
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &record) == GIF_ERROR) {
        // A file that stops where a record should begin lacks only its trailer.
        return !decoded_.empty() && input_.Remaining() == 0 ? kLoadOk : kLoadRecordFailed;
      }
      int32_t result = kLoadOk;
      switch (record) {
        case IMAGE_DESC_RECORD_TYPE: {
          bool fileEnded = false;
          result = ReadImage(&fileEnded);
          if (result == kLoadOk && fileEnded) return kLoadOk;
          break;
        }
        case EXTENSION_RECORD_TYPE:
          result = SkipExtension();
          break;
        case TERMINATE_RECORD_TYPE:
          return kLoadOk;
        default:
          break;
      }
      if (result != kLoadOk) return result;
    }
  }

  // Fills the object with the first image and its frames with the others; an object left without
  // any image is emptied, so that no caller takes its old pixels for a loaded picture.
  int32_t Finish() {
    if (decoded_.empty()) {
      image_->SetSize(0, 0);
      return kLoadOk;
    }
    for (size_t i = 0; i < decoded_.size(); ++i) {
      qor_Image* target =
          i == 0 ? image_ : image_->Frame(static_cast<int32_t>(firstFrame_ + i - 1));
      if (!Fill(target, decoded_[i])) {
        // Frames that cannot be filled are taken out again rather than left with stale pixels.
        const size_t framesKept = firstFrame_ + (i == 0 ? 0 : i - 1);
        while (image_->FrameCount() > framesKept) {
          delete image_->RemoveFrame(static_cast<int32_t>(image_->FrameCount() - 1));
        }
        return kLoadImageRefused;
      }
      std::vector<uint8_t>().swap(decoded_[i].indices);
    }
    return kLoadOk;
  }

 private:
  int32_t ReadImage(bool* fileEnded) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) {
      // Skip the record: its data blocks, when the descriptor itself was complete.
      bool terminated = false;
      input_.position = EndOfSubBlocks(input_, input_.position, &terminated);
      return kLoadOk;
    }
    const GifImageDesc& descriptor = gif_->Image;
    // GIFLIB has read the LZW code size; the data sub-blocks follow.
    size_t dataStart = input_.position;
    bool terminated = false;
    size_t dataEnd = EndOfSubBlocks(input_, dataStart, &terminated);
    *fileEnded = !terminated;

    const ColorMapObject* map =
        descriptor.ColorMap != nullptr ? descriptor.ColorMap : gif_->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return kLoadNoColourMap;

    DecodedImage decoded;
    decoded.width = static_cast<uint32_t>(std::max(descriptor.Width, 0));
    decoded.height = static_cast<uint32_t>(std::max(descriptor.Height, 0));
    decoded.top = static_cast<uint16_t>(descriptor.Top);
    decoded.left = static_cast<uint16_t>(descriptor.Left);
    uint64_t pixels = uint64_t{decoded.width} * decoded.height;
    uint64_t dataBytes = dataEnd - dataStart;
    // All images of a file are held at once, so together they stay within the pixel limit.
    if (pixels > qor_Image::PixelLimit() - std::min(loadedPixels_, qor_Image::PixelLimit()) ||
        (pixels + kMostPixelsPerDataByte - 1) / kMostPixelsPerDataByte > dataBytes) {
      return kLoadImageRefused;
    }
    loadedPixels_ += pixels;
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
      return kLoadImageRefused;
    }
    if (pixels > 0) ReadRows(gif_, descriptor.Interlace, decoded);
    // Go on after the image's data, however much of it the decoder took.
    input_.position = dataEnd;
    return Place(std::move(decoded));
  }

  int32_t Place(DecodedImage&& decoded) {
    if (!decoded_.empty()) {
      uint32_t frames = image_->FrameCount();
      image_->AddFrame();
      if (image_->FrameCount() != frames + 1) return kLoadImageRefused;
    }
    try {
      decoded_.push_back(std::move(decoded));
    } catch (const std::bad_alloc&) {
      if (!decoded_.empty()) {
        delete image_->RemoveFrame(static_cast<int32_t>(image_->FrameCount() - 1));
      }
      return kLoadImageRefused;
    }
    return kLoadOk;
  }

  // Graphic control data, comments and application data are read and discarded.
  int32_t SkipExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return kLoadExtensionFailed;
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return kLoadExtensionBlockFailed;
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
};

}  // namespace

int32_t ReadGif(const uint8_t* data, size_t size, qor_Image* image) {
  if (image == nullptr || image->BytesPerPixel() != 8) return kLoadImageRefused;
  Input input{data, data == nullptr ? 0 : size};
  int error = 0;
  Decoder gif(DGifOpen(&input, &ReadInput, &error));
  if (!gif) return kLoadCannotOpen;

  // The background colour index travels in the high byte of the key pixel's red channel.
  uint64_t key =
      ns_qorlib::qor_MakePixel(static_cast<uint16_t>((gif->SBackGroundColor & 0xFF) << 8), 0, 0);
  if (image->KeyPixel() != nullptr) std::memcpy(image->KeyPixel(), &key, sizeof key);

  Loader loader(gif.get(), input, image);
  int32_t result = loader.ReadRecords();
  int32_t finished = loader.Finish();
  if (result == kLoadOk) result = finished;
  if (DGifCloseFile(gif.release(), &error) == GIF_ERROR && result == kLoadOk) {
    result = kLoadCloseFailed;
  }
  return result;
}

int32_t ReadGifFile(const char* path, qor_Image* image) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return kLoadCannotOpen;
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    return kLoadCannotOpen;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    return kLoadCannotOpen;
  }
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return kLoadCannotOpen;
  return ReadGif(bytes.data(), bytes.size(), image);
}

}  // namespace ns_qorgif
