// Lists of owned strings and the directory helpers.
#pragma once

#include "core/qor_string.h"

namespace ns_qorlib {

class QOR_API qor_StringList : public qor_Base {
 public:
  explicit qor_StringList(bool sorted) : sorted_(sorted) {}
  const char* ClassName() const override;

  // Index of the new entry or -1. The list stores a copy.
  virtual int32_t Add(const qor_String& text, int32_t index) = 0;
  virtual void AddAll(const qor_StringList& other, int32_t index);
  virtual bool Remove(int32_t index) = 0;
  virtual const qor_String& Get(int32_t index) const = 0;
  virtual int32_t IndexOf(const qor_String& text) = 0;

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  bool Sorted() const { return sorted_; }

 protected:
  bool sorted_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  uint32_t maximum_ = 0;  // 0: no bound
};

// Starts with 24 slots, grows by 16, and gives back 20 slots whenever a removal leaves more than
// 20 unused.
class QOR_API qor_StringArray : public qor_StringList {
 public:
  static constexpr uint32_t kInitialSlots = 24;
  static constexpr uint32_t kGrowSlots = 16;
  static constexpr uint32_t kShrinkSlots = 20;

  explicit qor_StringArray(bool sorted = false);
  qor_StringArray(const qor_StringArray&) = delete;
  qor_StringArray& operator=(const qor_StringArray&) = delete;
  ~qor_StringArray() override;
  const char* ClassName() const override;

  using qor_StringList::Add;
  int32_t Add(const qor_String& text, int32_t index) override;
  int32_t Add(const qor_String& text) { return Add(text, -1); }
  bool Remove(int32_t index) override;
  const qor_String& Get(int32_t index) const override { return *items_[index]; }
  int32_t IndexOf(const qor_String& text) override;
  void Clear();

  // Where the last search of a sorted array would have put its string.
  uint32_t InsertPosition() const { return insertPosition_; }

 private:
  uint32_t insertPosition_ = 0;
  qor_String** items_ = nullptr;
};

// Directory entry attributes as the walk reports them.
inline constexpr uint32_t qor_AttributeDirectory = 0x10;
inline constexpr uint32_t qor_AttributeNormal = 0x80;

// Receives the full path of an entry; a non-zero result stops the walk.
using qor_WalkCallback = int (*)(const char* path, void* userData);

// Calls back for the entries of directory whose names match pattern (case-insensitive wildcards
// "*" and "?") and whose attributes AND mask equal value, then walks the subdirectories when
// recurse is set. Names starting with "." are hidden and never reported. A stop requested inside
// a subdirectory ends only that subdirectory. Returns 0 when the directory could be read,
// otherwise the system error of opening it.
QOR_API int WalkDirectory(const char* directory, const char* pattern, qor_WalkCallback callback,
                          bool recurse, uint32_t mask, uint32_t value, void* userData);

// Reports the files below root that match the patterns of patternList: the pieces that end in
// ";" (a trailing piece without ";" is ignored). Every directory is searched once per pattern,
// so a file matching two patterns is reported twice.
QOR_API void FindFiles(const char* root, const char* patternList, qor_WalkCallback callback,
                       bool recurse, void* userData);

// 0 on success, 3 on failure. With createParents every missing level is created from the top.
QOR_API int CreateDirectoryPath(const char* path, bool createParents);

// Stock callback: adds the path to the qor_StringArray passed as user data.
QOR_API int CollectToStringArray(const char* path, void* userData);

}  // namespace ns_qorlib
