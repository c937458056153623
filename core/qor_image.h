// The image handed between the host and the plugin libraries: rows of 64-bit pixels, a key
// pixel, tagged information items and a group of frames.
#pragma once

#include "core/qor_arrays.h"
#include "core/qor_base.h"

namespace ns_qorlib {

// Information tags used across the system.
enum qor_InfoTag : uint8_t {
  qor_InfoFramePosition = 6,  // two 16-bit values: top, then left offset within the GIF screen
  qor_InfoWrittenPath = 16,   // text: the file a Save function wrote
  qor_InfoMimeType = 17,      // text: its MIME type, "image/none" when it is not to be uploaded
  qor_InfoOrientation = 25,   // 32-bit EXIF orientation 1-8; 9 after an explicit rotation
};

// One tagged block of bytes; texts include their NUL in size.
class QOR_API qor_AdditionalImageInformation : public qor_AggregationBase {
 public:
  qor_AdditionalImageInformation() = default;
  // Copies size bytes of data; on allocation failure the item holds no data and size 0.
  qor_AdditionalImageInformation(uint8_t type, const void* data, uint32_t size);
  qor_AdditionalImageInformation(const qor_AdditionalImageInformation&) = delete;
  qor_AdditionalImageInformation& operator=(const qor_AdditionalImageInformation&) = delete;
  ~qor_AdditionalImageInformation() override;

  const char* ClassName() const override;
  qor_AdditionalImageInformation* Clone() const override;

  // Replaces tag and bytes; false (item unchanged) when memory runs out.
  bool Assign(uint8_t type, const void* data, uint32_t size);

  uint32_t size = 0;
  uint8_t type = 0;
  uint8_t* data = nullptr;
};

class qor_Image;

class QOR_API qor_ImageGroup : public qor_Base {
 public:
  qor_ImageGroup();
  ~qor_ImageGroup() override;
  const char* ClassName() const override;

  // Does not own its images by itself: the image that owns the group destroys them.
  qor_ElementaryArray<qor_Image*>* images;
};

// Channels of a 64-bit pixel: red in bits 48-63, green 32-47, blue 16-31, fourth 0-15.
inline constexpr uint16_t qor_PixelRed(uint64_t p) { return static_cast<uint16_t>(p >> 48); }
inline constexpr uint16_t qor_PixelGreen(uint64_t p) { return static_cast<uint16_t>(p >> 32); }
inline constexpr uint16_t qor_PixelBlue(uint64_t p) { return static_cast<uint16_t>(p >> 16); }
inline constexpr uint16_t qor_PixelFourth(uint64_t p) { return static_cast<uint16_t>(p); }
inline constexpr uint64_t qor_MakePixel(uint16_t red, uint16_t green, uint16_t blue,
                                        uint16_t fourth = 0) {
  return (uint64_t{red} << 48) | (uint64_t{green} << 32) | (uint64_t{blue} << 16) | fourth;
}
// An 8-bit value v is stored as v * 256, so 255 becomes 0xFF00.
inline constexpr uint64_t qor_MakePixel8(uint8_t red, uint8_t green, uint8_t blue,
                                         uint8_t fourth = 0) {
  return qor_MakePixel(static_cast<uint16_t>(red << 8), static_cast<uint16_t>(green << 8),
                       static_cast<uint16_t>(blue << 8), static_cast<uint16_t>(fourth << 8));
}

class QOR_API qor_Image : public qor_AggregationBase {
 public:
  // Images larger than this many pixels are refused by SetSize.
  static constexpr uint64_t kDefaultPixelLimit = uint64_t{256} << 20;  // 256 megapixels
  static void SetPixelLimit(uint64_t pixels);
  static uint64_t PixelLimit();

  explicit qor_Image(int32_t bytesPerPixel);
  qor_Image(const qor_Image&) = delete;
  qor_Image& operator=(const qor_Image&) = delete;
  ~qor_Image() override;

  const char* ClassName() const override;
  // A full copy (pixels, key pixel, frames, information), or null when memory runs out.
  qor_Image* Clone() const override = 0;
  // Appends a copy of this image (pixels, key pixel and information, without its own frames).
  virtual void AddFrame();
  // Takes a frame out of the group without destroying it; the caller owns it. Null when the
  // index is out of range.
  virtual qor_Image* RemoveFrame(int32_t index);

  uint32_t Height() const { return height_; }
  uint32_t Width() const { return width_; }
  int32_t BytesPerPixel() const { return bytesPerPixel_; }
  uint8_t* Pixels() { return pixels_; }
  const uint8_t* Pixels() const { return pixels_; }
  uint8_t* KeyPixel() { return keyPixel_; }

  // Pixel access for the 8-byte pixels of every image of the system. No bounds checks.
  uint64_t GetPixel(uint32_t row, uint32_t column) const { return Row(row)[column]; }
  void SetPixel(uint32_t row, uint32_t column, uint64_t pixel) { Row(row)[column] = pixel; }
  uint64_t* Row(uint32_t row) {
    return reinterpret_cast<uint64_t*>(pixels_) + uint64_t{row} * width_;
  }
  const uint64_t* Row(uint32_t row) const {
    return reinterpret_cast<const uint64_t*>(pixels_) + uint64_t{row} * width_;
  }
  const uint8_t* KeyPixel() const { return keyPixel_; }

  // Reallocates the pixels (left unwritten) for rows x columns. False, with the image unchanged,
  // when the size exceeds the pixel limit or memory runs out. A zero size frees the pixels.
  bool SetSize(uint32_t rows, uint32_t columns);

  uint32_t FrameCount() const;
  qor_Image* Frame(int32_t index) const;

  uint32_t InfoCount() const;
  const qor_AdditionalImageInformation* InfoAt(int32_t index) const;
  // Index of the first item with the tag, or -1.
  int32_t FindInfo(uint8_t tag) const;
  // Data of the first item with the tag; an empty text and size 0 when there is none.
  const void* GetInfo(uint8_t tag, uint32_t* size) const;
  const char* GetInfoText(uint8_t tag) const;
  // index -2: the first item with the tag or a new one; -1: always a new one; otherwise that item.
  // Returns the item's index, or -1 when nothing could be stored.
  int32_t SetInfo(uint8_t tag, const void* data, uint32_t size, int32_t index = -2);
  int32_t SetInfoText(uint8_t tag, const char* text);
  // Appends a copy of every item of other, after the existing ones.
  void CopyInfoFrom(const qor_Image& other);
  bool RemoveInfo(int32_t index);

 protected:
  // The parts of a copy shared by Clone and AddFrame; false when memory ran out.
  bool CopyContentFrom(const qor_Image& source, bool withFrames);

  uint32_t height_ = 0;
  uint32_t width_ = 0;
  int32_t bytesPerPixel_;
  uint8_t* pixels_ = nullptr;
  uint8_t* keyPixel_ = nullptr;
  qor_BasicObjectArray<qor_AdditionalImageInformation>* information_;
  qor_ImageGroup* group_;
};

class QOR_API qor_Image64bitRGB : public qor_Image {
 public:
  qor_Image64bitRGB();
  const char* ClassName() const override;
  qor_Image64bitRGB* Clone() const override;

  uint64_t KeyPixelValue() const;
  void SetKeyPixelValue(uint64_t pixel);
};

}  // namespace ns_qorlib
