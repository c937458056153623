/*
 * Implements the image: a pixel block sized by SetSize and counted against the memory budget, a
 * zeroed key pixel, an array of tagged information items, and a group of frame images that the
 * image owns. Clone in the 64-bit subclass and AddFrame both go through CopyContentFrom, which
 * sizes the image, copies pixels, clones frames when asked and appends the information items.
 * Budget is acquired before each new pixel block and released whenever a block is dropped, so the
 * two counts stay in step.
 */
#include "core/qor_image.h"

#include "core/qor_memorybudget.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace ns_qorlib {

namespace {
std::atomic<uint64_t> pixelLimit{qor_Image::kDefaultPixelLimit};

// The size of an image's pixel block, as counted against the memory budget.
uint64_t PixelBytes(const qor_Image& image) {
  // A null block counts as zero, so releasing for an image without pixels changes nothing.
  // Otherwise, 6000 x 4000 at 8 bytes gives 192,000,000.
  return image.Pixels() == nullptr
             ? 0
             : uint64_t{image.Height()} * image.Width() * static_cast<uint64_t>(image.BytesPerPixel());
}
}  // namespace

// ---- qor_AdditionalImageInformation

qor_AdditionalImageInformation::qor_AdditionalImageInformation(uint8_t tag, const void* bytes,
                                                               uint32_t count) {
  Assign(tag, bytes, count);
}

qor_AdditionalImageInformation::~qor_AdditionalImageInformation() { qor_Free(data); }

const char* qor_AdditionalImageInformation::ClassName() const {
  return "qor_AdditionalImageInformation";
}

qor_AdditionalImageInformation* qor_AdditionalImageInformation::Clone() const {
  auto copy = std::make_unique<qor_AdditionalImageInformation>();
  if (!copy->Assign(type, data, size)) return nullptr;
  return copy.release();
}

// The new block is built before the old one is freed, so a failure leaves the item as it was. With
// count 0 the item ends with null data and size 0, whatever bytes points to.
bool qor_AdditionalImageInformation::Assign(uint8_t tag, const void* bytes, uint32_t count) {
  uint8_t* block = nullptr;
  if (count > 0) {
    if (bytes == nullptr) return false;
    block = static_cast<uint8_t*>(qor_Allocate(count));
    if (block == nullptr) return false;
    std::memcpy(block, bytes, count);
  }
  qor_Free(data);
  data = block;
  size = count;
  type = tag;
  return true;
}

// ---- qor_ImageGroup

qor_ImageGroup::qor_ImageGroup() : images(new qor_ElementaryArray<qor_Image*>()) {}
// Only the array is deleted; the owning image deletes the frames first.
qor_ImageGroup::~qor_ImageGroup() { delete images; }
const char* qor_ImageGroup::ClassName() const { return "qor_ImageGroup"; }

// ---- qor_Image

void qor_Image::SetPixelLimit(uint64_t pixels) { pixelLimit.store(pixels); }
uint64_t qor_Image::PixelLimit() { return pixelLimit.load(); }

// A non-positive bytesPerPixel falls back to 8. A key pixel that fails to allocate stays null, and
// every use of it checks for that.
qor_Image::qor_Image(int32_t bytesPerPixel)
    : bytesPerPixel_(bytesPerPixel > 0 ? bytesPerPixel : 8),
      information_(new qor_BasicObjectArray<qor_AdditionalImageInformation>()),
      group_(new qor_ImageGroup()) {
  keyPixel_ = static_cast<uint8_t*>(qor_Allocate(static_cast<size_t>(bytesPerPixel_)));
  if (keyPixel_ != nullptr) std::memset(keyPixel_, 0, static_cast<size_t>(bytesPerPixel_));
}

qor_Image::~qor_Image() {
  // The budget release comes first, because PixelBytes reads pixels_, which is freed just below.
  qor_MemoryBudget::Release(PixelBytes(*this));
  qor_Free(pixels_);
  qor_Free(keyPixel_);
  delete information_;
  // The group does not own its images, so each frame is deleted here before the group goes.
  while (group_->images->Count() > 0) {
    delete group_->images->Get(0);
    group_->images->Remove(0);
  }
  delete group_;
}

