// Owning 8-bit byte string and the file-name helpers.
#pragma once

#include "core/qor_base.h"

namespace ns_qorlib {

// Seed of FileChecksum. The update server computes the checksums it publishes from the same value.
inline constexpr uint32_t qor_FileChecksumSeed = 0x50584221u;  // "!BXP" as a little-endian word

class QOR_API qor_String : public qor_AggregationBase {
 public:
  qor_String() = default;
  qor_String(const char* text);  // NOLINT(google-explicit-constructor): strings convert freely
  qor_String(const qor_String& other);
  qor_String(qor_String&& other) noexcept;
  qor_String& operator=(const qor_String& other);
  qor_String& operator=(qor_String&& other) noexcept;
  qor_String& operator=(const char* text);
  ~qor_String() override;

  // An empty string with a block for n bytes of text (none for n = 0).
  static qor_String New(uint32_t reserve);
  // count bytes from start; count = -1 means to the end; nothing when count ends up <= 0.
  static qor_String Sub(const qor_String& other, int32_t start, int32_t count);
  static qor_String SubCString(const char* text, int32_t start, int32_t count);

  const char* ClassName() const override;
  qor_String* Clone() const override;

  qor_String& Assign(const char* text);
  qor_String& Assign(const qor_String& other);
  qor_String& Append(const qor_String& other);
  qor_String& Append(const char* text);
  qor_String& Append(const char* bytes, uint32_t count);
  qor_String& Append(char byte);
  qor_String& Append(int32_t value);
  qor_String& Append(uint32_t value);
  qor_String& Truncate(uint32_t length);
  // Makes room for newLength bytes of text. With allowShrink, a text more than 128 bytes longer
  // than newLength is cut to newLength and moved to a block of the rule's size.
  qor_String& Reserve(uint32_t newLength, bool allowShrink);

  qor_String operator+(const qor_String& other) const;
  qor_String operator+(const char* text) const;
  qor_String operator+(int32_t value) const;
  qor_String operator+(uint32_t value) const;

  qor_String Left(uint32_t count) const;
  qor_String Mid(uint32_t start, int32_t count) const;
  qor_String Right(uint32_t count) const;
  // Without trailing space, tab, line feed, carriage return and form feed (nothing else).
  qor_String TrimRight() const;
  // Maps A-Z only; bytes of the upper half of the code page stay as they are.
  qor_String ToLower() const;

  // Byte-wise over unsigned bytes, case-sensitive; -1, 0 or 1.
  int Compare(const qor_String& other) const;
  bool Equals(const qor_String& other) const;
  bool NotEquals(const qor_String& other) const { return !Equals(other); }
  bool operator==(const qor_String& other) const { return Equals(other); }
  bool StartsWith(const qor_String& prefix) const;
  bool StartsWith(const char* prefix) const;
  // Index of the first occurrence at or after from, or -1; an empty needle is never found.
  int32_t Find(const qor_String& needle, int32_t from = 0) const;
  int32_t Find(const char* needle, int32_t from = 0) const;
  int32_t FindChar(char byte, int32_t from = 0) const;

  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool HasBlock() const { return buffer_ != nullptr; }
  bool IsEmpty() const { return length_ == 0; }
  // The text, NUL-terminated; a string without a block reads as "".
  const char* CStr() const { return buffer_ ? buffer_ : ""; }
  // The bytes for in-place changes of the text; null when the string holds no block.
  char* Data() { return buffer_; }
  char operator[](uint32_t index) const { return buffer_[index]; }

  // Block size for a text of n bytes: the smallest multiple of 8 above n (0 for n = 0).
  static uint64_t BlockSizeFor(uint64_t n) { return n == 0 ? 0 : (n / 8 + 1) * 8; }

 private:
  // Gives the string a block of exactly the rule's size for newLength, keeping the text up to
  // keep bytes. On failure the string becomes empty with no block and false is returned.
  bool Reallocate(uint32_t newLength, uint32_t keep);
  void Release();

  uint32_t length_ = 0;
  char* buffer_ = nullptr;
  uint32_t capacity_ = 0;
};

// Text after the last "." of the name (anywhere in the path), or null when there is none.
QOR_API const char* FileExtension(const char* name);
QOR_API qor_String FileExtension(const qor_String& name);
// Everything up to and including the last "\" or "/"; empty when there is neither.
QOR_API qor_String FilePathOf(const char* path);
// XOR of the file's little-endian 32-bit words, started from qor_FileChecksumSeed, as unsigned
// decimal text; the empty string when the file cannot be opened.
QOR_API qor_String FileChecksum(const char* path);

}  // namespace ns_qorlib
