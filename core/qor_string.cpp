/*
 * Implements the owning byte string, in which every change runs through Append: it grows the block
 * with Reallocate to the size BlockSizeFor gives and keeps the text NUL-terminated, and Assign and
 * the copy constructor clear the text and then append. A string may hold no block at all; CStr
 * then reads as an empty text. A failed or oversized allocation leaves the string empty with no
 * block instead of throwing. Bytes taken from the string's own block are copied out before
 * growing, because growing frees that block. The file also holds the path helpers and a word-wise
 * XOR checksum of a file.
 */
#include "core/qor_string.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace ns_qorlib {

namespace {
// Decimal text of an unsigned value; returns the first digit inside buf (which holds 12 bytes).
char* FormatUnsigned(uint32_t value, char* end) {
  // Digits are written backwards from end, lowest first: 305 writes '5', '0', '3', and p ends on
  // the '3'. The do-while still writes a single '0' for value 0.
  char* p = end;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return p;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Keeps a strlen result within what Append accepts, so the cast to 32 bits cannot wrap.
uint32_t ClampedLength(size_t n) { return n > UINT32_MAX - 8 ? UINT32_MAX - 8 : static_cast<uint32_t>(n); }
}  // namespace

qor_String::qor_String(const char* text) { Assign(text); }

// Goes through Append, so the copy gets a block sized for its own length rather than the source's
// capacity, and an empty source yields a copy without a block.
qor_String::qor_String(const qor_String& other) : qor_AggregationBase() {
  Append(other.CStr(), other.length_);
}

qor_String::qor_String(qor_String&& other) noexcept
    : qor_AggregationBase(), length_(other.length_), buffer_(other.buffer_), capacity_(other.capacity_) {
  other.length_ = 0;
  other.buffer_ = nullptr;
  other.capacity_ = 0;
}

qor_String& qor_String::operator=(const qor_String& other) { return Assign(other); }

qor_String& qor_String::operator=(qor_String&& other) noexcept {
  if (this != &other) {
    // Our block is freed before the swaps, so the moved-from string ends up empty with no block.
    Release();
    std::swap(length_, other.length_);
    std::swap(buffer_, other.buffer_);
    std::swap(capacity_, other.capacity_);
  }
  return *this;
}

qor_String& qor_String::operator=(const char* text) { return Assign(text); }

qor_String::~qor_String() { Release(); }

void qor_String::Release() {
  qor_Free(buffer_);
  buffer_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

qor_String qor_String::New(uint32_t reserve) {
  qor_String s;
  // For reserve 10, BlockSizeFor gives a 16-byte block. If the allocation fails, the string simply
  // stays without a block.
  if (reserve > 0 && s.Reallocate(reserve, 0)) s.buffer_[0] = '\0';
  return s;
}

qor_String qor_String::Sub(const qor_String& other, int32_t start, int32_t count) {
  return SubCString(other.CStr(), start, count);
}

qor_String qor_String::SubCString(const char* text, int32_t start, int32_t count) {
  qor_String s;
  // A null text, a negative start or a start past the end all give an empty string.
  if (text == nullptr || start < 0) return s;
  size_t length = std::strlen(text);
  if (static_cast<size_t>(start) > length) return s;
  // For "abcdef" with start 2, a count of -1 becomes 4, which gives "cdef".
  if (count == -1) count = static_cast<int32_t>(ClampedLength(length - static_cast<size_t>(start)));
  if (count <= 0) return s;
  size_t available = length - static_cast<size_t>(start);
  // Too large a count is cut to what remains: start 4 with count 10 on "abcdef" gives "ef".
  if (static_cast<size_t>(count) > available) count = static_cast<int32_t>(available);
  s.Append(text + start, static_cast<uint32_t>(count));
  return s;
}

const char* qor_String::ClassName() const { return "qor_String"; }

qor_String* qor_String::Clone() const { return new qor_String(*this); }

bool qor_String::Reallocate(uint32_t newLength, uint32_t keep) {
  // A size beyond 32 bits is treated like a failed allocation, because capacity_ holds only 32
  // bits.
  uint64_t size = BlockSizeFor(newLength);
  char* block = size > UINT32_MAX ? nullptr : static_cast<char*>(qor_Allocate(size));
  if (block == nullptr) {
    Release();
    return false;
  }
  if (keep > newLength) keep = newLength;
  if (keep > 0) std::memcpy(block, buffer_, keep);
  block[keep] = '\0';
  // The old block is freed only after the copy, because the memcpy above still reads from it.
  qor_Free(buffer_);
  buffer_ = block;
  capacity_ = static_cast<uint32_t>(size);
  length_ = keep;
  return true;
}

qor_String& qor_String::Reserve(uint32_t newLength, bool allowShrink) {
  // A block must hold the text plus its NUL, so a capacity of 16 fits at most 15 bytes.
  bool grow = capacity_ < uint64_t{newLength} + 1;
  bool shrink = allowShrink && uint64_t{newLength} + 128 < length_;
  // If Reallocate fails here, it has already left the string empty with no block.
  if ((grow || shrink) && !Reallocate(newLength, length_)) return *this;
  if (buffer_ != nullptr && newLength >= length_) buffer_[newLength] = '\0';
  return *this;
}

qor_String& qor_String::Assign(const char* text) {
  if (text != nullptr && buffer_ != nullptr && text >= buffer_ && text < buffer_ + capacity_) {
    // Assigning a piece of our own text: copy it out first.
    qor_String copy(text);
    return *this = std::move(copy);
  }
  // The text is reset in place and the block is kept, so assigning a text that fits needs no
  // allocation.
  length_ = 0;
  if (buffer_ != nullptr) buffer_[0] = '\0';
  return Append(text);
}

qor_String& qor_String::Assign(const qor_String& other) {
  // Self-assignment has to return here, since clearing first would wipe the source.
  if (this == &other) return *this;
  length_ = 0;
  if (buffer_ != nullptr) buffer_[0] = '\0';
  return Append(other.CStr(), other.length_);
}

qor_String& qor_String::Append(const qor_String& other) {
  // Appending a string to itself doubles it ("ab" becomes "abab"). The copy keeps the source fixed
  // while our block grows.
  if (this == &other) {
    qor_String copy(other);
    return Append(copy.CStr(), copy.length_);
  }
  return Append(other.CStr(), other.length_);
}

qor_String& qor_String::Append(const char* text) {
  if (text == nullptr) return *this;
  return Append(text, ClampedLength(std::strlen(text)));
}

qor_String& qor_String::Append(const char* bytes, uint32_t count) {
  if (count == 0 || bytes == nullptr) return *this;
  uint64_t newLength = uint64_t{length_} + count;
  // The limit keeps the block size within 32 bits: BlockSizeFor(UINT32_MAX - 8) is 4294967288. Any
  // longer result frees the block and empties the string.
  if (newLength > UINT32_MAX - 8) {
    Release();
    return *this;
  }
  if (buffer_ != nullptr && bytes >= buffer_ && bytes < buffer_ + capacity_) {
    // The source lies inside our own block, which growing may free.
    std::unique_ptr<char[]> copy(new char[count]);
    std::memcpy(copy.get(), bytes, count);
    return Append(copy.get(), count);
  }
  uint32_t oldLength = length_;
  // Growth goes to exactly the rule's size: with length 7 and capacity 8, appending one byte needs
  // 9 bytes, so Reallocate makes a block of 16.
  if (capacity_ < newLength + 1 && !Reallocate(static_cast<uint32_t>(newLength), length_)) {
    return *this;
  }
  std::memcpy(buffer_ + oldLength, bytes, count);
  length_ = static_cast<uint32_t>(newLength);
  buffer_[length_] = '\0';
  return *this;
}

qor_String& qor_String::Append(char byte) { return Append(&byte, 1); }

qor_String& qor_String::Append(int32_t value) {
  char buf[16];
  // The negation is done in unsigned arithmetic, so INT32_MIN turns into 2147483648 without
  // overflow and then gets its '-'. Ten digits plus a sign plus the NUL fit in 16 bytes.
  char* p = FormatUnsigned(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                           buf + sizeof buf - 1);
  if (value < 0) *--p = '-';
  return Append(p);
}

qor_String& qor_String::Append(uint32_t value) {
  char buf[16];
  return Append(FormatUnsigned(value, buf + sizeof buf - 1));
}

qor_String& qor_String::Truncate(uint32_t length) {
  if (buffer_ == nullptr) return *this;
  // Clamping to capacity_ - 1 keeps the NUL inside the block.
  length_ = length < capacity_ - 1 ? length : capacity_ - 1;
  buffer_[length_] = '\0';
  return *this;
}

qor_String qor_String::operator+(const qor_String& other) const {
  qor_String s(*this);
  // Append returns a reference to s, so std::move is needed for the result to be moved out rather
  // than copied.
  return std::move(s.Append(other));
}
qor_String qor_String::operator+(const char* text) const {
  qor_String s(*this);
  return std::move(s.Append(text));
}
qor_String qor_String::operator+(int32_t value) const {
  qor_String s(*this);
  return std::move(s.Append(value));
}
qor_String qor_String::operator+(uint32_t value) const {
  qor_String s(*this);
  return std::move(s.Append(value));
}

qor_String qor_String::Left(uint32_t count) const {
  qor_String s;
  s.Append(CStr(), count < length_ ? count : length_);
  return s;
}

qor_String qor_String::Mid(uint32_t start, int32_t count) const {
  if (start > length_) start = length_;
  uint32_t left = length_ - start;
  // A negative count, or one past the end, takes the rest: Mid(2, -1) on "abcdef" gives "cdef".
  uint32_t n = (count < 0 || static_cast<uint32_t>(count) > left) ? left : static_cast<uint32_t>(count);
  qor_String s;
  s.Append(CStr() + start, n);
  return s;
}

qor_String qor_String::Right(uint32_t count) const {
  uint32_t n = count < length_ ? count : length_;
  qor_String s;
  s.Append(CStr() + (length_ - n), n);
  return s;
}

qor_String qor_String::TrimRight() const {
  uint32_t n = length_;
  while (n > 0 && IsTrailingSpace(buffer_[n - 1])) --n;
  return Left(n);
}

qor_String qor_String::ToLower() const {
  qor_String s(*this);
  for (uint32_t i = 0; i < s.length_; ++i) {
    char c = s.buffer_[i];
    if (c >= 'A' && c <= 'Z') s.buffer_[i] = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int qor_String::Compare(const qor_String& other) const {
  uint32_t common = length_ < other.length_ ? length_ : other.length_;
  // Only the shared prefix is compared; if it is equal, the shorter string sorts first, so "ab"
  // against "abc" gives -1.
  int r = common == 0 ? 0 : std::memcmp(CStr(), other.CStr(), common);  // memcmp compares unsigned
  if (r != 0) return r < 0 ? -1 : 1;
  if (length_ == other.length_) return 0;
  return length_ < other.length_ ? -1 : 1;
}

bool qor_String::Equals(const qor_String& other) const {
  // The length test is a cheap way to rule out unequal strings before comparing any bytes.
  return length_ == other.length_ && Compare(other) == 0;
}

bool qor_String::StartsWith(const qor_String& prefix) const {
  // A prefix longer than the text never matches, and an empty prefix always does.
  return prefix.length_ <= length_ && std::memcmp(CStr(), prefix.CStr(), prefix.length_) == 0;
}

bool qor_String::StartsWith(const char* prefix) const {
  if (prefix == nullptr) return true;
  size_t n = std::strlen(prefix);
  return n <= length_ && std::memcmp(CStr(), prefix, n) == 0;
}

int32_t qor_String::Find(const qor_String& needle, int32_t from) const {
  return Find(needle.CStr(), from);
}

int32_t qor_String::Find(const char* needle, int32_t from) const {
  if (needle == nullptr || *needle == '\0' || buffer_ == nullptr) return -1;
  if (from < 0) from = 0;
  if (static_cast<uint32_t>(from) >= length_) return -1;
  // strstr stops at the first NUL, so text after an embedded NUL byte is not searched, whereas
  // FindChar scans all length_ bytes with memchr.
  const char* hit = std::strstr(buffer_ + from, needle);
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - buffer_);
}

int32_t qor_String::FindChar(char byte, int32_t from) const {
  if (buffer_ == nullptr) return -1;
  if (from < 0) from = 0;
  if (static_cast<uint32_t>(from) >= length_) return -1;
  const void* hit = std::memchr(buffer_ + from, static_cast<unsigned char>(byte), length_ - from);
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(hit) - buffer_);
}

const char* FileExtension(const char* name) {
  if (name == nullptr) return nullptr;
  // The last dot in the whole path counts, so "dir.v2/file" gives "v2/file".
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? nullptr : dot + 1;
}

qor_String FileExtension(const qor_String& name) { return qor_String(FileExtension(name.CStr())); }

qor_String FilePathOf(const char* path) {
  if (path == nullptr) return qor_String();
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* last = slash > backslash ? slash : backslash;
  if (last == nullptr) return qor_String();
  // The separator is kept in the result: "a/b/c.txt" gives "a/b/".
  return qor_String::SubCString(path, 0, static_cast<int32_t>(last - path + 1));
}

qor_String FileChecksum(const char* path) {
  if (path == nullptr) return qor_String();
  // The deleter closes the file on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return qor_String();
  uint32_t sum = qor_FileChecksumSeed;
  unsigned char chunk[65536];
  size_t carry = 0;  // bytes of a word split across two reads
  uint32_t word = 0;
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    for (size_t i = 0; i < got; ++i) {
      // A byte's position within the word fixes its shift, so the bytes 01 02 03 04 form
      // 0x04030201. carry survives across reads, so a word split by a chunk boundary is still put
      // together.
      word |= static_cast<uint32_t>(chunk[i]) << (8 * carry);
      if (++carry == 4) {
        sum ^= word;
        word = 0;
        carry = 0;
      }
    }
    // A short read, whether from end of file or from an error, ends the loop.
    if (got < sizeof chunk) break;
  }
  if (carry != 0) sum ^= word;  // the short last word is padded with zero bytes
  qor_String s;
  s.Append(sum);
  return s;
}

}  // namespace ns_qorlib
