#include "plugins/codecs/rawfx/raw_screen.h"

#include <algorithm>
#include <set>
#include <vector>

#include "plugins/codecs/common/tiff_structure.h"

namespace rawfx {
namespace {

using pxb::codecs::TiffReader;

constexpr uint16_t kTagSubIfds = 330;
constexpr uint16_t kTagCfaRepeatPatternDim = 33421;
constexpr uint16_t kTagCfaPattern = 33422;
constexpr size_t kEntryBytes = 12;
// Enough for every real camera file; a hostile chain of directories stops here.
constexpr size_t kMaxDirectories = 64;

struct Directory {
  bool hasPattern36 = false;
  bool sixBySix = false;
  std::vector<uint32_t> children;
};

// The offsets a SubIFDs entry lists (inline for one value, else at its value offset).
void ReadOffsets(const TiffReader& reader, size_t entry, std::vector<uint32_t>* offsets) {
  const uint16_t type = reader.U16(entry + 2);
  const uint32_t count = reader.U32(entry + 4);
  if ((type != pxb::codecs::kTiffLong && type != pxb::codecs::kTiffIfd) || count == 0) return;
  if (count == 1) {
    offsets->push_back(reader.U32(entry + 8));
    return;
  }
  const size_t at = reader.U32(entry + 8);
  for (uint32_t i = 0; i < count && i < kMaxDirectories; ++i) {
    const size_t value = at + size_t{i} * 4;
    if (value > reader.size() || reader.size() - value < 4) return;
    offsets->push_back(reader.U32(value));
  }
}

// Whether a CFARepeatPatternDim entry says 6 × 6 (two SHORTs inline, or two LONGs at an offset).
bool IsSixBySix(const TiffReader& reader, size_t entry) {
  const uint16_t type = reader.U16(entry + 2);
  if (reader.U32(entry + 4) != 2) return false;
  if (type == pxb::codecs::kTiffShort) {
    return reader.U16(entry + 8) == 6 && reader.U16(entry + 10) == 6;
  }
  if (type != pxb::codecs::kTiffLong) return false;
  const size_t at = reader.U32(entry + 8);
  if (at > reader.size() || reader.size() - at < 8) return false;
  return reader.U32(at) == 6 && reader.U32(at + 4) == 6;
}

bool ReadDirectory(const TiffReader& reader, uint32_t offset, Directory* directory,
                   uint32_t* next) {
  if (offset < 8 || offset > reader.size() || reader.size() - offset < 2) return false;
  // LibRaw reads the entries of a directory cut short by the end of the file as far as they go,
  // so those count here too.
  const size_t declared = reader.U16(offset);
  const size_t count = std::min(declared, (reader.size() - offset - 2) / kEntryBytes);
  const size_t end = offset + 2 + count * kEntryBytes;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = offset + 2 + i * kEntryBytes;
    switch (reader.U16(entry)) {
      case kTagCfaPattern:
        directory->hasPattern36 = reader.U32(entry + 4) == 36;
        break;
      case kTagCfaRepeatPatternDim:
        directory->sixBySix = IsSixBySix(reader, entry);
        break;
      case kTagSubIfds:
        ReadOffsets(reader, entry, &directory->children);
        break;
      default:
        break;
    }
  }
  *next = count == declared && reader.size() - end >= 4 ? reader.U32(end) : 0;
  return true;
}

}  // namespace

bool HasMismatchedCfaPattern(const uint8_t* data, size_t size) {
  TiffReader reader(data, size);
  if (!reader.valid()) return false;
  std::vector<uint32_t> pending{reader.firstIfd()};
  std::set<uint32_t> seen;
  while (!pending.empty() && seen.size() < kMaxDirectories) {
    const uint32_t offset = pending.back();
    pending.pop_back();
    if (!seen.insert(offset).second) continue;
    Directory directory;
    uint32_t next = 0;
    if (!ReadDirectory(reader, offset, &directory, &next)) continue;
    if (directory.hasPattern36 && !directory.sixBySix) return true;
    if (next != 0) pending.push_back(next);
    pending.insert(pending.end(), directory.children.begin(), directory.children.end());
  }
  return false;
}

}  // namespace rawfx
