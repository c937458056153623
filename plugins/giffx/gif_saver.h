// Encoding of images into GIF files: one file per image, or the images of a whole run collected
// as the frames of one animated file.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/common/outputfile.h"

namespace ns_qorgif {

// Result codes of "Save - Save GIF".
enum SaveResult : int32_t {
  kSaveOk = 0,
  kSaveCannotOpen = 1,  // the output file cannot be created
  kSaveNotWritten = 2,  // the file was not written completely (image, memory, quantizer or write)
};

// Fixed: no option key changes them.
struct GIFSaveOptions {
  int32_t colourBits = 8;  // a map of 1 << 8 entries; also the screen's colour resolution
  uint8_t interlace = 0;   // files are never written interlaced
};

// One GIF file being written. The frames are collected first and encoded together by Write,
// with one colour map for all of them. Every failing step leaves its reason in Error().
class GIFSaver {
 public:
  GIFSaver() = default;
  GIFSaver(const GIFSaver&) = delete;
  GIFSaver& operator=(const GIFSaver&) = delete;

  // Null for an image a GIF can hold (8-byte pixels, 1 to 65535 rows and columns), else why not.
  static const char* Refusal(const ns_qorlib::qor_Image& image);
  static bool CanSave(const ns_qorlib::qor_Image& image) { return Refusal(image) == nullptr; }

  // Creates the output for `fileName` (under a temporary name until Write succeeds) and takes
  // the background colour index from the image's key pixel.
  int32_t Open(const std::string& fileName, const ns_qorlib::qor_Image& image);

  // Keeps a copy of the image's own pixels (not its frames) as the next frame.
  bool AppendFrame(const ns_qorlib::qor_Image& image);

  // Encodes every frame into the opened file and puts it in place of the target. On failure the
  // target is left as it was and no temporary file stays behind.
  int32_t Write();

  const std::string& FileName() const { return fileName_; }
  size_t FrameCount() const { return frames_.size(); }
  // Why the last failing step failed, in a user's words.
  const std::string& Error() const { return error_; }

 private:
  // The red, green and blue planes of a frame, one after the other, each width x height bytes.
  struct Frame {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> planes;
  };

  // Writes screen descriptor, frames and trailer through GIFLIB into the output stream.
  bool Encode(uint32_t screenWidth, uint32_t screenHeight, const std::vector<uint8_t>& indices,
              const ColorMapObject& map);
  int32_t Failed(int32_t code, std::string reason);

  GIFSaveOptions options_;
  std::string fileName_;
  pxb::plugin::ReplacingFile output_;
  int background_ = 0;
  std::vector<Frame> frames_;
  std::string error_;
};

}  // namespace ns_qorgif
