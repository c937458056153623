#include "plugins/codecs/common/codec_functions.h"

#include <cstring>

#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/file_input.h"

namespace pxb::codecs {

using ns_qorlib::qor_Image;

int32_t AnswerInformation(void** values, int32_t version, const char* description) {
  if (auto* slot = static_cast<int32_t*>(values[1])) *slot = version;
  if (auto* text = static_cast<const char**>(values[2])) *text = description;
  return kOk;
}

LoadCall LoadArguments(void** values, const int32_t* types, int32_t count) {
  LoadCall call{static_cast<const char*>(values[1]), static_cast<qor_Image*>(values[2]), nullptr};
  if (count >= 4 && types[3] == plugin::kTypeString) {
    call.optionsFile = static_cast<const char*>(values[3]);
  }
  return call;
}

void ClearImage(qor_Image* image) {
  image->SetSize(0, 0);
  while (image->FrameCount() > 0) delete image->RemoveFrame(0);
}

int32_t LoadFile(const LoadCall& call, MemoryDecoder decode, void* context) {
  if (call.image == nullptr) return plugin::kMissingArgument;
  std::vector<uint8_t> bytes;
  int32_t result = ReadWholeFile(call.path, &bytes);
  if (result == kOk) result = decode(bytes.data(), bytes.size(), call.image, context);
  if (result != kOk) ClearImage(call.image);
  return result;
}

SaveCall SaveArguments(void** values) {
  return {static_cast<const char*>(values[1]), static_cast<qor_Image*>(values[2]),
          static_cast<const char*>(values[3])};
}

int32_t BeginSave(const SaveCall& call, const char* extension, const char* mimeType,
                  plugin::ReplacingFile* file) {
  if (call.image == nullptr) return plugin::kMissingArgument;
  if (call.path[0] == '\0') return kNoFileName;
  std::string output = plugin::OutputFileName(call.path, extension);
  call.image->SetInfoText(ns_qorlib::qor_InfoWrittenPath, output.c_str());
  call.image->SetInfoText(ns_qorlib::qor_InfoMimeType, mimeType);
  if (call.image->Width() == 0 || call.image->Height() == 0 || call.image->Pixels() == nullptr) {
    return kEmptyImage;
  }
  return file->Open(output) ? kOk : kCannotCreate;
}

int32_t CommitSave(plugin::ReplacingFile* file) { return file->Commit() ? kOk : kCannotWrite; }

bool WriteBytes(FILE* stream, const std::vector<uint8_t>& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace pxb::codecs
