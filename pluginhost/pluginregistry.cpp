/*
 * Finds shared libraries under a plugin directory, loads each and registers its named functions in
 * one list kept by display name, collecting each library's loader extensions on the way. Scan
 * clears earlier results and must run before any lookup. Libraries are visited in reverse walk
 * order, and a name that Add refuses is logged, so a repeated name stays with the library latest
 * in walk order. Lookups go by display name, by file extension or by a file's leading bytes. The
 * loaded libraries stay owned by the registry.
 */
#include "pluginhost/pluginregistry.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>

#include "core/qor_stringlist.h"
#include "pluginhost/debuglog.h"
#include "pluginhost/plugincall.h"

using ns_qorlib::qor_PluginFunction;
using ns_qorlib::qor_String;
using StandardFunctionDLL::StdFuncDLL;

namespace {

// Splits on every '/' and keeps empty parts: "/a" gives "" and "a", and "x/" ends with an empty
// part because start may equal the size.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The order of a directory walk that lists each directory's files by name, then descends into its
// subdirectories by name. Sorting keeps the winner of a duplicate independent of the file system.
bool WalkOrderLess(const std::string& a, const std::string& b) {
  std::vector<std::string_view> left = Components(a), right = Components(b);
  for (size_t k = 0; k < left.size() && k < right.size(); ++k) {
    bool leftIsFile = k + 1 == left.size(), rightIsFile = k + 1 == right.size();
    // At the first depth where one path ends, its file sorts first: "p/z.so" precedes "p/a/b.so"
    // because "z.so" is a file at depth 1.
    if (leftIsFile != rightIsFile) return leftIsFile;
    if (left[k] != right[k]) return left[k] < right[k];
  }
  // Reached only for equal paths, which then compare as not less.
  return left.size() < right.size();
}

// Asks the function for its extension list with a 256-byte buffer; empty on any refusal.
qor_String ExtensionsOf(pxb::plugin::PluginFunction loader) {
  // Room beyond the announced size, so a plugin that ignores the size cannot reach our stack.
  char buffer[pxb::plugin::kExtensionBufferSize + 1024] = {};
  int32_t status = -1;
  int32_t size = static_cast<int32_t>(pxb::plugin::kExtensionBufferSize);
  int32_t request = 0;
  // Matches the extensions request AnswerRequest expects; the request code travels in types[0],
  // not in request.
  void* values[] = {&request, &status, nullptr, buffer, &size};
  const int32_t types[] = {pxb::plugin::kRequestExtensions, pxb::plugin::kTypeInteger,
                           pxb::plugin::kTypeUnused, pxb::plugin::kTypeString,
                           pxb::plugin::kTypeInteger};
  // Status is not checked: a refused or too-small request leaves the zeroed buffer, which gives an
  // empty string.
  if (!pxb::plugin::GuardedCall(loader, values, types, 5)) return qor_String();
  // Caps the text at 255 bytes even if the plugin wrote past the size it was given.
  buffer[pxb::plugin::kExtensionBufferSize - 1] = '\0';
  return qor_String(buffer);
}

}  // namespace

PXBPluginRegistry::PXBPluginRegistry() : functions_(true) {}

PXBPluginRegistry::~PXBPluginRegistry() = default;

void PXBPluginRegistry::Scan(const char* pluginDirectory, const LogoLineCallback& logoLine,
                             const char* libraryLineSuffix) {
  functions_.Clear();
  libraries_.clear();
  readableExtensions_ = "";

  std::vector<std::string> paths;
  {
    ns_qorlib::qor_StringArray found;
    ns_qorlib::WalkDirectory(pluginDirectory, "*.so", &ns_qorlib::CollectToStringArray, true,
                             ns_qorlib::qor_AttributeDirectory, 0, &found);
    for (uint32_t i = 0; i < found.Count(); ++i) {
      paths.emplace_back(found.Get(static_cast<int32_t>(i)).CStr());
    }
  }
  std::sort(paths.begin(), paths.end(), WalkOrderLess);

  for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
    auto library = std::make_unique<StdFuncDLL>();
    // A library that fails to load is skipped and gets no logo line.
    if (!library->Load(path->c_str())) continue;

    qor_String extensions;
    int32_t loader = library->LastLoader();
    // Only the last loader is asked; every function of the library, saver included, gets this
    // list, even when it is empty.
    if (loader >= 0) extensions = ExtensionsOf(library->FunctionPointer(loader));
    readableExtensions_.Append(extensions);

    Register(*library, extensions);
    libraries_.push_back(std::move(library));
    if (logoLine) logoLine(extensions + (libraryLineSuffix != nullptr ? libraryLineSuffix : ""));
  }
}

void PXBPluginRegistry::Register(const StdFuncDLL& library, const qor_String& extensions) {
  char name[pxb::plugin::kNameBufferSize];
  for (int32_t i = 0; i < library.Count(); ++i) {
    if (!library.FunctionName(i, name)) continue;
    if (pxb::plugin::HasPrefix(name, pxb::plugin::kInfoPrefix)) continue;
    // The first function of a repeated name keeps it.
    pxb::plugin::PluginFunction entry = library.FindFunction(name);
    if (entry == nullptr) continue;
    qor_PluginFunction function(name, extensions, entry);
    // Add refuses a name already present, so the library registered earlier keeps it.
    if (functions_.Add(&function) < 0) {
      pxb::plugin::DebugLog("plugin %s: \"%s\" already registered by another library",
                            library.Path().CStr(), name);
    }
  }
}

int32_t PXBPluginRegistry::Count() const { return static_cast<int32_t>(functions_.Count()); }

const qor_PluginFunction* PXBPluginRegistry::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return functions_.Get(index);
}

