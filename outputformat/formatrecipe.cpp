#include "outputformat/formatrecipe.h"

#include <algorithm>

#include "platform/inifile.h"
#include "plugins/options/crop_options.h"
#include "plugins/options/gif_save_options.h"
#include "plugins/options/heif_save_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/rotate_options.h"
#include "plugins/options/webp_save_options.h"
#include "translation/qor_translator.h"

using ns_qorlib::qor_String;
using pxb::options::CropOptions;
using pxb::options::GifSaveOptions;
using pxb::options::JpegSaveOptions;
using pxb::options::ReadMode;
using pxb::options::ResizeOptions;
using pxb::options::ResizePrepareOptions;
using pxb::options::RotateOptions;

namespace pxb {
namespace {

constexpr char kCropName[] = "Process - Crop";
constexpr char kResizeName[] = "Process - Resize";
constexpr char kRotateName[] = "Process - Rotate";
constexpr char kJpegSaveName[] = "Save - Save JPEG";

// Direction written for each rotation item (item 0 writes no rotate operation).
constexpr std::array<int32_t, FormatRecipe::kRotationCount> kDirectionOfRotation = {0, 6, 8, 3,
                                                                                    2, 4, 5, 7};

// The savers that came after TIFF, numbered on from its operation as pixbrook-batch numbers them.
constexpr int32_t kOperationSaveWebp = 65105;
constexpr int32_t kOperationSaveAvif = 65106;
constexpr int32_t kOperationSaveHeic = 65107;

struct SaveFunction {
  int32_t index;
  const char* name;
  const char* shortName;  // the format's name in the main window's list
  int32_t baseQuality;    // JPEG only
};

// By file format.
constexpr std::array<SaveFunction, FormatRecipe::kFileFormatCount> kSaveFunctions = {{
    {kOperationSaveBitmap, "Save - Save Bitmap", "BMP", 0},
    {kOperationSaveGif, "Save - Save GIF", "GIF", 0},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 50},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 75},
    {kOperationSaveJpeg, kJpegSaveName, "JPG", 95},
    {kOperationSavePng, "Save - Save PNG", "PNG", 0},
    {kOperationSaveTiff, "Save - Save TIFF", "TIFF", 0},
    {kOperationSaveWebp, "Save - Save WebP", "WEBP", 0},
    {kOperationSaveAvif, "Save - Save AVIF", "AVIF", 0},
    {kOperationSaveHeic, "Save - Save HEIC", "HEIC", 0},
}};

bool HasFileFormat(int32_t fileFormat) {
  return fileFormat >= 0 && fileFormat < FormatRecipe::kFileFormatCount;
}

int32_t RotationOfDirection(int32_t direction) {
  for (size_t item = 1; item < kDirectionOfRotation.size(); ++item) {
    if (kDirectionOfRotation[item] == direction) return static_cast<int32_t>(item);
  }
  return 0;
}

// The JPEG item a stored quality stands for.
int32_t JpegItemOfQuality(int32_t quality) {
  if (quality >= 0 && quality <= 50) return FormatRecipe::kJpegLow;
  if (quality >= 76 && quality <= 100) return FormatRecipe::kJpegHigh;
  return FormatRecipe::kJpegAverage;
}

// Whether a stored quality may stay with the chosen base quality.
bool QualitySuits(int32_t quality, int32_t baseQuality) {
  if (quality <= 50) return baseQuality == 50;
  if (quality <= 75) return baseQuality == 50 || baseQuality == 75;
  return baseQuality == 75 || baseQuality == 95;
}

// Appends the lines of an option text to the operation's.
void AddLines(PXBOperation& operation, const std::string& text) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    operation.AddLine(text.substr(start, end - start).c_str());
    start = end + 2;
  }
}

// Appends the section a declaration writes to the operation's option text.
template <typename Options>
void AddOptions(PXBOperation& operation, const Options& options) {
  IniDocument section;
  options.Write(&section);
  AddLines(operation, section.Text());
}

