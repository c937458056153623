#include "core/qor_stringlist.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ns_qorlib {

const char* qor_StringList::ClassName() const { return "qor_StringList"; }

void qor_StringList::AddAll(const qor_StringList& other, int32_t index) {
  for (uint32_t i = 0; i < other.Count(); ++i) Add(other.Get(static_cast<int32_t>(i)), index);
}

qor_StringArray::qor_StringArray(bool sorted) : qor_StringList(sorted) {
  items_ = static_cast<qor_String**>(qor_Allocate(sizeof(qor_String*) * kInitialSlots));
  if (items_ != nullptr) capacity_ = kInitialSlots;
}

qor_StringArray::~qor_StringArray() {
  Clear();
  qor_Free(items_);
}

const char* qor_StringArray::ClassName() const { return "qor_StringArray"; }

int32_t qor_StringArray::Add(const qor_String& text, int32_t index) {
  if (maximum_ != 0 && count_ >= maximum_) return -1;
  if (count_ >= 2147483647u) return -1;
  if (sorted_) {
    if (IndexOf(text) >= 0) return -1;
    index = static_cast<int32_t>(insertPosition_);
  } else if (index < 0 || static_cast<uint32_t>(index) > count_) {
    index = static_cast<int32_t>(count_);
  }
  if (count_ == capacity_) {
    auto** block = static_cast<qor_String**>(
        qor_Allocate(sizeof(qor_String*) * (uint64_t{capacity_} + kGrowSlots)));
    if (block == nullptr) return -1;
    if (count_ > 0) std::memcpy(block, items_, sizeof(qor_String*) * count_);
    qor_Free(items_);
    items_ = block;
    capacity_ += kGrowSlots;
  }
  qor_String* copy = text.Clone();
  if (copy->Length() != text.Length()) {  // the copy ran out of memory
    delete copy;
    return -1;
  }
  std::memmove(items_ + index + 1, items_ + index, sizeof(qor_String*) * (count_ - index));
  items_[index] = copy;
  ++count_;
  return index;
}

bool qor_StringArray::Remove(int32_t index) {
  delete items_[index];
  std::memmove(items_ + index, items_ + index + 1, sizeof(qor_String*) * (count_ - index - 1));
  --count_;
  items_[count_] = nullptr;
  if (uint64_t{count_} + kShrinkSlots < capacity_) {
    uint32_t newCapacity = capacity_ - kShrinkSlots;
    auto** block = static_cast<qor_String**>(qor_Allocate(sizeof(qor_String*) * newCapacity));
    if (block != nullptr) {  // without memory the larger block simply stays
      if (count_ > 0) std::memcpy(block, items_, sizeof(qor_String*) * count_);
      qor_Free(items_);
      items_ = block;
      capacity_ = newCapacity;
    }
  }
  return true;
}