int32_t PXBPluginRegistry::IndexOf(const char* displayName) const {
  if (displayName == nullptr) return -1;
  // Compare uses the name alone, so a needle without extensions or entry finds the entry.
  qor_PluginFunction needle(displayName, qor_String(), nullptr);
  return functions_.IndexOf(&needle, 0);
}

int32_t PXBPluginRegistry::FindLoader(const char* extension) const {
  // Example: "png" becomes ".png", which is found inside "*.bmp;*.png;". The first Load function
  // in name order whose list contains it wins.
  qor_String needle = qor_String(".") + (extension != nullptr ? extension : "");
  for (int32_t i = 0; i < Count(); ++i) {
    const qor_PluginFunction* function = functions_.Get(i);
    if (function->Name().StartsWith(pxb::plugin::kLoadPrefix) &&
        function->Extensions().Find(needle) >= 0) {
      return i;
    }
  }
  return -1;
}

std::string PXBPluginRegistry::SignatureExtension(const char* path) {
  unsigned char head[16] = {};
  std::unique_ptr<FILE, int (*)(FILE*)> file(path != nullptr ? std::fopen(path, "rb") : nullptr,
                                             &std::fclose);
  if (!file) return std::string();
  size_t n = std::fread(head, 1, sizeof head, file.get());
  auto starts = [&](const char* magic, size_t length, size_t at = 0) {
    return n >= at + length && std::memcmp(head + at, magic, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (starts("\xff\xd8\xff", 3)) return "jpg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "gif";
  if (starts("BM", 2) && n >= 14) return "bmp";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tif";
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "webp";
  // The box type sits at offset 4 and the major brand at offset 8.
  if (starts("ftyp", 4, 4)) {
    if (starts("avif", 4, 8) || starts("avis", 4, 8)) return "avif";
    if (starts("heic", 4, 8) || starts("heix", 4, 8) || starts("mif1", 4, 8) ||
        starts("msf1", 4, 8) || starts("hevc", 4, 8)) {
      return "heic";
    }
  }
  return std::string();
}

// Case-insensitive. LoadImageFile retries by content only when the extension is one of these kinds
// or has no loader at all.
bool PXBPluginRegistry::HasSignatureKind(const char* extension) {
  static const char* const kKinds[] = {"bmp", "dib", "gif", "jpg", "jpeg", "jpe", "jfif", "png",
                                       "tif", "tiff", "webp", "heic", "heif", "avif"};
  if (extension == nullptr) return false;
  for (const char* kind : kKinds) {
    if (strcasecmp(kind, extension) == 0) return true;
  }
  return false;
}

int32_t PXBPluginRegistry::FindLoaderByContent(const char* path) const {
  std::string extension = SignatureExtension(path);
  return extension.empty() ? -1 : FindLoader(extension.c_str());
}

std::string PXBPluginRegistry::SaverExtension(int32_t index) const {
  const qor_PluginFunction* function = Get(index);
  if (function == nullptr) return std::string();
  // The list is asked of the function itself, because the stored Extensions belong to the
  // library's last loader.
  std::string list = ExtensionsOf(function->Entry()).CStr();
  // "*.png;*.PNG;" -> ".png"
  if (list.size() < 3 || list.compare(0, 2, "*.") != 0) return std::string();
  size_t end = list.find(';');
  // For "*.png;*.PNG;" end is 5, so substr(1, 4) gives ".png"; with no ';' the whole rest is
  // taken.
  std::string extension = list.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  if (extension.size() < 2 || extension.find_first_of("/\\*?") != std::string::npos) return std::string();
  return extension;
}

const qor_String& PXBPluginRegistry::ReadableExtensions() const { return readableExtensions_; }

int32_t PXBPluginRegistry::LoadImageFile(const char* path, ns_qorlib::qor_Image* image,
                                         const char* loadOptionsPath) const {
  // Preset 1, so a loader that never writes the result slot reads as a failure; a throw also
  // counts as 1.
  constexpr int32_t kPreset = 1;
  if (path == nullptr) return -1;
  const char* name = std::strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  const char* dot = std::strrchr(name, '.');
  // Only the last path component is searched for a dot: "a.d/file" gives "", and "x/IMG.JPG" gives
  // "jpg".
  qor_String extension = qor_String(dot == nullptr ? "" : dot + 1).ToLower();
  int32_t index = FindLoader(extension.CStr());
  int32_t result = -1;
  if (index >= 0) {
    pxb::plugin::CallOutcome outcome =
        pxb::plugin::CallLoad(functions_.Get(index)->Entry(), path, image, loadOptionsPath, kPreset);
    result = outcome.threw ? kPreset : outcome.result;
    // Success also needs a non-empty image; a zero result with a 0x0 picture falls through to the
    // content check.
    if (result == 0 && image->Width() > 0 && image->Height() > 0) return 0;
  }
  // The name may lie about the content: try the loader the first bytes point to.
  if (index >= 0 && !HasSignatureKind(extension.CStr())) return result;
  int32_t byContent = FindLoaderByContent(path);
  // Stops when the bytes name no known kind or lead to the loader already tried; result is -1 when
  // no loader matched the extension.
  if (byContent < 0 || byContent == index) return result;
  pxb::plugin::CallOutcome outcome = pxb::plugin::CallLoad(functions_.Get(byContent)->Entry(), path,
                                                           image, loadOptionsPath, kPreset);
  return outcome.threw ? kPreset : outcome.result;
}

int32_t PXBPluginRegistry::LibraryCount() const { return static_cast<int32_t>(libraries_.size()); }

const StdFuncDLL* PXBPluginRegistry::Library(int32_t index) const {
  if (index < 0 || index >= LibraryCount()) return nullptr;
  return libraries_[static_cast<size_t>(index)].get();
}
