/*
 * Reads the width and height declared by a grid or overlay primary item from a box-structured file
 * in memory, without decoding anything. DerivedCanvasSize finds the top-level meta box and reads
 * pitm first, so the primary item's id is known. It then takes that item's type from iinf, its
 * first extent from iloc and the idat bounds, and parses the descriptor found there. Every read
 * goes through the bounded Reader, so a truncated or inconsistent box makes a step fail instead of
 * reading outside the buffer.
 */
#include "plugins/codecs/heiffx/heif_canvas.h"

#include <cstring>

namespace heiffx {
namespace {

// A bounded big-endian reader over part of the file; every read past its end fails.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // size_ - at_ cannot underflow because at_ never passes size_; a Read of 0 bytes yields 0 and
  // moves nothing, which iloc fields of size 0 rely on.
  bool Skip(size_t n) {
    if (n > size_ - at_) return false;
    at_ += n;
    return true;
  }
  bool Read(size_t bytes, uint64_t* value) {
    // More than 8 bytes does not fit the result, so iloc field sizes of 9 to 15 fail here.
    if (bytes > 8 || bytes > size_ - at_) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | data_[at_ + i];
    at_ += bytes;
    *value = v;
    return true;
  }
  bool Read32(uint32_t* value) {
    uint64_t v = 0;
    if (!Read(4, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
  }
  size_t at() const { return at_; }
  size_t left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct Box {
  char type[4] = {};
  size_t body = 0;  // offset of the contents after the header
  size_t end = 0;   // offset just past the box
};

// The box at `offset` within [0, limit).
bool ReadBox(const uint8_t* data, size_t offset, size_t limit, Box* box) {
  // Callers keep offset below limit. The header is a 32-bit size and a 4-byte type; size 1 means a
  // 64-bit size follows, and 0 means the box runs to limit. Example: size 1 followed by 24 gives a
  // 16-byte header, body at offset + 16 and end at offset + 24. A size smaller than the header or
  // reaching past limit is refused.
  Reader reader(data + offset, limit - offset);
  uint64_t size = 0;
  if (!reader.Read(4, &size) || reader.left() < 4) return false;
  std::memcpy(box->type, data + offset + 4, 4);
  reader.Skip(4);
  if (size == 1 && !reader.Read(8, &size)) return false;
  if (size == 0) size = limit - offset;
  if (size < reader.at() || size > limit - offset) return false;
  box->body = offset + reader.at();
  box->end = offset + static_cast<size_t>(size);
  return true;
}

bool Is(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

struct Location {
  int construction = 0;  // 0 file offset, 1 inside "idat"
  uint64_t offset = 0;   // of the first extent, base offset included
};

struct MetaFacts {
  uint32_t primary = 0;
  bool primaryFound = false;
  char primaryType[4] = {};
  bool typeFound = false;
  Location location;
  bool locationFound = false;
  size_t idat = 0;
  size_t idatEnd = 0;
};

bool ReadPrimary(const uint8_t* data, const Box& box, MetaFacts* facts) {
  Reader r(data + box.body, box.end - box.body);
  uint64_t version = 0, id = 0;
  // pitm's item id is 16 bits in version 0 and 32 bits otherwise.
  if (!r.Read(1, &version) || !r.Skip(3) || !r.Read(version == 0 ? 2 : 4, &id)) return false;
  facts->primary = static_cast<uint32_t>(id);
  facts->primaryFound = true;
  return true;
}

// "iinf" with its "infe" entries (versions 2 and 3 carry the item type).
void ReadItemTypes(const uint8_t* data, const Box& box, MetaFacts* facts) {
  Reader r(data + box.body, box.end - box.body);
  uint64_t version = 0, count = 0;
  // The entry count is only stepped over; the loop walks the infe boxes until the box ends.
  if (!r.Read(1, &version) || !r.Skip(3) || !r.Read(version == 0 ? 2 : 4, &count)) return;
  size_t offset = box.body + r.at();
  Box entry;
  while (offset < box.end && ReadBox(data, offset, box.end, &entry)) {
    Reader e(data + entry.body, entry.end - entry.body);
    uint64_t entryVersion = 0, id = 0;
    // After version and flags, an infe of version 2 has a 16-bit id and version 3 a 32-bit one,
    // then a 16-bit protection index and the 4-byte item type.
    if (Is(entry, "infe") && e.Read(1, &entryVersion) && entryVersion >= 2 && e.Skip(3) &&
        e.Read(entryVersion == 2 ? 2 : 4, &id) && e.Skip(2) && e.left() >= 4 &&
        id == facts->primary) {
      std::memcpy(facts->primaryType, data + entry.body + e.at(), 4);
      facts->typeFound = true;
    }
    offset = entry.end;
  }
}

// "iloc": where the primary item's first extent lies.
void ReadLocation(const uint8_t* data, const Box& box, MetaFacts* facts) {
  Reader r(data + box.body, box.end - box.body);
  uint64_t version = 0, sizes = 0, moreSizes = 0, count = 0;
  if (!r.Read(1, &version) || version > 2 || !r.Skip(3) || !r.Read(1, &sizes) ||
      !r.Read(1, &moreSizes) || !r.Read(version < 2 ? 2 : 4, &count)) {
    return;
  }
  // The field sizes are packed as nibbles: offset and length size in one byte, base-offset and
  // index size in the next, with the index size used only from version 1.
  const size_t offsetSize = sizes >> 4, lengthSize = sizes & 15;
  const size_t baseSize = moreSizes >> 4, indexSize = version > 0 ? (moreSizes & 15) : 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t id = 0, method = 0, base = 0, extents = 0;
    if (!r.Read(version < 2 ? 2 : 4, &id)) return;
    if (version > 0 && !r.Read(2, &method)) return;
    if (!r.Skip(2) || !r.Read(baseSize, &base) || !r.Read(2, &extents)) return;
    for (uint64_t e = 0; e < extents; ++e) {
      uint64_t index = 0, offset = 0, length = 0;
      if (!r.Read(indexSize, &index) || !r.Read(offsetSize, &offset) ||
          !r.Read(lengthSize, &length)) {
        return;
      }
      // Only the primary item's first extent is kept; example: base 0x100 and extent offset 0x20
      // put the descriptor at 0x120.
      if (e == 0 && id == facts->primary && !facts->locationFound) {
        facts->location.construction = static_cast<int>(method & 15);
        facts->location.offset = base + offset;
        facts->locationFound = true;
      }
    }
  }
}

// The output size in a "grid" or "iovl" descriptor.
bool ReadDescriptor(const uint8_t* data, size_t size, bool overlay, Canvas* canvas) {
  Reader r(data, size);
  uint64_t flags = 0, width = 0, height = 0;
  if (!r.Skip(1) || !r.Read(1, &flags)) return false;
  // A grid has its row and column counts next, an overlay its four 16-bit fill values.
  if (!r.Skip(overlay ? 8 : 2)) return false;
  // Flag bit 0 selects 32-bit width and height; otherwise each is 16 bits.
  const size_t field = (flags & 1) != 0 ? 4 : 2;
  if (!r.Read(field, &width) || !r.Read(field, &height)) return false;
  canvas->width = static_cast<uint32_t>(width);
  canvas->height = static_cast<uint32_t>(height);
  return true;
}

}  // namespace

bool DerivedCanvasSize(const uint8_t* data, size_t size, Canvas* canvas) {
  if (data == nullptr) return false;
  Box box;
  size_t offset = 0;
  while (offset < size && ReadBox(data, offset, size, &box) && !Is(box, "meta")) {
    offset = box.end;
  }
  // If ReadBox failed, box still holds the last box read, which was not meta, so the type check
  // catches that case too.
  if (offset >= size || !Is(box, "meta") || box.end - box.body < 4) return false;
  const Box meta = box;
  MetaFacts facts;
  // "meta" is a full box: four bytes of version and flags before its children.
  for (offset = meta.body + 4; offset < meta.end && ReadBox(data, offset, meta.end, &box);
       offset = box.end) {
    if (Is(box, "pitm")) ReadPrimary(data, box, &facts);
  }
  // pitm is read in a pass of its own first, since iinf and iloc can pick out the primary item
  // only once its id is known, whatever order the boxes come in.
  if (!facts.primaryFound) return false;
  for (offset = meta.body + 4; offset < meta.end && ReadBox(data, offset, meta.end, &box);
       offset = box.end) {
    if (Is(box, "iinf")) ReadItemTypes(data, box, &facts);
    if (Is(box, "iloc")) ReadLocation(data, box, &facts);
    if (Is(box, "idat")) {
      facts.idat = box.body;
      facts.idatEnd = box.end;
    }
  }
  const bool grid = facts.typeFound && std::memcmp(facts.primaryType, "grid", 4) == 0;
  const bool overlay = facts.typeFound && std::memcmp(facts.primaryType, "iovl", 4) == 0;
  if ((!grid && !overlay) || !facts.locationFound) return false;

  size_t start = 0, end = size;
  // Construction method 1 reads from inside idat and 0 from the file; any other method is refused.
  if (facts.location.construction == 1) {
    if (facts.idatEnd == 0) return false;
    start = facts.idat;
    end = facts.idatEnd;
  } else if (facts.location.construction != 0) {
    return false;
  }
  // The descriptor read is bounded by the end of the file or of idat.
  if (facts.location.offset > end - start) return false;
  start += static_cast<size_t>(facts.location.offset);
  return ReadDescriptor(data + start, end - start, overlay, canvas);
}

}  // namespace heiffx
