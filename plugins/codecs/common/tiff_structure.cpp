/*
 * Parses classic TIFF directories out of a byte block and writes a tree of them back in a chosen
 * byte order. TiffReader checks the header and reads entries under bounds checks. ReadIfdTree
 * walks a directory and the directories it points to, copying each value into the output byte
 * order and turning pointer entries into child indices. SerializeIfdTree lays the tree out in two
 * passes: it first fixes every directory's offset, then writes tables and values, so a pointer can
 * name a directory that comes later.
 */
#include "plugins/codecs/common/tiff_structure.h"

#include <algorithm>
#include <cstring>

namespace pxb::codecs {
namespace {

// Real directories hold a few dozen entries; more is damage, and refusing it bounds the work.
constexpr uint16_t kMaxEntries = 1000;
// Directories nest at most IFD0 -> EXIF -> interoperability.
constexpr int kMaxDepth = 3;

bool IsSubIfdPointer(uint16_t tag) {
  return tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteroperabilityIfd;
}

// Size of the pieces a value is byte-swapped in.
size_t SwapUnit(uint16_t type) {
  // Rationals are two 4-byte integers, numerator and denominator, each swapped on its own; a
  // DOUBLE, also 8 bytes, is swapped whole, and a unit of 0 or 1 swaps nothing.
  switch (type) {
    case kTiffRational:
    case kTiffSRational:
      return 4;
    default:
      return TiffTypeSize(type);
  }
}

// Appends the directory at offset and then, depth-first, every child it reaches. It returns false
// without appending anything when the depth limit, a repeat visit or an unreadable directory stops
// it, so the caller can drop the pointer entry.
bool ReadTree(const TiffReader& reader, uint32_t offset, bool bigEndian, bool (*keep)(uint16_t),
              int depth, std::vector<uint32_t>* visited, std::vector<IfdData>* tree) {
  // IFD0 is read at depth 0, EXIF at 1 and interoperability at 2; a directory that would sit at
  // depth 3 is refused.
  if (depth >= kMaxDepth) return false;
  // Offsets are never removed from visited, so a loop of pointers ends, and a directory pointed to
  // twice is kept only once.
  if (std::find(visited->begin(), visited->end(), offset) != visited->end()) return false;
  visited->push_back(offset);
  std::vector<TiffEntry> entries;
  if (!reader.ReadIfd(offset, &entries)) return false;
  // (*tree)[self] is indexed afresh below because the recursive calls grow tree and may move its
  // elements.
  size_t self = tree->size();
  tree->emplace_back();
  for (const TiffEntry& entry : entries) {
    // keep filters only the top directory; children are read with nullptr and keep all their
    // entries.
    if (keep != nullptr && !keep(entry.tag)) continue;
    if (entry.tag == kTagMakerNote) continue;
    if (IsSubIfdPointer(entry.tag)) {
      uint32_t childOffset = 0;
      // A pointer with a count other than 1, an unreadable value or a type other than LONG or IFD
      // is dropped rather than followed.
      if (entry.count != 1 || !reader.UnsignedValue(entry, &childOffset)) continue;
      if (entry.type != kTiffLong && entry.type != kTiffIfd) continue;
      // The child's directory is the first one the recursive call appends, so its index is the
      // current size.
      size_t child = tree->size();
      if (!ReadTree(reader, childOffset, bigEndian, nullptr, depth + 1, visited, tree)) continue;
      IfdEntryData pointer;
      pointer.tag = entry.tag;
      pointer.type = kTiffLong;
      pointer.count = 1;
      // The four zero bytes only hold the place; SerializeIfdTree writes the child's offset there.
      pointer.value.assign(4, 0);
      pointer.child = static_cast<int>(child);
      (*tree)[self].entries.push_back(std::move(pointer));
      continue;
    }
    (*tree)[self].entries.push_back(CopyEntry(reader, entry, bigEndian));
  }
  return true;
}

}  // namespace

size_t TiffTypeSize(uint16_t type) {
  switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffSByte:
    case kTiffUndefined:
      return 1;
    case kTiffShort:
    case kTiffSShort:
      return 2;
    case kTiffLong:
    case kTiffSLong:
    case kTiffFloat:
    case kTiffIfd:
      return 4;
    case kTiffRational:
    case kTiffSRational:
    case kTiffDouble:
      return 8;
    default:
      return 0;
  }
}