const char* qor_Image::ClassName() const { return "qor_Image"; }

bool qor_Image::SetSize(uint32_t rows, uint32_t columns) {
  uint64_t pixels = uint64_t{rows} * columns;  // cannot overflow: both factors are 32-bit
  if (pixels == 0) {
    qor_MemoryBudget::Release(PixelBytes(*this));
    qor_Free(pixels_);
    pixels_ = nullptr;
    height_ = width_ = 0;
    return true;
  }
  if (pixels > PixelLimit()) return false;
  uint64_t bytes = pixels * static_cast<uint64_t>(bytesPerPixel_);
  // Dividing back catches a wrapped product. The SIZE_MAX test rejects sizes that fit 64 bits but
  // not size_t, which only matters where size_t is 32-bit.
  if (bytes / static_cast<uint64_t>(bytesPerPixel_) != pixels || bytes > SIZE_MAX) return false;
  // Only the byte count must match, so a 4000 x 6000 picture reuses the block of a 6000 x 4000
  // one. This path takes no budget and does not use up the load's first, possibly waiting,
  // Acquire.
  if (pixels_ != nullptr && bytes == PixelBytes(*this)) {
    // The block in hand fits exactly: pictures of one batch mostly share a size, and a new block
    // of that size would be faulted in page by page again. Its pixels are undefined either way.
    height_ = rows;
    width_ = columns;
    return true;
  }
  // Budget is taken before allocating and handed back if malloc fails. The old block stays counted
  // until the new one exists, so for a moment both count.
  if (!qor_MemoryBudget::Acquire(bytes)) return false;
  auto* block = static_cast<uint8_t*>(qor_Allocate(static_cast<size_t>(bytes)));
  if (block == nullptr) {
    qor_MemoryBudget::Release(bytes);
    return false;
  }
  qor_MemoryBudget::Release(PixelBytes(*this));
  qor_Free(pixels_);
  pixels_ = block;
  height_ = rows;
  width_ = columns;
  return true;
}

bool qor_Image::CopyContentFrom(const qor_Image& source, bool withFrames) {
  // The key pixel is copied only when both images have one of the same width; otherwise this image
  // keeps its own.
  if (keyPixel_ != nullptr && source.keyPixel_ != nullptr && bytesPerPixel_ == source.bytesPerPixel_) {
    std::memcpy(keyPixel_, source.keyPixel_, static_cast<size_t>(bytesPerPixel_));
  }
  if (!SetSize(source.height_, source.width_)) return false;
  // A source of zero size leaves pixels_ null, and nothing is copied.
  if (pixels_ != nullptr) {
    std::memcpy(pixels_, source.pixels_,
                size_t{height_} * width_ * static_cast<size_t>(bytesPerPixel_));
  }
  if (withFrames) {
    for (uint32_t i = 0; i < source.FrameCount(); ++i) {
      // Each frame's Clone copies its own frames too. A null clone ends the copy, with the frames
      // added so far kept.
      qor_Image* frame = source.Frame(static_cast<int32_t>(i))->Clone();
      if (frame == nullptr) return false;
      if (group_->images->Insert(frame, -1) < 0) {
        delete frame;
        return false;
      }
    }
  }
  uint32_t before = InfoCount();
  CopyInfoFrom(source);
  // Success means every source item was appended; the count check is the only sign that an insert
  // failed.
  return InfoCount() == before + source.InfoCount();
}

void qor_Image::AddFrame() {
  // A frame never carries frames of its own: copying them along would cost a copy of every
  // earlier frame for each frame added. The group is set aside while the copy is made.
  qor_ImageGroup noFrames;
  qor_ImageGroup* frames = group_;
  // Clone copies frames through group_, so pointing it at an empty group makes the copy frameless.
  // The real group is restored on every path, including exceptions.
  group_ = &noFrames;
  qor_Image* frame = nullptr;
  try {
    frame = Clone();
  } catch (...) {
    group_ = frames;
    throw;
  }
  group_ = frames;
  // A null clone, or a frame the array refuses, adds nothing, and the caller is not told.
  if (frame != nullptr && group_->images->Insert(frame, -1) < 0) delete frame;
}

