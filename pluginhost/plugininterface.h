// The binary contract between Pixbrook and its plugin libraries. Host and plugins include this
// header and link the core library; nothing else is shared.
//
// A library exports three C functions (GetExportedFunctionCount, GetExportedFunctionName,
// GetExportedFunctionPointer). Each function it offers has a display name "<Category> - <name>"
// and is called with a block of argument pointers, a parallel array of type codes and a count.
// Entry 0 is the result slot of an ordinary call, or carries a request code that asks the function
// to describe itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "core/qor_image.h"

// stdcall only matters to a 32-bit Windows build; on x86-64 there is one calling convention.
#if defined(_WIN32) && !defined(_WIN64)
#define PXB_STDCALL __stdcall
#else
#define PXB_STDCALL
#endif

#define PXB_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace pxb::plugin {

// ---- type codes and request codes

enum TypeCode : int32_t {
  kTypeUnused = 3,         // a pointer that must be null
  kTypeInteger = 5,        // int32_t*, in/out
  kTypeString = 9,         // const char*, NUL-terminated, never null
  kTypeStringOut = 10,     // const char**: receives the address of a static text
  kTypePointer = 1000,     // untyped, never null
  kTypeImage = 1002,       // ns_qorlib::qor_Image*
  kRequestDescribe = 32000,
  kRequestDocument = 32001,
  kRequestCount = 32002,
  kTypeDocumentTable = 32003,  // ParameterDocumentation** : address of the caller's table pointer
  kRequestExtensions = 32004,
};

enum Direction : int32_t { kInput = 1, kOutput = 2 };

// Results of ValidateArguments.
enum Validation : int32_t { kValid = 0, kTypeMismatch = 1, kMissingArgument = 2, kCountMismatch = 3 };

// Statuses of the extensions request.
inline constexpr int32_t kExtensionsCopied = 0;
inline constexpr int32_t kExtensionsBufferTooSmall = 1;
inline constexpr int32_t kExtensionsReservedNotNull = 65537;

// Result a function reports when its work threw an exception.
inline constexpr int32_t kResultInternalError = -2;

inline constexpr int32_t kMaxArguments = 8;
inline constexpr size_t kNameBufferSize = 256;  // display names are at most 255 bytes
inline constexpr size_t kExtensionBufferSize = 256;

// Information tags the codec plugins use to carry metadata from a loader to a saver, beside the
// tags of qor_InfoTag.
inline constexpr uint8_t kInfoExif = 40;        // the raw EXIF block, starting with "Exif\0\0"
inline constexpr uint8_t kInfoIccProfile = 41;  // an ICC colour profile

// How a function tells the host more than its result code. A plugin that does not know these
// tags simply never sets them, and the host then judges by the code alone.
//
// A loader that kept a damaged picture (rows read before the data ended, corrupt data the
// decoder stepped over) returns 0 and leaves this text on the image: the decoder's reason,
// for example "truncated: 120 of 480 rows read". The host converts the picture but names the
// file as damaged and ends the run with a failure status. A file that is complete but for its
// trailer (the end marker of a JPEG, the trailer of a GIF) gets no such text.
inline constexpr uint8_t kInfoDamaged = 42;
// A function that fails leaves the reason here, beside its non-zero result: on the image it was
// given to load, on the image it was given to save, on the destination of a Process call. The
// text says why in a user's words ("No space left on device", "unsupported bit count 2").
inline constexpr uint8_t kInfoFailureReason = 43;
// The host puts the format's output mode on the image of every Save call (32-bit value, 0 one
// file per picture, 1 every picture into one file). A saver that can collect pictures follows
// it instead of its own option section, so one setting decides.
inline constexpr uint8_t kInfoOutputMode = 44;
// Shrink on load. Before a load the host may put on the image the smallest size the format's
// first step needs: three 32-bit values, width, height and flags (LoadTarget). A loader that can
// decode at a reduced scale (JPEG DCT scaling, WebP scaled decoding, half-size raw) may pick the
// smallest scale whose picture still reaches the target, and then leaves the full size it
// shrank from under kInfoShrunkFrom (two 32-bit values, width and height), so the host sizes
// the step as for the full picture. A loader that cannot shrink ignores the target; the host
// removes both items after the load.
inline constexpr uint8_t kInfoLoadTarget = 45;
inline constexpr uint8_t kInfoShrunkFrom = 46;
// The host puts this on the image of a Save call (32-bit value, 1) when the format leaves out
// the photograph's metadata: the saver then writes no EXIF block and no ICC profile. What the
// file format itself needs to show the picture the right way up (a TIFF orientation tag, a HEIF
// rotation box) is still written.
inline constexpr uint8_t kInfoStripMetadata = 47;