// The JPEG option lines with the quality the chosen item takes: a stored quality stays where it
// suits the item's base quality (text that is no number counts as the base), otherwise the base
// quality replaces it at the end.
std::string JpegOptionText(const std::vector<std::string>& lines, int32_t baseQuality) {
  std::string text = std::string("[") + JpegSaveOptions::kSection + "]\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  IniDocument options = IniDocument::Parse(text);
  options::RangeKey quality = JpegSaveOptions::kQuality;
  quality.def = baseQuality;
  const bool stored = options.KeyExists(JpegSaveOptions::kSection, quality.name);
  options::OptionReader reader(options, JpegSaveOptions::kSection, ReadMode::kAsStored);
  if (!stored || !QualitySuits(reader.Read(quality), baseQuality)) {
    options.DeleteKey(JpegSaveOptions::kSection, quality.name);
    options::OptionWriter(&options, JpegSaveOptions::kSection).Write(quality, baseQuality);
  }
  return options.Text();
}

std::string JoinPath(const std::string& directory, const char* name) {
  return !directory.empty() && directory.back() == '/' ? directory + name : directory + "/" + name;
}

PXBOperation SaveOperation(const FormatRecipe& recipe) {
  const SaveFunction& function = kSaveFunctions[static_cast<size_t>(recipe.fileFormat)];
  PXBOperation operation(function.index, function.name, "");
  if (function.index == kOperationSaveGif) {
    AddOptions(operation, GifSaveOptions{.outputMode = recipe.outputMode});
  } else if (function.index == kOperationSaveJpeg) {
    AddLines(operation, JpegOptionText(recipe.jpegOptionLines, function.baseQuality));
  } else if (const char* section = recipe.SaverSection(); section != nullptr) {
    // Text kept from another of the three savers does not follow a change of format.
    const IniDocument kept = IniDocument::Parse(recipe.saverOptionText);
    if (kept.SectionExists(section)) {
      IniDocument own;
      for (const std::string& key : kept.Keys(section)) {
        own.WriteString(section, key, kept.ReadString(section, key, ""));
      }
      AddLines(operation, own.Text());
    }
  }
  return operation;
}

std::string Text(int32_t number) { return ns_qorlib::Translator().Text(number).CStr(); }

}  // namespace

const char* FormatRecipe::SaveFunctionName() const {
  return HasFileFormat(fileFormat) ? kSaveFunctions[static_cast<size_t>(fileFormat)].name : nullptr;
}

const char* FormatRecipe::SaverSection() const {
  switch (fileFormat) {
    case kWebp:
      return options::WebpSaveOptions::kSection;
    case kAvif:
      return options::AvifSaveOptions::kSection;
    case kHeic:
      return options::HeicSaveOptions::kSection;
    default:
      return nullptr;
  }
}

int32_t FormatRecipe::FileFormatText(int32_t item) {
  // Strings 241 to 247 name the first seven items, 447 to 449 the three that followed.
  if (item >= 0 && item <= kTiff) return 241 + item;
  if (item >= kWebp && item < kFileFormatCount) return 447 + (item - kWebp);
  return 0;
}

int32_t FormatRecipe::DirectionOfRotation(int32_t item) {
  return item >= 0 && item < kRotationCount ? kDirectionOfRotation[static_cast<size_t>(item)] : 0;
}

int32_t FormatRecipe::Direction() const {
  return autoRotate ? RotateOptions::kAutomatic : DirectionOfRotation(rotation);
}

void FormatRecipe::ReadJpegOptions(const IniDocument& options) {
  // As the option editors and the JPEG writer see the section: one key=value line per key.
  jpegOptionLines.clear();
  for (const std::string& key : options.Keys(JpegSaveOptions::kSection)) {
    jpegOptionLines.push_back(key + "=" + options.ReadString(JpegSaveOptions::kSection, key, ""));
  }
}