int32_t qor_StringArray::IndexOf(const qor_String& text) {
  if (!sorted_) {
    for (uint32_t i = 0; i < count_; ++i) {
      if (items_[i]->Equals(text)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int r = text.Compare(*items_[mid]);
    if (r == 0) return static_cast<int32_t>(mid);
    if (r < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  insertPosition_ = lo;
  return -1;
}

void qor_StringArray::Clear() {
  while (count_ > 0) Remove(static_cast<int32_t>(count_ - 1));
}

namespace {

// Only directories that are created are Windows-style paths worth converting: format files
// written on Windows name their output folders with "\". Every other path is a Linux name, where
// "\" is an ordinary character of a file or folder name.
std::string WithForwardSlashes(const char* path) {
  std::string s = path == nullptr ? std::string() : std::string(path);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string Join(const std::string& directory, const char* name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct DirectoryId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryId& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct DirectoryIdHash {
  size_t operator()(const DirectoryId& id) const {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.inode) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<uint64_t>(id.device));
  }
};

struct Entry {
  std::string name;
  bool isDirectory;
  DirectoryId id;
};

// Lists the visible entries of a directory in the order the file system returns them. Links are
// followed: a link to a file is that file, a link to a folder is a folder.
int ListDirectory(const std::string& directory, std::vector<Entry>* entries) {
  DirHandle dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return errno != 0 ? errno : ENOENT;
  while (dirent* e = readdir(dir.get())) {
    if (e->d_name[0] == '.') continue;  // hidden entries, "." and ".."
    if (e->d_type == DT_REG) {  // most entries: a file needs no further look
      entries->push_back({e->d_name, false, {0, 0}});
      continue;
    }
    std::string full = Join(directory, e->d_name);
    struct stat st {};
    if (stat(full.c_str(), &st) != 0) continue;  // a dangling link is not an entry
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    entries->push_back({e->d_name, S_ISDIR(st.st_mode), {st.st_dev, st.st_ino}});
  }
  return 0;
}

// The real folders one walk has entered or decided to enter. Links and bind mounts can show a
// folder under many names, inside itself or inside each other; walking every name would never
// end (or grow as 2^depth), so each real folder is entered once, under the first name met.
class Visited {
 public:
  // The start folder and every folder above it count as entered: a link up to one of them (to
  // "/", to the home folder) would otherwise scan everything around the start folder.
  explicit Visited(const std::string& root) {
    std::string path = root.empty() ? "." : root;
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      Mark(path);
      return;
    }
    std::string level = real;
    free(real);
    for (;;) {
      Mark(level);
      size_t slash = level.find_last_of('/');
      if (slash == std::string::npos || level == "/") break;
      level = slash == 0 ? "/" : level.substr(0, slash);
    }
  }

  // True the first time a folder is met.
  bool Enter(const DirectoryId& id) { return ids_.insert(id).second; }

 private:
  void Mark(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) ids_.insert({st.st_dev, st.st_ino});
  }

  std::unordered_set<DirectoryId, DirectoryIdHash> ids_;
};

// The subdirectories of `entries` not met before, marked as met: all of them before any is
// walked, so a folder keeps the shortest of its names.
std::vector<std::string> NewSubdirectories(const std::string& directory,
                                           const std::vector<Entry>& entries, Visited* visited) {
  std::vector<std::string> subdirectories;
  for (const Entry& entry : entries) {
    if (entry.isDirectory && visited->Enter(entry.id)) {
      subdirectories.push_back(Join(directory, entry.name.c_str()));
    }
  }
  return subdirectories;
}

int Walk(const std::string& directory, const char* pattern, qor_WalkCallback callback, bool recurse,
         uint32_t mask, uint32_t value, void* userData, Visited* visited) {
  std::vector<Entry> entries;
  int error = ListDirectory(directory, &entries);
  if (error != 0) return error;

  for (const Entry& entry : entries) {
    if (fnmatch(pattern, entry.name.c_str(), FNM_CASEFOLD) != 0) continue;
    uint32_t attributes = entry.isDirectory ? qor_AttributeDirectory : qor_AttributeNormal;
    if ((attributes & mask) != value) continue;
    if (callback(Join(directory, entry.name.c_str()).c_str(), userData) != 0) return 0;
  }
  if (!recurse) return 0;
  for (const std::string& subdirectory : NewSubdirectories(directory, entries, visited)) {
    Walk(subdirectory, pattern, callback, recurse, mask, value, userData, visited);
  }
  return 0;
}

struct Listed {
  std::string path;
  std::vector<Entry> entries;
};

// Reports the files of one listed folder, pattern by pattern; a stop ends only that pattern.
void ReportMatches(const Listed& folder, const std::vector<std::string>& patterns,
                   qor_WalkCallback callback, void* userData) {
  for (const std::string& pattern : patterns) {
    for (const Entry& entry : folder.entries) {
      if (entry.isDirectory || fnmatch(pattern.c_str(), entry.name.c_str(), FNM_CASEFOLD) != 0) {
        continue;
      }
      if (callback(Join(folder.path, entry.name.c_str()).c_str(), userData) != 0) break;
    }
  }
}

// Searches all subfolders of a folder before any of their subfolders, listing each folder once
// for all patterns.
void FindBelow(const Listed& folder, const std::vector<std::string>& patterns,
               qor_WalkCallback callback, void* userData, Visited* visited) {
  std::vector<Listed> children;
  for (std::string& path : NewSubdirectories(folder.path, folder.entries, visited)) {
    Listed child{std::move(path), {}};
    if (ListDirectory(child.path, &child.entries) != 0) continue;
    ReportMatches(child, patterns, callback, userData);
    children.push_back(std::move(child));
  }
  for (const Listed& child : children) FindBelow(child, patterns, callback, userData, visited);
}

// The library below every other layer keeps its own copy of pxb::IsDirectory
// (platform/filesystem.h), which it cannot link.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int WalkDirectory(const char* directory, const char* pattern, qor_WalkCallback callback,
                  bool recurse, uint32_t mask, uint32_t value, void* userData) {
  if (pattern == nullptr || callback == nullptr) return EINVAL;
  std::string root = directory == nullptr ? std::string() : std::string(directory);
  Visited visited(root);
  return Walk(root, pattern, callback, recurse, mask, value, userData, &visited);
}

void FindFiles(const char* root, const char* patternList, qor_WalkCallback callback, bool recurse,
               void* userData) {
  if (patternList == nullptr || callback == nullptr) return;
  std::vector<std::string> patterns;
  const char* start = patternList;
  for (const char* p = patternList; *p != '\0'; ++p) {
    if (*p != ';') continue;
    constexpr size_t kMaxPattern = 63;
    size_t n = static_cast<size_t>(p - start);
    if (n > 0) patterns.emplace_back(start, n < kMaxPattern ? n : kMaxPattern);
    start = p + 1;
  }
  Listed top{root == nullptr ? std::string() : std::string(root), {}};
  if (ListDirectory(top.path, &top.entries) != 0) return;
  ReportMatches(top, patterns, callback, userData);
  if (!recurse) return;
  Visited visited(top.path);
  FindBelow(top, patterns, callback, userData, &visited);
}

int CreateDirectoryPath(const char* path, bool createParents) {
  constexpr int kFailed = 3;
  std::string target = WithForwardSlashes(path);
  if (target.empty()) return kFailed;
  if (!createParents) return mkdir(target.c_str(), 0777) == 0 ? 0 : kFailed;

  size_t scan = target[0] == '/' ? 1 : 0;  // an absolute path starts after its root
  while (scan <= target.size()) {
    size_t separator = target.find('/', scan);
    if (separator == std::string::npos) separator = target.size();
    std::string prefix = target.substr(0, separator);
    if (separator > scan && !IsDirectory(prefix)) {
      if (mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectory(prefix))) {
        return kFailed;
      }
    }
    scan = separator + 1;
  }
  return 0;
}

int CollectToStringArray(const char* path, void* userData) {
  return static_cast<qor_StringArray*>(userData)->Add(qor_String(path), -1) < 0 ? 1 : 0;
}

}  // namespace ns_qorlib