struct LoadTarget {
  uint32_t width = 0;  // 0: no demand on this side
  uint32_t height = 0;
  uint32_t flags = 0;
  // Reaching one side is enough (a picture fitted inside a box, or a long side).
  static constexpr uint32_t kEitherSide = 1;
  // The sides are meant as the picture is seen: swapped for a picture marked as turned a quarter
  // (EXIF orientation 5 to 8).
  static constexpr uint32_t kAsSeen = 2;
  // Width and height are percentages of the picture's own sides, which only the loader knows.
  static constexpr uint32_t kPercent = 4;
};
static_assert(sizeof(LoadTarget) == 12);

// The target the host left on the image, or false when there is none (or a malformed one).
inline bool ReadLoadTarget(const ns_qorlib::qor_Image& image, LoadTarget* target) {
  uint32_t size = 0;
  const void* data = image.GetInfo(kInfoLoadTarget, &size);
  if (data == nullptr || size != sizeof(LoadTarget)) return false;
  std::memcpy(target, data, sizeof(LoadTarget));
  return target->width != 0 || target->height != 0;
}

// A side of length `full` decoded at eighths/8, rounded up as libjpeg does.
inline uint64_t ScaledSide(uint32_t full, uint32_t eighths) {
  return (uint64_t{full} * eighths + 7) / 8;
}

// The smallest scale in eighths (1 to 8) at which a full x fullHeight picture still reaches the
// target; 8 (no shrinking) when nothing smaller does. `orientation` is the EXIF value the file
// carries (0 when none).
inline uint32_t ShrinkEighths(const LoadTarget& target, uint32_t fullWidth, uint32_t fullHeight,
                              uint32_t orientation) {
  uint64_t width = target.width;
  uint64_t height = target.height;
  if ((target.flags & LoadTarget::kPercent) != 0) {
    // Rounded down, as the host sizes the resize; a percentage is of the stored sides.
    width = uint64_t{fullWidth} * width / 100;
    height = uint64_t{fullHeight} * height / 100;
  } else if ((target.flags & LoadTarget::kAsSeen) != 0 && orientation >= 5 && orientation <= 8) {
    std::swap(width, height);
  }
  if (width == 0 && height == 0) return 8;  // a percentage of a tiny picture asks for nothing
  for (uint32_t eighths = 1; eighths < 8; ++eighths) {
    bool wide = width == 0 || ScaledSide(fullWidth, eighths) >= width;
    bool tall = height == 0 || ScaledSide(fullHeight, eighths) >= height;
    bool reaches = (target.flags & LoadTarget::kEitherSide) != 0
                       ? (width != 0 && ScaledSide(fullWidth, eighths) >= width) ||
                             (height != 0 && ScaledSide(fullHeight, eighths) >= height)
                       : wide && tall;
    if (reaches) return eighths;
  }
  return 8;
}

// Records on a shrunk picture the size it was shrunk from.
inline void MarkShrunkFrom(ns_qorlib::qor_Image* image, uint32_t fullWidth, uint32_t fullHeight) {
  uint32_t size[2] = {fullWidth, fullHeight};
  image->SetInfo(kInfoShrunkFrom, size, sizeof size, -2);
}

// Replaces the failure reason on image and returns code, so a function can `return Fail(...)`.
inline int32_t Fail(ns_qorlib::qor_Image* image, int32_t code, const char* reason) {
  if (image != nullptr) image->SetInfoText(kInfoFailureReason, reason);
  return code;
}
// Marks a loaded picture as damaged (keeps the first reason when called again).
inline void MarkDamaged(ns_qorlib::qor_Image* image, const char* reason) {
  if (image != nullptr && image->FindInfo(kInfoDamaged) < 0) image->SetInfoText(kInfoDamaged, reason);
}

// ---- display names

inline constexpr char kInfoPrefix[] = "Info - ";
inline constexpr char kLoadPrefix[] = "Load - ";
inline constexpr char kProcessPrefix[] = "Process - ";
inline constexpr char kSavePrefix[] = "Save - ";
// Not a function category: prefixes an option section read by the host before a call.
inline constexpr char kPreparePrefix[] = "Prepare - ";