void PutU16(uint8_t* at, uint16_t value, bool bigEndian) {
  if (bigEndian) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
  } else {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
  }
}

void PutU32(uint8_t* at, uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian ? 24 - 8 * i : 8 * i;
    at[i] = static_cast<uint8_t>(value >> shift);
  }
}

// valid_ stays false unless there are at least the 8 header bytes, a byte-order mark and the magic
// 42; firstIfd_ is not checked here but by ReadIfd when it is used.
TiffReader::TiffReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
  if (data == nullptr || size < 8) return;
  if (data[0] == 'I' && data[1] == 'I') {
    bigEndian_ = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    bigEndian_ = true;
  } else {
    return;
  }
  if (U16(2) != 42) return;
  firstIfd_ = U32(4);
  valid_ = true;
}

// No bounds check here: callers keep at + 2 (at + 4 for U32) within the block.
uint16_t TiffReader::U16(size_t at) const {
  return bigEndian_ ? static_cast<uint16_t>((data_[at] << 8) | data_[at + 1])
                    : static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8));
}

uint32_t TiffReader::U32(size_t at) const {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = data_[at + static_cast<size_t>(i)];
    value |= bigEndian_ ? byte << (24 - 8 * i) : byte << (8 * i);
  }
  return value;
}

bool TiffReader::ReadIfd(uint32_t offset, std::vector<TiffEntry>* entries, uint32_t* next) const {
  entries->clear();
  if (next != nullptr) *next = 0;
  // Offsets below 8 would fall in the header, and the count needs two bytes at offset. Example:
  // offset 8 with 3 entries ends the table at 8 + 2 + 36 = 46.
  if (!valid_ || offset < 8 || size_ < 2 || offset > size_ - 2) return false;
  uint16_t count = U16(offset);
  if (count > kMaxEntries) return false;
  size_t tableEnd = size_t{offset} + 2 + size_t{count} * 12;
  if (tableEnd > size_) return false;
  if (next != nullptr && tableEnd + 4 <= size_) *next = U32(tableEnd);
  for (uint16_t i = 0; i < count; ++i) {
    TiffEntry entry;
    entry.entryAt = size_t{offset} + 2 + size_t{i} * 12;
    entry.tag = U16(entry.entryAt);
    entry.type = U16(entry.entryAt + 2);
    entry.count = U32(entry.entryAt + 4);
    size_t unit = TiffTypeSize(entry.type);
    if (unit == 0) continue;
    entry.valueSize = size_t{entry.count} * unit;  // at most 2^32 * 8: fits a 64-bit size_t
    // Values of up to 4 bytes sit in the entry's last four bytes; larger ones lie at the offset
    // stored there and are left out unless they fit entirely in the block.
    if (entry.valueSize <= 4) {
      entry.valueAt = entry.entryAt + 8;
    } else {
      entry.valueAt = U32(entry.entryAt + 8);
      if (entry.valueAt > size_ || entry.valueSize > size_ - entry.valueAt) continue;
    }
    entries->push_back(entry);
  }
  return true;
}

bool TiffReader::UnsignedValue(const TiffEntry& entry, uint32_t* value) const {
  if (entry.count < 1) return false;
  switch (entry.type) {
    case kTiffByte:
      *value = data_[entry.valueAt];
      return true;
    case kTiffShort:
      *value = U16(entry.valueAt);
      return true;
    case kTiffLong:
    case kTiffIfd:
      *value = U32(entry.valueAt);
      return true;
    default:
      return false;
  }
}

