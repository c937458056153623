// Output formats: an ordered chain of operations (plugin functions with their options) plus the
// output directory, log file, conversion mode and upload choices. Stored as a definition file
// (.pbf) with one option file (.pbfex) per operation beside it.
#pragma once

#include <string>

#include "core/qor_arrays.h"
#include "core/qor_stringlist.h"

// Operation indices the editors use; they fix the place of each operation in the chain.
enum PXBOperationIndex : int32_t {
  kOperationCrop = 1005,  // first: the other steps work on the part of the picture that is kept
  kOperationBrightness = 1010,
  kOperationFrame = 1020,
  kOperationGrayscale = 1040,
  kOperationResize = 65010,
  kOperationOverimpose = 65015,
  kOperationRotate = 65020,
  kOperationSaveBitmap = 65100,
  kOperationSaveGif = 65101,
  kOperationSaveJpeg = 65102,
  kOperationSavePng = 65103,
  kOperationSaveTiff = 65104,
};

enum PXBOutputMode : int32_t { kOneToOne = 0, kManyToOne = 1, kOneToMany = 2 };
// What a save does when its output file exists from before the run ("ExistingFiles"). A file
// written earlier in the same run, or a source of the run, is never replaced, whatever this says.
enum PXBExistingFiles : int32_t { kExistingOverwrite = 0, kExistingSkip = 1, kExistingRename = 2 };

class PXBOperation : public ns_qorlib::qor_ComparableBase {
 public:
  // Takes the given option text; when it is empty, the text is loaded from the option file.
  PXBOperation(int32_t index, const ns_qorlib::qor_String& name,
               const ns_qorlib::qor_String& optionFile,
               const ns_qorlib::qor_StringArray* optionText = nullptr);
  PXBOperation(const PXBOperation& other);
  PXBOperation& operator=(const PXBOperation&) = delete;

  const char* ClassName() const override;
  PXBOperation* Clone() const override;
  // The index difference; 0 against anything that is not an operation.
  int Compare(const ns_qorlib::qor_ComparableBase& other) const override;

  int32_t Index() const { return index_; }
  const ns_qorlib::qor_String& Name() const { return name_; }
  const ns_qorlib::qor_String& OptionFile() const { return optionFile_; }
  const ns_qorlib::qor_StringArray& OptionText() const { return optionText_; }
  // The option text as one block, as it is written to the option file.
  std::string OptionTextBlock() const;

  void SetName(const ns_qorlib::qor_String& name) { name_ = name; }
  void SetOptionFile(const ns_qorlib::qor_String& path) { optionFile_ = path; }
  void SetOptionText(const ns_qorlib::qor_StringArray& text);
  void ClearOptionText() { optionText_.Clear(); }

  // Builders of the option text; every line ends in CR LF and loses trailing blanks.
  void AddSection(const char* name);
  void AddValue(const char* key, const char* text);
  void AddLine(const char* text);
  void AddBool(const char* key, bool flag);
  void AddInt(const char* key, int32_t value);
  void AddUnsigned(const char* key, uint32_t value);
  // Always with a decimal point, so the file reads the same under every locale.
  void AddFloat(const char* key, double value);

  // 0 when the option file was written (replacing it whole), 1 when it could not be.
  int WriteOptionFile(const char* path) const;
  // 0 loaded, 1 no path or no such file, 2 cannot be read.
  int LoadOptionText(const char* path);

 private:
  void AppendLine(const ns_qorlib::qor_String& line);

  ns_qorlib::qor_String name_;
  ns_qorlib::qor_String optionFile_;
  ns_qorlib::qor_StringArray optionText_;
  int32_t index_;
};

class PXBOutputFormat {
 public:
  // Load refuses more operations than this; no editor makes more than a dozen.
  static constexpr int32_t kMaxOperations = 1000;
  // Save results.
  static constexpr int kSaved = 0;
  static constexpr int kDefinitionNotWritten = 1;
  static constexpr int kOptionFileNotWritten = 2;

  PXBOutputFormat();
  PXBOutputFormat(const PXBOutputFormat&) = delete;
  PXBOutputFormat& operator=(const PXBOutputFormat&) = delete;

  // Empties everything except the upload choices and the credentials.
  void Reset();
  // Always 0: a missing or unreadable file loads as an empty format (DefinitionRead() tells).
  int Load(const char* path);
  // kSaved, or which file could not be written (everything else is still written).
  int Save(const char* path);

