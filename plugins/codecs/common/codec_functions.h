// What the functions of the codec plugins share: their parameter documentation, the argument
// blocks of their calls and the steps every loader and saver takes around its codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"
#include "plugins/common/outputfile.h"

namespace pxb::codecs {

using plugin::kInput;
using plugin::kOutput;

inline constexpr plugin::ParameterDeclaration kLoadParameters[] = {
    plugin::kReturnValueParameter,
    {"File Name", "Full path of the image file to read", plugin::kTypeString, kInput},
    {"Image", "Pointer to the image object that receives the picture", plugin::kTypeImage, kOutput},
    {"Load Options", "Full path of the load-options file", plugin::kTypeString, kInput}};

inline constexpr plugin::ParameterDeclaration kSaveParameters[] = {
    plugin::kReturnValueParameter,
    {"File Name", "Output path; the written file gets the extension of its format",
     plugin::kTypeString, kInput},
    {"Image", "Pointer to the image object to write", plugin::kTypeImage, kInput},
    {"Options file", "Full path of the operation's option file", plugin::kTypeString, kInput}};

inline constexpr plugin::ParameterDeclaration kInfoParameters[] = {
    plugin::kReturnValueParameter,
    {"Version", "Packed version of the library, one byte per part", plugin::kTypeInteger, kOutput},
    {"Description", "What the library offers", plugin::kTypeStringOut, kOutput}};

inline constexpr int32_t kInfoCall[] = {plugin::kTypeInteger, plugin::kTypeInteger,
                                        plugin::kTypeStringOut};

// A loader takes path and image; the load-options file after them is read when it is there.
constexpr plugin::FunctionDeclaration LoaderDeclaration(const char* displayName,
                                                        const char* shortName,
                                                        const char* description,
                                                        const char* extensions) {
  return {displayName, shortName,       description, plugin::kLoadCall, 3,
          true,        kLoadParameters, 4,           extensions};
}

constexpr plugin::FunctionDeclaration SaverDeclaration(const char* displayName,
                                                       const char* shortName,
                                                       const char* description,
                                                       const char* extensions) {
  return {displayName, shortName,       description, plugin::kSaveCall, 4,
          false,       kSaveParameters, 4,           extensions};
}

constexpr plugin::FunctionDeclaration InfoDeclaration(const char* description) {
  return {"Info - GetInformation",
          "Information",
          description,
          kInfoCall,
          3,
          false,
          kInfoParameters,
          3,
          nullptr};
}

// The version one byte per part, the first part in the most significant byte.
constexpr int32_t PackedVersion(uint8_t major, uint8_t minor, uint8_t release, uint8_t build) {
  return static_cast<int32_t>((uint32_t{major} << 24) | (uint32_t{minor} << 16) |
                              (uint32_t{release} << 8) | build);
}

// The ordinary call of an Info function: version into entry 1, description into entry 2.
int32_t AnswerInformation(void** values, int32_t version, const char* description);

// The Info function of a codec library, the same for all of them but for the version and the
// description; each library names it in its function table with its own.
template <int32_t version, const char* description>
class InformationFunction {
 public:
  static constexpr plugin::FunctionDeclaration kDeclaration = InfoDeclaration(description);

  static int32_t PXB_STDCALL Entry(void** values, const int32_t* types, int32_t count) {
    return plugin::Dispatch(kDeclaration, &Run, values, types, count);
  }

  static constexpr plugin::FunctionTableEntry kTableEntry = {&kDeclaration, &Entry};

 private:
  static int32_t Run(void** values, const int32_t*, int32_t) {
    return AnswerInformation(values, version, description);
  }
};

struct LoadCall {
  const char* path;
  ns_qorlib::qor_Image* image;
  const char* optionsFile;  // null when the host passed none
};
LoadCall LoadArguments(void** values, const int32_t* types, int32_t count);

// Decodes a whole file from memory into the image; returns a result code. `context` carries the
// loader's options and anything it wants back.
using MemoryDecoder = int32_t (*)(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image,
                                  void* context);
// Reads the file and runs the decoder. On failure the image is left empty (no pixels, no frames),
// so that a failed load never passes for a picture, and carries the reason; a damaged mark the
// decoder left before it gave up goes with the picture. Marks of an earlier load are removed first.
int32_t LoadFile(const LoadCall& call, MemoryDecoder decode, void* context);

// The reason a failure with `code` gets when the failing step had nothing better to say.
const char* DefaultReason(int32_t code);

// "over the pixel limit of N pixels": the reason of every picture refused by the core's limit.
std::string PixelLimitReason();

// Fails with kTooLarge and the pixel-limit reason.
int32_t FailOverPixelLimit(ns_qorlib::qor_Image* image);

// Removes every item of `tag` from the image.
void RemoveInfo(ns_qorlib::qor_Image* image, uint8_t tag);

// Removes pixels and frames.
void ClearImage(ns_qorlib::qor_Image* image);

struct SaveCall {
  const char* path;
  ns_qorlib::qor_Image* image;
  const char* optionsFile;
};
SaveCall SaveArguments(void** values);

// The steps of a save before any encoding: output name by the saver rule, items 16 and 17 set
// (also when the save then fails), and the temporary file beside the target opened. kOk or the
// result code to report, whose reason is then on the image.
int32_t BeginSave(const SaveCall& call, const char* extension, const char* mimeType,
                  plugin::ReplacingFile* file);

// Finishes a save whose bytes are written: kOk once the file has replaced the target, otherwise
// kCannotWrite with the system's reason on the image.
int32_t CommitSave(plugin::ReplacingFile* file, ns_qorlib::qor_Image* image);

// Reports an encoder's failure on the image: its own reason, or the default one of the code.
int32_t FailSave(ns_qorlib::qor_Image* image, int32_t code, const std::string& reason);

// Writes a whole byte block; false on a short write, with the system's reason in `reason` when
// one is asked for.
bool WriteBytes(FILE* stream, const std::vector<uint8_t>& bytes, std::string* reason = nullptr);

// The system's text for an error number, "No space left on device".
std::string SystemReason(int error);

}  // namespace pxb::codecs
