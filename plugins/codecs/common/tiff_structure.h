// Reading and writing the directory structure of classic TIFF: a TIFF file, or the body of an EXIF
// block. Every offset and count is checked against the block before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxb::codecs {

enum TiffFieldType : uint16_t {
  kTiffByte = 1,
  kTiffAscii = 2,
  kTiffShort = 3,
  kTiffLong = 4,
  kTiffRational = 5,
  kTiffSByte = 6,
  kTiffUndefined = 7,
  kTiffSShort = 8,
  kTiffSLong = 9,
  kTiffSRational = 10,
  kTiffFloat = 11,
  kTiffDouble = 12,
  kTiffIfd = 13,
};

// Tags this code looks at.
enum TiffTag : uint16_t {
  kTagImageDescription = 270,
  kTagMake = 271,
  kTagModel = 272,
  kTagOrientation = 274,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagResolutionUnit = 296,
  kTagSoftware = 305,
  kTagDateTime = 306,
  kTagArtist = 315,
  kTagCopyright = 33432,
  kTagExifIfd = 34665,
  kTagGpsIfd = 34853,
  kTagMakerNote = 37500,
  kTagInteroperabilityIfd = 40965,
};

// Bytes of one value of a field type; 0 for types this code does not know.
size_t TiffTypeSize(uint16_t type);

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  size_t entryAt = 0;    // offset of the 12-byte entry within the block
  size_t valueAt = 0;    // offset of the value bytes within the block
  size_t valueSize = 0;  // count * TiffTypeSize(type)
};

class TiffReader {
 public:
  // The block is not copied and must outlive the reader.
  TiffReader(const uint8_t* data, size_t size);

  // The block starts with a TIFF header ("II*\0" or "MM\0*") of classic TIFF.
  bool valid() const { return valid_; }
  bool bigEndian() const { return bigEndian_; }
  uint32_t firstIfd() const { return firstIfd_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // The entries of the directory at `offset`. False when the directory does not fit in the
  // block; entries of unknown type or with values outside the block are left out.
  bool ReadIfd(uint32_t offset, std::vector<TiffEntry>* entries, uint32_t* next = nullptr) const;
  // The first value of a BYTE, SHORT or LONG entry.
  bool UnsignedValue(const TiffEntry& entry, uint32_t* value) const;

  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;

 private:
  const uint8_t* data_;
  size_t size_;
  bool valid_ = false;
  bool bigEndian_ = false;
  uint32_t firstIfd_ = 0;
};

// One directory to be written: its entries in any order, values already in the output's byte
// order. An entry whose `child` is set points to another directory of the same tree.
struct IfdEntryData {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
  int child = -1;  // index of the directory this entry points to, or -1
};

struct IfdData {
  std::vector<IfdEntryData> entries;
};

// Copies one entry's value into the output byte order, swapping each element by its type.
IfdEntryData CopyEntry(const TiffReader& reader, const TiffEntry& entry, bool bigEndian);

// Reads the directory at `offset` and, below it, the EXIF, GPS and interoperability directories it
// points to into `tree` (appended; the directory at `offset` comes first), in the output byte
// order. `keep` selects the entries of the first directory (all when null); maker notes and other
// pointers into the old block are dropped, since their offsets cannot survive a move.
bool ReadIfdTree(const TiffReader& reader, uint32_t offset, bool bigEndian,
                 bool (*keep)(uint16_t tag), std::vector<IfdData>* tree);

// Lays out `tree` from file offset `start` (even): every directory followed by its out-of-line
// values, pointer entries resolved, no next-directory link. Returns the bytes and each
// directory's offset.
std::vector<uint8_t> SerializeIfdTree(const std::vector<IfdData>& tree, bool bigEndian,
                                      uint32_t start, std::vector<uint32_t>* offsets);

// Writes integers in a chosen byte order.
void PutU16(uint8_t* at, uint16_t value, bool bigEndian);
void PutU32(uint8_t* at, uint32_t value, bool bigEndian);

}  // namespace pxb::codecs
