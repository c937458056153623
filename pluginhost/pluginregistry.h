// The program-wide registry of plugin functions: filled once from the plugin libraries below the
// application's plugins directory, read-only afterwards and shared by every thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/qor_arrays.h"
#include "core/qor_image.h"
#include "core/qor_string.h"
#include "pluginhost/pluginfunction.h"
#include "pluginhost/stdfuncdll.h"

class PXBPluginRegistry {
 public:
  // Receives one line per library for the start-up logo.
  using LogoLineCallback = std::function<void(const ns_qorlib::qor_String& line)>;

  PXBPluginRegistry();
  PXBPluginRegistry(const PXBPluginRegistry&) = delete;
  PXBPluginRegistry& operator=(const PXBPluginRegistry&) = delete;
  // The libraries themselves stay loaded.
  ~PXBPluginRegistry();

  // Loads every "*.so" below pluginDirectory (subdirectories included) and registers its
  // functions, "Info - " ones excepted. Libraries are taken from the last path to the first, in
  // the order of a walk that visits each directory's files by name before its subdirectories, so
  // of two libraries offering one display name the later one in that order wins. For each usable
  // library logoLine (when set) gets its extension list followed by libraryLineSuffix. Files that
  // are no usable library are skipped silently. Replaces the result of an earlier Scan.
  void Scan(const char* pluginDirectory, const LogoLineCallback& logoLine,
            const char* libraryLineSuffix);

  int32_t Count() const;
  // Null when index is out of range.
  const ns_qorlib::qor_PluginFunction* Get(int32_t index) const;
  // Index of the function with exactly this display name, or -1.
  int32_t IndexOf(const char* displayName) const;
  // Index of the first "Load - " function whose extension list contains "." + extension
  // (lower case, without the point), or -1. A substring match: "jp" finds "*.jpg;".
  int32_t FindLoader(const char* extension) const;
  // The loader for what the file's first bytes say it is (a PNG named ".jpg"), or -1 when they
  // match no known signature or no loader reads that kind.
  int32_t FindLoaderByContent(const char* path) const;
  // The extension a Save function gives the files it writes (".png"): the first pattern of its
  // own extension list; "" when it answers none.
  std::string SaverExtension(int32_t index) const;
  // Whether files with this extension (lower case, no point) are a kind whose first bytes name
  // it, so a loader's refusal may mean a wrong name. Camera raw files are TIFF inside but are
  // not meant for the TIFF loader.
  static bool HasSignatureKind(const char* extension);
  // The picture kind a file's first bytes announce, as an extension ("png", "jpg"), or "".
  static std::string SignatureExtension(const char* path);

  // Every extension list that some loader reported, concatenated ("*.bmp;*.gif;").
  const ns_qorlib::qor_String& ReadableExtensions() const;

  // Loads path into image with the loader for its extension (the text after the last "." of the
  // file name, lower-cased; a name without one matches the first loader). Returns the loader's
  // result, 1 when the loader threw, or -1 when no loader matches.
  int32_t LoadImageFile(const char* path, ns_qorlib::qor_Image* image,
                        const char* loadOptionsPath) const;

  // The usable libraries, in the order they were registered.
  int32_t LibraryCount() const;
  const StandardFunctionDLL::StdFuncDLL* Library(int32_t index) const;

 private:
  void Register(const StandardFunctionDLL::StdFuncDLL& library,
                const ns_qorlib::qor_String& extensions);

  ns_qorlib::qor_SortableObjectArray<ns_qorlib::qor_PluginFunction> functions_;
  std::vector<std::unique_ptr<StandardFunctionDLL::StdFuncDLL>> libraries_;
  ns_qorlib::qor_String readableExtensions_;
};
