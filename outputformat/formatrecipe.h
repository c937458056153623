// The format wizard's choices without its window: output file format, conversion mode, size,
// rotation, output folder, log, upload sites and the options the editors return. The wizard's
// pages show and change one recipe; the recipe builds the format's operations and reads them back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "plugins/options/resize_options.h"
#include "upload/uploadsites.h"

namespace pxb {

struct FormatRecipe {
  // The output file formats in the order of the wizard's list; the number is the item.
  enum FileFormat : int32_t {
    kNoFileFormat = -1,
    kBitmap = 0,
    kGif = 1,
    kJpegLow = 2,
    kJpegAverage = 3,
    kJpegHigh = 4,
    kPng = 5,
    kTiff = 6,
    kWebp = 7,
    kAvif = 8,
    kHeic = 9,
  };
  static constexpr int32_t kFileFormatCount = 10;
  // The text number of a file format's item in the wizard's list; 0 for no item.
  static int32_t FileFormatText(int32_t item);
  // Conversion modes (PXBOutputMode) and choices for existing files the wizard offers.
  static constexpr int32_t kOutputModeCount = 3;
  static constexpr int32_t kExistingFilesCount = 3;
  // Rotation items: 0 keeps the picture as it is, 1 to 7 turn or flip it.
  static constexpr int32_t kRotationCount = 8;
  static constexpr int32_t kMaximumSize = 32767;
  // The centred aspect-ratio crops the size page offers, width:height; item 0 crops nothing.
  static constexpr std::array<std::array<int32_t, 2>, 5> kCropAspects = {
      {{0, 0}, {1, 1}, {4, 3}, {3, 2}, {16, 9}}};
  static constexpr int32_t kCropKept = -1;  // a loaded format's other crop, carried unchanged

  struct Site {
    bool checked = false;
    std::string user;  // typed for the site; kept while the site is unchecked
    std::string password;

    bool operator==(const Site&) const = default;
  };

  int32_t fileFormat = kNoFileFormat;
  int32_t outputMode = kOneToOne;  // -1: a loaded format named a mode the list does not have
  int32_t width = 0;               // 0: follows the height's scale; both 0: no resize
  int32_t height = 0;
  bool percentage = false;
  int32_t longSide = 0;     // above 0: the longer side's length; width and height are not used
  bool shrinkOnly = false;  // pictures already within the size are not enlarged
  options::ResizeOptions resizeAlgorithms;  // from the resize editor or a loaded format
  // An item of kCropAspects (0: no crop), or kCropKept for a crop the list does not show.
  int32_t crop = 0;
  bool autoRotate = false;  // turns by the EXIF orientation; overrides rotation
  int32_t rotation = 0;
  std::string outputDirectory;
  // Checked writes processing.log into the output folder; unchecked keeps the log the format had.
  bool writeLog = true;
  int32_t existingFiles = kExistingOverwrite;  // -1: a value the list does not have
  std::string nameTemplate;  // output names without extension; "" keeps the sources' names
  bool keepFolders = false;  // pictures found below a scanned folder keep their path below it
  // The key=value lines of "Save - JPEG" from a loaded format or the JPEG editor.
  std::vector<std::string> jpegOptionLines;
  // The option text of the WebP, AVIF or HEIC save from a loaded format or webopts; only the
  // section of the chosen saver is written.
  std::string saverOptionText;
  std::array<Site, 2> sites;  // by UploadSite

  bool operator==(const FormatRecipe&) const = default;

  Site& SiteOf(UploadSite site) { return sites[static_cast<size_t>(site)]; }
  const Site& SiteOf(UploadSite site) const { return sites[static_cast<size_t>(site)]; }
  // Only JPEG and PNG files can go to the upload sites.
  bool Uploadable() const { return fileFormat >= kJpegLow && fileFormat <= kPng; }
  bool IsJpeg() const { return fileFormat >= kJpegLow && fileFormat <= kJpegHigh; }
  // The option section webopts edits for the chosen file format; null for the other formats.
  const char* SaverSection() const;
  // The save function of the chosen file format; null without one.
  const char* SaveFunctionName() const;
  // Checked and the output file format allows it.
  bool UploadsTo(UploadSite site) const { return Uploadable() && SiteOf(site).checked; }
  // What Accept and "Save to file" need.
  bool Complete() const { return fileFormat != kNoFileFormat && !outputDirectory.empty(); }
  // The direction code the rotate function gets, or 0 when nothing is turned.
  int32_t Direction() const;
  // The direction code of a rotation item (EXIF orientation numbers); 0 for item 0 and for
  // numbers that are no item.
  static int32_t DirectionOfRotation(int32_t item);
  // Takes the key=value lines of "Save - JPEG" in `options` (the JPEG editor's saved file).
  void ReadJpegOptions(const IniDocument& options);

  // Builds the wizard's operations into `format` (resize, rotate, the chosen save, which replaces
  // every other save) and sets its folder, log, conversion mode and uploads. Operations of other
  // editors stay; without a chosen file format the format keeps the saves it has.
  void ApplyTo(PXBOutputFormat& format) const;
  // Takes the choices a loaded format holds. Size and rotation start over; the file format, the
  // JPEG lines and the Picasa credentials change only where the format has them.
  void ReadFrom(const PXBOutputFormat& format);

  // The format's short type name for the format list: "BMP", "GIF", "JPG", "PNG", "TIFF", "WEBP",
  // "AVIF", "HEIC", or "" without a file format.
  std::string FormatName() const;
  // The review page's lines in the current language (UTF-8).
  std::vector<std::string> SummaryLines() const;
};

}  // namespace pxb