qor_Image* qor_Image::RemoveFrame(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= FrameCount()) return nullptr;
  qor_Image* frame = group_->images->Get(index);
  group_->images->Remove(index);
  return frame;
}

uint32_t qor_Image::FrameCount() const { return group_->images->Count(); }

qor_Image* qor_Image::Frame(int32_t index) const { return group_->images->Get(index); }

uint32_t qor_Image::InfoCount() const { return information_->Count(); }

const qor_AdditionalImageInformation* qor_Image::InfoAt(int32_t index) const {
  return information_->Get(index);
}

int32_t qor_Image::FindInfo(uint8_t tag) const {
  for (uint32_t i = 0; i < information_->Count(); ++i) {
    if (information_->Get(static_cast<int32_t>(i))->type == tag) return static_cast<int32_t>(i);
  }
  return -1;
}

const void* qor_Image::GetInfo(uint8_t tag, uint32_t* size) const {
  int32_t index = FindInfo(tag);
  const qor_AdditionalImageInformation* item = index < 0 ? nullptr : information_->Get(index);
  if (item == nullptr || item->data == nullptr) {
    if (size != nullptr) *size = 0;
    // An empty literal lets callers read the result as text without a null check.
    return "";
  }
  if (size != nullptr) *size = item->size;
  return item->data;
}

const char* qor_Image::GetInfoText(uint8_t tag) const {
  uint32_t size = 0;
  const auto* text = static_cast<const char*>(GetInfo(tag, &size));
  // Only a block that ends in its NUL is a text.
  return size == 0 || text[size - 1] != '\0' ? "" : text;
}

int32_t qor_Image::SetInfo(uint8_t tag, const void* data, uint32_t size, int32_t index) {
  // FindInfo may return -1, which falls through to appending a new item.
  if (index == -2) index = FindInfo(tag);
  if (index >= 0) {
    if (static_cast<uint32_t>(index) >= information_->Count()) return -1;
    // A failed Assign leaves the existing item unchanged.
    return information_->Get(index)->Assign(tag, data, size) ? index : -1;
  }
  // The item is filled first, so a failed copy appends nothing.
  qor_AdditionalImageInformation item;
  if (!item.Assign(tag, data, size)) return -1;
  return information_->Insert(&item, -1);
}

int32_t qor_Image::SetInfoText(uint8_t tag, const char* text) {
  if (text == nullptr) text = "";
  // The size includes the NUL, so "abc" stores 4 bytes, and a null text stores just the
  // terminator.
  return SetInfo(tag, text, static_cast<uint32_t>(std::strlen(text) + 1), -2);
}

void qor_Image::CopyInfoFrom(const qor_Image& other) {
  // Copy a snapshot of the count so that copying from ourselves doubles instead of looping.
  uint32_t count = other.information_->Count();
  for (uint32_t i = 0; i < count; ++i) {
    information_->Insert(other.information_->Get(static_cast<int32_t>(i)), -1);
  }
}

bool qor_Image::RemoveInfo(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= information_->Count()) return false;
  information_->Remove(index);
  return true;
}

// ---- qor_Image64bitRGB

qor_Image64bitRGB::qor_Image64bitRGB() : qor_Image(8) {}

const char* qor_Image64bitRGB::ClassName() const { return "qor_Image64bitRGB"; }

qor_Image64bitRGB* qor_Image64bitRGB::Clone() const {
  auto copy = std::make_unique<qor_Image64bitRGB>();
  if (!copy->CopyContentFrom(*this, true)) return nullptr;
  return copy.release();
}

uint64_t qor_Image64bitRGB::KeyPixelValue() const {
  uint64_t value = 0;
  // memcpy reads the 8 bytes without assuming the block is aligned for uint64_t.
  if (keyPixel_ != nullptr) std::memcpy(&value, keyPixel_, sizeof value);
  return value;
}

void qor_Image64bitRGB::SetKeyPixelValue(uint64_t pixel) {
  if (keyPixel_ != nullptr) std::memcpy(keyPixel_, &pixel, sizeof pixel);
}

}  // namespace ns_qorlib
