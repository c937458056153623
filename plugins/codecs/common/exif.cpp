/*
 * Gives raw EXIF payloads the "Exif\0\0" prefix, reads and rewrites the orientation in a block's
 * first directory, and builds a new block from a TIFF file's descriptive tags. Each entry point
 * checks the prefix where one is expected and hands the bytes after it to a TiffReader, so all
 * parsing goes through that reader. NormalizedExif and ExifFromTiffFile answer an empty block when
 * the reader or their own checks reject the data; the orientation functions answer 0 or change
 * nothing.
 */
#include "plugins/codecs/common/exif.h"

#include <cstring>

#include "plugins/codecs/common/tiff_structure.h"

namespace pxb::codecs {
namespace {

bool HasPrefix(const uint8_t* data, size_t size) {
  return size >= kExifPrefixSize && std::memcmp(data, kExifPrefix, kExifPrefixSize) == 0;
}

// The tags of a TIFF file's first directory that describe the photograph rather than its pixels.
bool IsDescriptiveTag(uint16_t tag) {
  switch (tag) {
    case kTagImageDescription:
    case kTagMake:
    case kTagModel:
    case kTagOrientation:
    case kTagXResolution:
    case kTagYResolution:
    case kTagResolutionUnit:
    case kTagSoftware:
    case kTagDateTime:
    case kTagArtist:
    case kTagCopyright:
    case kTagExifIfd:
    case kTagGpsIfd:
      return true;
    default:
      return false;
  }
}

// Finds the orientation entry of the first directory.
bool FindOrientation(const TiffReader& reader, TiffEntry* found) {
  std::vector<TiffEntry> entries;
  if (!reader.ReadIfd(reader.firstIfd(), &entries)) return false;
  for (const TiffEntry& entry : entries) {
    if (entry.tag == kTagOrientation && entry.type == kTiffShort && entry.count >= 1) {
      *found = entry;
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<uint8_t> NormalizedExif(const uint8_t* data, size_t size) {
  if (data == nullptr) return {};
  std::vector<uint8_t> block;
  // A bare 100-byte TIFF structure becomes a 106-byte block; a payload that already has the prefix
  // is copied as it is.
  if (HasPrefix(data, size)) {
    block.assign(data, data + size);
  } else {
    block.assign(kExifPrefix, kExifPrefix + kExifPrefixSize);
    block.insert(block.end(), data, data + size);
  }
  TiffReader reader(block.data() + kExifPrefixSize, block.size() - kExifPrefixSize);
  // The block is returned unchanged once the reader accepts the bytes after the prefix.
  if (!reader.valid()) return {};
  return block;
}

uint32_t ExifOrientation(const uint8_t* block, size_t size) {
  if (!HasPrefix(block, size)) return 0;
  TiffReader reader(block + kExifPrefixSize, size - kExifPrefixSize);
  TiffEntry entry;
  if (!reader.valid() || !FindOrientation(reader, &entry)) return 0;
  uint32_t value = reader.U16(entry.valueAt);
  // A stored 0 or 9 is answered as 0, the same as a missing tag.
  return value >= 1 && value <= 8 ? value : 0;
}

void SetExifOrientation(std::vector<uint8_t>* block, uint32_t orientation) {
  if (!HasPrefix(block->data(), block->size())) return;
  uint8_t* body = block->data() + kExifPrefixSize;
  TiffReader reader(body, block->size() - kExifPrefixSize);
  TiffEntry entry;
  if (!reader.valid() || !FindOrientation(reader, &entry)) return;
  // Written in the reader's byte order over the existing value, so the block keeps its size and
  // every offset in it stays valid.
  PutU16(body + entry.valueAt, static_cast<uint16_t>(orientation), reader.bigEndian());
}

std::vector<uint8_t> ExifFromTiffFile(const uint8_t* data, size_t size) {
  TiffReader reader(data, size);
  if (!reader.valid()) return {};
  std::vector<IfdData> tree;
  if (!ReadIfdTree(reader, reader.firstIfd(), reader.bigEndian(), &IsDescriptiveTag, &tree)) {
    return {};
  }
  // Resolution and orientation alone are no photograph metadata worth a block.
  bool worthKeeping = false;
  // Any tag other than orientation and the three resolution tags, such as Make, makes the block
  // worth building.
  for (const IfdEntryData& entry : tree[0].entries) {
    if (entry.tag != kTagOrientation && entry.tag != kTagXResolution &&
        entry.tag != kTagYResolution && entry.tag != kTagResolutionUnit) {
      worthKeeping = true;
    }
  }
  if (!worthKeeping) return {};

  bool bigEndian = reader.bigEndian();
  std::vector<uint32_t> offsets;
  // The 8 matches the header's first-directory offset below, so the directories follow the 8-byte
  // header directly.
  std::vector<uint8_t> directories = SerializeIfdTree(tree, bigEndian, 8, &offsets);
  if (directories.empty()) return {};
  std::vector<uint8_t> block(kExifPrefix, kExifPrefix + kExifPrefixSize);
  uint8_t header[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // The source's byte order is kept, the same one the directories were serialized in; 42 is the
  // TIFF magic number.
  header[0] = header[1] = bigEndian ? 'M' : 'I';
  PutU16(header + 2, 42, bigEndian);
  PutU32(header + 4, 8, bigEndian);
  block.insert(block.end(), header, header + 8);
  block.insert(block.end(), directories.begin(), directories.end());
  return block;
}

}  // namespace pxb::codecs