inline bool HasPrefix(const char* name, const char* prefix) {
  return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// ---- parameter documentation record (1164 bytes, laid out for every compiler alike)

struct ParameterDocumentation {
  char name[129];          // at most 128 bytes of text
  char description[1025];  // at most 1024 bytes of text
  char padding[2];
  int32_t type;
  int32_t direction;
};
static_assert(sizeof(ParameterDocumentation) == 1164);
static_assert(offsetof(ParameterDocumentation, name) == 0);
static_assert(offsetof(ParameterDocumentation, description) == 129);
static_assert(offsetof(ParameterDocumentation, type) == 1156);
static_assert(offsetof(ParameterDocumentation, direction) == 1160);

// ---- exports

using PluginFunction = int32_t(PXB_STDCALL*)(void** values, const int32_t* types, int32_t count);
using GetExportedFunctionCountFn = int32_t (*)();
using GetExportedFunctionNameFn = int32_t(PXB_STDCALL*)(int32_t index, char* buffer);
using GetExportedFunctionPointerFn = int32_t(PXB_STDCALL*)(int32_t index, PluginFunction* entry);

inline constexpr char kExportCount[] = "GetExportedFunctionCount";
inline constexpr char kExportName[] = "GetExportedFunctionName";
inline constexpr char kExportPointer[] = "GetExportedFunctionPointer";

// ---- ordinary call blocks as the host builds them (entry 0 is the result slot)

inline constexpr int32_t kLoadCall[] = {kTypeInteger, kTypeString, kTypeImage, kTypeString};
// Destination first, then the read-only source, then the option file.
inline constexpr int32_t kProcessCall[] = {kTypeInteger, kTypeImage, kTypeImage, kTypeString};
// A closing call of a format that collects every image into one file passes "" as the path.
inline constexpr int32_t kSaveCall[] = {kTypeInteger, kTypeString, kTypeImage, kTypeString};
inline constexpr int32_t kOtherCall[] = {kTypeInteger, kTypeString};

// Checks a block against the expected type codes: 3 when entries are missing (or, unless
// leadingOnly, left over), 1 on a type that differs, 2 on a null string or pointer, else 0.
inline int32_t ValidateArguments(void* const* values, const int32_t* types, int32_t count,
                                 const int32_t* expected, int32_t expectedCount,
                                 bool leadingOnly = false) {
  if (values == nullptr || types == nullptr || count < 0) return kCountMismatch;
  for (int32_t i = 0; i < expectedCount; ++i) {
    if (i >= count) return kCountMismatch;
    if (types[i] != expected[i]) return kTypeMismatch;
    if ((expected[i] == kTypeString || expected[i] == kTypePointer) && values[i] == nullptr) {
      return kMissingArgument;
    }
  }
  if (!leadingOnly && count > expectedCount) return kCountMismatch;
  return kValid;
}

// ---- one declaration per function; the self-description answers are generated from it

struct ParameterDeclaration {
  const char* name;
  const char* description;
  int32_t type;
  int32_t direction;
};

inline constexpr ParameterDeclaration kReturnValueParameter = {
    "Return Value", "Used to signalize an error", kTypeInteger, kOutput};

struct FunctionDeclaration {
  const char* displayName;  // "Load - Load Bitmap"
  const char* shortName;    // "Load BMP"
  const char* description;  // one sentence
  const int32_t* callTypes;  // the ordinary call block, result slot included
  int32_t callTypeCount;
  bool validateLeadingOnly;  // accept further entries after callTypes (the unused option file)
  const ParameterDeclaration* parameters;  // documented entries, result slot first
  int32_t parameterCount;
  const char* extensions;  // "*.bmp;" for Load and Save functions, null for the others
};

namespace detail {

template <class T>
T* Slot(void** values, int32_t index) {
  return static_cast<T*>(values[index]);
}

inline void CopyLimited(char* target, const char* text, size_t limit) {
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  std::memcpy(target, text, n < limit ? n : limit);
}

}  // namespace detail

// Answers a self-description request; -1 when the block is no request this function knows.
inline int32_t AnswerRequest(const FunctionDeclaration& function, void** values,
                             const int32_t* types, int32_t count) {
  if (values == nullptr || types == nullptr || count < 1) return -1;
  static constexpr int32_t kDescribe[] = {kRequestDescribe, kTypeStringOut, kTypeStringOut};
  static constexpr int32_t kCount[] = {kRequestCount, kTypeInteger};
  static constexpr int32_t kDocument[] = {kRequestDocument, kTypeDocumentTable};
  static constexpr int32_t kExtensions[] = {kRequestExtensions, kTypeInteger, kTypeUnused,
                                            kTypeString, kTypeInteger};
  switch (types[0]) {
    case kRequestDescribe: {
      if (ValidateArguments(values, types, count, kDescribe, 3) != kValid) return -1;
      if (auto* name = detail::Slot<const char*>(values, 1)) *name = function.shortName;
      if (auto* text = detail::Slot<const char*>(values, 2)) *text = function.description;
      return 0;
    }
    case kRequestCount: {
      if (ValidateArguments(values, types, count, kCount, 2) != kValid) return -1;
      if (auto* n = detail::Slot<int32_t>(values, 1)) *n = function.parameterCount;
      return 0;
    }
    case kRequestDocument: {
      if (ValidateArguments(values, types, count, kDocument, 2) != kValid) return -1;
      auto** tableAddress = detail::Slot<ParameterDocumentation*>(values, 1);
      ParameterDocumentation* table = tableAddress == nullptr ? nullptr : *tableAddress;
      if (table == nullptr) return 0;
      for (int32_t i = 0; i < function.parameterCount; ++i) {
        ParameterDocumentation& record = table[i];
        std::memset(&record, 0, sizeof record);
        detail::CopyLimited(record.name, function.parameters[i].name, 128);
        detail::CopyLimited(record.description, function.parameters[i].description, 1024);
        record.type = function.parameters[i].type;
        record.direction = function.parameters[i].direction;
      }
      return 0;
    }
    case kRequestExtensions: {
      if (function.extensions == nullptr) return -1;
      if (ValidateArguments(values, types, count, kExtensions, 5) != kValid) return -1;
      auto* status = detail::Slot<int32_t>(values, 1);
      auto* size = detail::Slot<int32_t>(values, 4);
      if (values[2] != nullptr) {
        if (status != nullptr) *status = kExtensionsReservedNotNull;
        return 0;
      }
      if (status == nullptr || size == nullptr) return 0;
      auto needed = static_cast<int32_t>(std::strlen(function.extensions) + 1);
      if (*size < needed) {
        *status = kExtensionsBufferTooSmall;
      } else {
        std::memcpy(values[3], function.extensions, static_cast<size_t>(needed));
        *status = kExtensionsCopied;
      }
      *size = needed;
      return 0;
    }
    default:
      return -1;
  }
}

// Signature of the work of a function: gets a validated ordinary call, returns the result code.
using FunctionBody = int32_t (*)(void** values, const int32_t* types, int32_t count);

// The common entry of every plugin function: an ordinary call runs the body and stores its result;
// anything else is answered as a self-description request or refused with -1, untouched.
inline int32_t Dispatch(const FunctionDeclaration& function, FunctionBody body, void** values,
                        const int32_t* types, int32_t count) {
  if (ValidateArguments(values, types, count, function.callTypes, function.callTypeCount,
                        function.validateLeadingOnly) != kValid) {
    return AnswerRequest(function, values, types, count);
  }
  int32_t result;
  try {
    result = body(values, types, count);
  } catch (...) {  // nothing may unwind into the host
    result = kResultInternalError;
  }
  if (auto* slot = detail::Slot<int32_t>(values, 0)) *slot = result;
  return 0;
}

// ---- the library's function table and the three exports built on it

struct FunctionTableEntry {
  const FunctionDeclaration* declaration;
  PluginFunction entry;
};

template <size_t N>
int32_t TableName(const FunctionTableEntry (&table)[N], int32_t index, char* buffer) {
  if (index < 0 || static_cast<size_t>(index) >= N || buffer == nullptr) return 0;
  const char* name = table[index].declaration->displayName;
  size_t n = std::strlen(name);
  if (n > kNameBufferSize - 1) n = kNameBufferSize - 1;
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
  return 0;
}

template <size_t N>
int32_t TablePointer(const FunctionTableEntry (&table)[N], int32_t index, PluginFunction* entry) {
  if (index < 0 || static_cast<size_t>(index) >= N || entry == nullptr) return 0;
  *entry = table[index].entry;
  return 1;
}

}  // namespace pxb::plugin

// Defines the three exports of a library from its function table (an array of
// FunctionTableEntry). Use once per library, at global scope.
#define PXB_DEFINE_PLUGIN_EXPORTS(table)                                                      \
  PXB_PLUGIN_EXPORT int32_t GetExportedFunctionCount() {                                       \
    return static_cast<int32_t>(sizeof(table) / sizeof((table)[0]));                           \
  }                                                                                            \
  PXB_PLUGIN_EXPORT int32_t PXB_STDCALL GetExportedFunctionName(int32_t index, char* buffer) { \
    return ::pxb::plugin::TableName(table, index, buffer);                                     \
  }                                                                                            \
  PXB_PLUGIN_EXPORT int32_t PXB_STDCALL GetExportedFunctionPointer(                            \
      int32_t index, ::pxb::plugin::PluginFunction* entry) {                                   \
    return ::pxb::plugin::TablePointer(table, index, entry);                                   \
  }
