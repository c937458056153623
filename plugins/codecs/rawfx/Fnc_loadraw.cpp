#include <string>
#include <vector>

#include "platform/inifile.h"
#include "plugins/codecs/common/codec_functions.h"
#include "plugins/codecs/common/codec_results.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/rawfx/raw_codec.h"
#include "plugins/codecs/rawfx/rawfx_functions.h"
#include "plugins/options/raw_load_options.h"

namespace rawfx {
namespace {

using namespace pxb::codecs;

// A thumbnail that had to be encoded (a bitmap thumbnail, or a developed picture) gets this
// quality: it is a preview, but it should not look like one.
constexpr int kThumbnailQuality = 90;

struct LoadRequest {
  RawDecodeOptions develop;
  bool onlyThumbnail = false;
  std::string jpegOutput;
  std::vector<uint8_t> thumbnailJpeg;  // filled in thumbnail mode when the file embeds a JPEG
};

// A demosaicing method or highlight mode that is not in its list is refused.
LoadRequest ReadRequest(const char* optionsFile, std::string* refused) {
  LoadRequest request;
  if (optionsFile == nullptr) return request;
  pxb::options::RawLoadOptions section;
  *refused = section.Read(pxb::IniFile(optionsFile).Snapshot());
  request.develop.cameraWhiteBalance = section.cameraWhiteBalance;
  request.develop.autoBrightness = section.autoBrightness;
  request.develop.halfSize = section.halfSize;
  request.develop.interpolation = section.interpolation;
  request.develop.highlightMode = section.highlightMode;
  request.onlyThumbnail = section.onlyThumbnail;
  request.jpegOutput = section.jpegOutput;
  return request;
}

int32_t Decode(const uint8_t* data, size_t size, ns_qorlib::qor_Image* image, void* context) {
  auto* request = static_cast<LoadRequest*>(context);
  if (!request->onlyThumbnail) return DecodeRaw(data, size, image, request->develop);
  int32_t result = ExtractRawThumbnail(data, size, image, &request->thumbnailJpeg);
  if (result != kNoThumbnail) return result;
  // Without a usable thumbnail the picture is developed quickly at half size instead, so the
  // caller still gets a picture and a JPEG of it.
  RawDecodeOptions quick = request->develop;
  quick.halfSize = true;
  return DecodeRaw(data, size, image, quick);
}

// Writes the thumbnail as it is embedded, or the image encoded as JPEG when it was no JPEG.
int32_t WriteThumbnail(const LoadRequest& request, ns_qorlib::qor_Image* image) {
  pxb::plugin::ReplacingFile file;
  if (!file.Open(request.jpegOutput)) return FailSave(image, kCannotCreate, file.Error());
  std::string reason;
  if (!request.thumbnailJpeg.empty()) {
    if (!WriteBytes(file.Stream(), request.thumbnailJpeg, &reason)) {
      return FailSave(image, kCannotWrite, reason);
    }
  } else {
    JpegEncodeOptions options;
    options.quality = kThumbnailQuality;
    int32_t result = EncodeJpeg(*image, options, file.Stream(), &reason);
    if (result != kOk) return FailSave(image, result, reason);
  }
  return CommitSave(&file, image);
}

int32_t Run(void** values, const int32_t* types, int32_t count) {
  LoadCall call = LoadArguments(values, types, count);
  std::string refused;
  LoadRequest request = ReadRequest(call.optionsFile, &refused);
  if (!refused.empty()) {
    if (call.image != nullptr) {
      // A failed load leaves no picture, and no verdict of an earlier file.
      call.image->SetSize(0, 0);
      for (int32_t at = call.image->FindInfo(pxb::plugin::kInfoDamaged); at >= 0;
           at = call.image->FindInfo(pxb::plugin::kInfoDamaged)) {
        call.image->RemoveInfo(at);
      }
    }
    return pxb::plugin::Fail(call.image, pxb::options::kResultBadOption, refused.c_str());
  }
  if (call.image != nullptr && !request.onlyThumbnail) {
    pxb::plugin::ReadLoadTarget(*call.image, &request.develop.target);
  }
  int32_t result = LoadFile(call, &Decode, &request);
  if (result != kOk || !request.onlyThumbnail || request.jpegOutput.empty()) return result;
  return WriteThumbnail(request, call.image);
}

}  // namespace

const pxb::plugin::FunctionDeclaration Fnc_LoadRawDeclaration = LoaderDeclaration(
    "Load - Raw", "Load Raw", "Loads a camera raw image, or only its embedded thumbnail",
    "*.3fr;*.arw;*.cr2;*.cr3;*.crw;*.dcr;*.dng;*.erf;*.fff;*.iiq;*.k25;*.kdc;*.mdc;*.mef;*.mos;"
    "*.mrw;*.nef;*.nrw;*.orf;*.pef;*.raf;*.raw;*.rw2;*.rwl;*.sr2;*.srf;*.srw;");

int32_t PXB_STDCALL Fnc_LoadRaw(void** values, const int32_t* types, int32_t count) {
  return pxb::plugin::Dispatch(Fnc_LoadRawDeclaration, &Run, values, types, count);
}

}  // namespace rawfx