void FormatRecipe::ApplyTo(PXBOutputFormat& format) const {
  format.SetOutputDirectory(qor_String(outputDirectory.c_str()));
  if (writeLog)
    format.SetLogFile(qor_String(JoinPath(outputDirectory, "processing.log").c_str()), 1);

  if (crop > 0 && crop < static_cast<int32_t>(kCropAspects.size())) {
    PXBOperation cropping(kOperationCrop, kCropName, "");
    const auto& aspect = kCropAspects[static_cast<size_t>(crop)];
    AddOptions(cropping, CropOptions{.mode = CropOptions::kAspect,
                                     .aspectWidth = aspect[0],
                                     .aspectHeight = aspect[1]});
    format.AddOrReplaceOperation(cropping);
  } else if (crop != kCropKept) {
    format.RemoveOperation(kOperationCrop);
  }

  if (width != 0 || height != 0 || longSide != 0) {
    PXBOperation resize(kOperationResize, kResizeName, "");
    AddOptions(resize, ResizePrepareOptions{.width = width,
                                            .height = height,
                                            .percentage = percentage,
                                            .longSide = longSide,
                                            .shrinkOnly = shrinkOnly});
    AddOptions(resize, resizeAlgorithms);
    format.AddOrReplaceOperation(resize);
  } else {
    format.RemoveOperation(kOperationResize);
  }

  if (Direction() != 0) {
    PXBOperation rotate(kOperationRotate, kRotateName, "");
    AddOptions(rotate, RotateOptions{.direction = Direction()});
    format.AddOrReplaceOperation(rotate);
  } else {
    format.RemoveOperation(kOperationRotate);
  }

  // Without a chosen output file format there is no save function to name; the chain keeps the
  // save operations it has, so no operation without a function is ever written.
  if (HasFileFormat(fileFormat)) {
    // The chosen save replaces every other one: a format edited from JPEG to PNG writes PNG only.
    const int32_t chosen = kSaveFunctions[static_cast<size_t>(fileFormat)].index;
    std::vector<int32_t> otherSaves;
    for (uint32_t i = 0; i < format.OperationCount(); ++i) {
      const PXBOperation& operation = *format.Operation(i);
      if (operation.Name().StartsWith("Save") && operation.Index() != chosen) {
        otherSaves.push_back(operation.Index());
      }
    }
    for (int32_t index : otherSaves) format.RemoveOperation(index);
    format.AddOrReplaceOperation(SaveOperation(*this));
  }

  // The credentials are written even for an unchecked site, so a later edit finds them again.
  const Site& picasa = SiteOf(UploadSite::kPicasa);
  format.SetPicasaUpload(UploadsTo(UploadSite::kPicasa) ? 1 : 0, qor_String(picasa.user.c_str()),
                         qor_String(picasa.password.c_str()));
  format.SetFacebookUpload(UploadsTo(UploadSite::kFacebook) ? 1 : 0);
  if (outputMode >= 0) format.SetOutputMode(outputMode);
  format.SetExistingFiles(std::max(0, existingFiles));
  format.SetNameTemplate(nameTemplate);
  format.SetKeepFolders(keepFolders);
}