IfdEntryData CopyEntry(const TiffReader& reader, const TiffEntry& entry, bool bigEndian) {
  IfdEntryData out;
  out.tag = entry.tag;
  out.type = entry.type;
  out.count = entry.count;
  const uint8_t* begin = reader.data() + entry.valueAt;
  out.value.assign(begin, begin + entry.valueSize);
  size_t unit = SwapUnit(entry.type);
  // Nothing is swapped when the byte orders match or for 1-byte types; a SHORT of count 3 read
  // little-endian for big-endian output gets three 2-byte reversals.
  if (reader.bigEndian() != bigEndian && unit > 1) {
    for (size_t at = 0; at + unit <= out.value.size(); at += unit) {
      std::reverse(out.value.begin() + static_cast<std::ptrdiff_t>(at),
                   out.value.begin() + static_cast<std::ptrdiff_t>(at + unit));
    }
  }
  return out;
}

bool ReadIfdTree(const TiffReader& reader, uint32_t offset, bool bigEndian,
                 bool (*keep)(uint16_t tag), std::vector<IfdData>* tree) {
  std::vector<uint32_t> visited;
  return ReadTree(reader, offset, bigEndian, keep, 0, &visited, tree);
}

std::vector<uint8_t> SerializeIfdTree(const std::vector<IfdData>& tree, bool bigEndian,
                                      uint32_t start, std::vector<uint32_t>* offsets) {
  // First pass: where every directory goes.
  offsets->assign(tree.size(), 0);
  uint64_t at = start;
  for (size_t i = 0; i < tree.size(); ++i) {
    (*offsets)[i] = static_cast<uint32_t>(at);
    // Each directory takes 2 bytes, plus 12 per entry, plus 4 for the next link, and then its
    // out-of-line values padded to even: 2 entries with one 5-byte value take 30 + 6 = 36 bytes.
    at += 2 + 12 * uint64_t{tree[i].entries.size()} + 4;
    for (const IfdEntryData& entry : tree[i].entries) {
      if (entry.value.size() > 4) at += (entry.value.size() + 1) & ~size_t{1};
    }
  }
  // Offsets in classic TIFF are 32 bits; a layout that reaches past that returns an empty vector.
  if (at > UINT32_MAX) return {};

  std::vector<uint8_t> out(static_cast<size_t>(at - start), 0);
  for (size_t i = 0; i < tree.size(); ++i) {
    std::vector<const IfdEntryData*> sorted;
    for (const IfdEntryData& entry : tree[i].entries) sorted.push_back(&entry);
    // Entries go out in ascending tag order; the stable sort keeps duplicate tags in their given
    // order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const IfdEntryData* a, const IfdEntryData* b) { return a->tag < b->tag; });
    size_t table = (*offsets)[i] - start;
    size_t values = table + 2 + 12 * sorted.size() + 4;
    PutU16(&out[table], static_cast<uint16_t>(sorted.size()), bigEndian);
    for (size_t k = 0; k < sorted.size(); ++k) {
      const IfdEntryData& entry = *sorted[k];
      uint8_t* record = &out[table + 2 + 12 * k];
      PutU16(record, entry.tag, bigEndian);
      PutU16(record + 2, entry.type, bigEndian);
      PutU32(record + 4, entry.count, bigEndian);
      if (entry.child >= 0 && static_cast<size_t>(entry.child) < offsets->size()) {
        PutU32(record + 8, (*offsets)[static_cast<size_t>(entry.child)], bigEndian);
      } else if (entry.value.size() <= 4) {
        // Short values are left-justified in the 4-byte field; the rest stays zero from the
        // zero-filled buffer.
        if (!entry.value.empty()) std::memcpy(record + 8, entry.value.data(), entry.value.size());
      } else {
        PutU32(record + 8, static_cast<uint32_t>(start + values), bigEndian);
        std::memcpy(&out[values], entry.value.data(), entry.value.size());
        values += (entry.value.size() + 1) & ~size_t{1};
      }
    }
    // The next-directory link stays 0.
  }
  return out;
}

}  // namespace pxb::codecs