  // What the last Load found in the definition file, for the checks a run makes before it
  // starts. DefinitionError() says why a file that is there was not read ("<path>: is a folder")
  // and is "" for a missing one.
  bool DefinitionRead() const { return definitionRead_; }
  const std::string& DefinitionError() const { return definitionError_; }
  // "OperationCount" as written ("" when missing or empty) and as a number (0 when it is none);
  // OperationCount() counts the operations that could be loaded.
  const std::string& OperationCountText() const { return operationCountText_; }
  int32_t DeclaredOperationCount() const { return declaredOperationCount_; }

  const ns_qorlib::qor_String& OutputDirectory() const { return outputDirectory_; }
  void SetOutputDirectory(const ns_qorlib::qor_String& directory) { outputDirectory_ = directory; }
  const ns_qorlib::qor_String& LogFile() const { return logFile_; }
  // The log flag as the editors show it (1: emptied at the start of a run); a file without it
  // reads as 1.
  int32_t LogOverwrite() const { return logOverwrite_; }
  // Whether a run empties the log before its first line or appends to it: the same flag, except
  // that a file without it (or without a number in it) appends, so that a run throws away no
  // log lines that the format never asked it to.
  bool RunEmptiesLog() const { return runEmptiesLog_; }
  void SetLogFile(const ns_qorlib::qor_String& path, int32_t overwrite);
  int32_t OutputMode() const { return outputMode_; }
  void SetOutputMode(int32_t mode) { outputMode_ = mode; }
  int32_t OutputOperation() const { return outputOperation_; }
  int32_t ExistingFiles() const { return existingFiles_; }
  void SetExistingFiles(int32_t mode) { existingFiles_ = mode; }
  // The output file name without extension ("NameTemplate"); "" keeps the source's name. The
  // placeholders are those of conversion/outputname.h.
  const std::string& NameTemplate() const { return nameTemplate_; }
  void SetNameTemplate(const std::string& nameTemplate) { nameTemplate_ = nameTemplate; }
  // Whether a source found below a scanned folder lands at the same relative path below the
  // output directory ("KeepFolders").
  bool KeepFolders() const { return keepFolders_; }
  void SetKeepFolders(bool keep) { keepFolders_ = keep; }
  // Saves leave out the EXIF block and the ICC profile ("StripMetadata").
  bool StripMetadata() const { return stripMetadata_; }
  void SetStripMetadata(bool strip) { stripMetadata_ = strip; }

  int32_t PicasaUpload() const { return uploadToPicasa_; }
  const ns_qorlib::qor_String& PicasaUser() const { return picasaUser_; }
  const ns_qorlib::qor_String& PicasaPassword() const { return picasaPassword_; }
  void SetPicasaUpload(int32_t flag, const ns_qorlib::qor_String& user,
                       const ns_qorlib::qor_String& password);
  int32_t FacebookUpload() const { return uploadToFacebook_; }
  void SetFacebookUpload(int32_t flag) { uploadToFacebook_ = flag; }

  // 0 when an operation with that index was replaced in place, 1 when a copy was appended.
  int AddOrReplaceOperation(const PXBOperation& operation);
  // The array's Remove result, or -1 when no operation has that index.
  int RemoveOperation(int32_t index);
  PXBOperation* FindOperation(int32_t index) const;
  uint32_t OperationCount() const { return operations_.Count(); }
  PXBOperation* Operation(uint32_t position) const {
    return operations_.Get(static_cast<int32_t>(position));
  }

  // "<definition path without extension>.ext.<position>.pbfex"
  static std::string OptionFilePath(const std::string& definitionPath, uint32_t position);

 private:
  ns_qorlib::qor_String outputDirectory_;
  ns_qorlib::qor_String logFile_;
  int32_t logOverwrite_ = 0;
  bool runEmptiesLog_ = false;
  int32_t outputMode_ = 0;
  int32_t existingFiles_ = kExistingOverwrite;
  std::string nameTemplate_;
  bool keepFolders_ = false;
  bool stripMetadata_ = false;
  int32_t uploadToPicasa_ = 0;
  int32_t uploadToFacebook_ = 0;
  ns_qorlib::qor_String picasaUser_;
  ns_qorlib::qor_String picasaPassword_;
  int32_t outputOperation_ = -1;
  ns_qorlib::qor_SortableObjectArray<PXBOperation> operations_{false};
  bool definitionRead_ = false;
  std::string definitionError_;
  std::string operationCountText_;
  int32_t declaredOperationCount_ = 0;
};