void FormatRecipe::ReadFrom(const PXBOutputFormat& format) {
  const int32_t mode = format.OutputMode();
  outputMode = mode >= 0 && mode < kOutputModeCount ? mode : -1;
  outputDirectory = format.OutputDirectory().CStr();
  writeLog = format.LogOverwrite() == 1;
  const int32_t existing = format.ExistingFiles();
  existingFiles = existing >= 0 && existing < kExistingFilesCount ? existing : -1;
  nameTemplate = format.NameTemplate();
  keepFolders = format.KeepFolders();
  Site& picasa = SiteOf(UploadSite::kPicasa);
  picasa.checked = format.PicasaUpload() != 0;
  if (picasa.checked) {
    picasa.user = format.PicasaUser().CStr();
    picasa.password = format.PicasaPassword().CStr();
  }
  SiteOf(UploadSite::kFacebook).checked = format.FacebookUpload() != 0;

  width = 0;
  height = 0;
  percentage = false;
  longSide = 0;
  shrinkOnly = false;
  resizeAlgorithms = ResizeOptions();
  crop = 0;
  autoRotate = false;
  rotation = 0;

  for (uint32_t position = 0; position < format.OperationCount(); ++position) {
    const PXBOperation* operation = format.Operation(position);
    const IniDocument options = IniDocument::Parse(operation->OptionTextBlock());
    const std::string name = operation->Name().CStr();
    // Values are taken as stored: the wizard carries on what it does not change.
    if (name == kResizeName) {
      ResizePrepareOptions prepare;
      prepare.Read(options, ReadMode::kAsStored);
      width = std::clamp(prepare.width, 0, kMaximumSize);
      height = std::clamp(prepare.height, 0, kMaximumSize);
      percentage = prepare.percentage;
      longSide = std::clamp(prepare.longSide, 0, kMaximumSize);
      shrinkOnly = prepare.shrinkOnly;
      resizeAlgorithms.Read(options, ReadMode::kAsStored);
    } else if (name == kCropName) {
      CropOptions stored;
      stored.Read(options, ReadMode::kAsStored);
      crop = kCropKept;
      for (size_t item = 1; item < kCropAspects.size(); ++item) {
        if (stored.mode == CropOptions::kAspect && stored.aspectWidth == kCropAspects[item][0] &&
            stored.aspectHeight == kCropAspects[item][1]) {
          crop = static_cast<int32_t>(item);
        }
      }
    } else if (name == kRotateName) {
      RotateOptions rotate;
      rotate.Read(options, ReadMode::kAsStored);
      autoRotate = rotate.direction == RotateOptions::kAutomatic;
      rotation = RotationOfDirection(rotate.direction);
    } else if (name == kJpegSaveName) {
      JpegSaveOptions jpeg;
      jpeg.Read(options, ReadMode::kAsStored);
      fileFormat = JpegItemOfQuality(jpeg.quality);
      ReadJpegOptions(options);
    } else {
      for (size_t item = 0; item < kSaveFunctions.size(); ++item) {
        if (name == kSaveFunctions[item].name) fileFormat = static_cast<int32_t>(item);
      }
      if (SaverSection() != nullptr && name == kSaveFunctions[static_cast<size_t>(fileFormat)].name) {
        saverOptionText = operation->OptionTextBlock();
      }
    }
  }
}

std::string FormatRecipe::FormatName() const {
  return HasFileFormat(fileFormat) ? kSaveFunctions[static_cast<size_t>(fileFormat)].shortName : "";
}

std::vector<std::string> FormatRecipe::SummaryLines() const {
  auto dimension = [this](int32_t value, int32_t before, int32_t automatic) {
    if (value == 0) return Text(automatic);
    return Text(before) + std::to_string(value) + (percentage ? "%" : "");
  };
  // The file format's name as the wizard's list shows it.
  const std::string fileFormatName = HasFileFormat(fileFormat) ? Text(FileFormatText(fileFormat)) : "";
  std::vector<std::string> lines = {
      Text(298),
      "",
      Text(299) + fileFormatName + ".",
      Text(305) + dimension(width, 301, 302) + Text(306) + dimension(height, 303, 304) + ".",
  };
  if (longSide != 0) lines.push_back(Text(488) + std::to_string(longSide) + Text(489));
  // Without a size there is no resize for the rule to act on.
  if (shrinkOnly && (width != 0 || height != 0 || longSide != 0)) lines.push_back(Text(490));
  // The crop items' names are strings 484 to 487.
  if (crop > 0 && crop < static_cast<int32_t>(kCropAspects.size())) {
    lines.push_back(Text(491) + Text(483 + crop) + ".");
  }
  lines.insert(lines.end(), {
                                "",
                                Text(307) + outputDirectory + ".",
                                Text(writeLog ? 308 : 309),
                            });
  if (!nameTemplate.empty()) lines.push_back(Text(515) + nameTemplate);
  if (keepFolders) lines.push_back(Text(516));
  const Site& picasa = SiteOf(UploadSite::kPicasa);
  if (UploadsTo(UploadSite::kPicasa)) {
    lines.push_back("");
    lines.push_back(picasa.user.empty() ? Text(310) : Text(313) + picasa.user);
  }
  const Site& facebook = SiteOf(UploadSite::kFacebook);
  if (UploadsTo(UploadSite::kFacebook)) {
    lines.push_back("");
    lines.push_back(facebook.user.empty() ? Text(312) : Text(315) + facebook.user);
  }
  return lines;
}

}  // namespace pxb
