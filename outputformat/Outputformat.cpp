/*
 * Loads and saves an output format: a definition INI file with FormatData, Picasa and Facebook
 * sections, plus one option file per operation beside it. PXBOperation holds an operation's index,
 * name, option file path and option text as CR LF lines, and fills the text either from a given
 * array or by reading the option file. Load reads the keys, caps the operation count, looks for
 * missing option files beside the definition and keeps the list ordered by index. Save rewrites
 * the definition while keeping other keys, numbers the operations by index, points each one at its
 * new option file and writes that file.
 */
#include "outputformat/Outputformat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "platform/inifile.h"
#include "upload/Cryptservices.h"

using ns_qorlib::qor_String;
using ns_qorlib::qor_StringArray;

namespace {

constexpr char kFormatData[] = "FormatData";
// The section is read and written under this exact spelling, so files saved earlier are only found
// under it.
constexpr char kPicasaOptions[] = "PicassaOptions";
constexpr char kFacebookOptions[] = "FBOptions";
// Option files are small INI texts; anything far larger is not one.
constexpr std::streamoff kMaxOptionFileBytes = 16 << 20;

// OperationKey(2, "Name") gives "Operation 2 Name".
std::string OperationKey(uint32_t n, const char* what) {
  return "Operation " + std::to_string(n) + " " + what;
}

}  // namespace

// ---- PXBOperation

PXBOperation::PXBOperation(int32_t index, const qor_String& name, const qor_String& optionFile,
                           const qor_StringArray* optionText)
    : name_(name), optionFile_(optionFile), index_(index) {
  // An empty array counts as no array, so the text then comes from the option file.
  if (optionText != nullptr && optionText->Count() > 0) {
    SetOptionText(*optionText);
  } else {
    LoadOptionText(optionFile_.CStr());
  }
}

PXBOperation::PXBOperation(const PXBOperation& other)
    : ns_qorlib::qor_ComparableBase(),
      name_(other.name_),
      optionFile_(other.optionFile_),
      index_(other.index_) {
  // The base part is built fresh, and the option text is copied line by line through
  // SetOptionText.
  SetOptionText(other.optionText_);
}

const char* PXBOperation::ClassName() const { return "PXBOperation"; }

PXBOperation* PXBOperation::Clone() const { return new PXBOperation(*this); }

int PXBOperation::Compare(const ns_qorlib::qor_ComparableBase& other) const {
  const auto* operation = dynamic_cast<const PXBOperation*>(&other);
  if (operation == nullptr) return 0;
  // Negative when this operation comes first in the chain: 1005 against 1010 gives -5.
  return index_ - operation->index_;
}

void PXBOperation::SetOptionText(const qor_StringArray& text) {
  // Without this guard, the Clear below would empty the source before AddAll copied it.
  if (&text == &optionText_) return;
  optionText_.Clear();
  optionText_.AddAll(text, -1);
}

std::string PXBOperation::OptionTextBlock() const {
  std::string block;
  for (uint32_t i = 0; i < optionText_.Count(); ++i) {
    const qor_String& line = optionText_.Get(static_cast<int32_t>(i));
    // Every stored line already ends in CR LF from AppendLine, so joining them yields the file
    // text unchanged.
    block.append(line.CStr(), line.Length());
  }
  return block;
}

void PXBOperation::AppendLine(const qor_String& line) {
  qor_String text = line.TrimRight();
  text.Append("\r\n");
  optionText_.Add(text, -1);
}

void PXBOperation::AddSection(const char* name) {
  AppendLine(qor_String("[") + name + "]");
}

void PXBOperation::AddValue(const char* key, const char* text) {
  AppendLine(qor_String(key) + "=" + text);
}

void PXBOperation::AddLine(const char* text) { AppendLine(qor_String(text)); }

void PXBOperation::AddBool(const char* key, bool flag) { AddValue(key, flag ? "1" : "0"); }

void PXBOperation::AddInt(const char* key, int32_t value) {
  AddValue(key, std::to_string(value).c_str());
}

void PXBOperation::AddUnsigned(const char* key, uint32_t value) {
  AddInt(key, static_cast<int32_t>(value));
}

void PXBOperation::AddFloat(const char* key, double value) {
  char text[64];
  auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = '\0';
  AddValue(key, text);
}

int PXBOperation::WriteOptionFile(const char* path) const {
  // A null or empty path reports 1 without touching any file.
  if (path == nullptr || *path == '\0') return 1;
  return pxb::WriteFileAtomically(path, OptionTextBlock()) ? 0 : 1;
}

int PXBOperation::LoadOptionText(const char* path) {
  // The text is cleared first, so a failed load leaves the operation with no text rather than with
  // its old text.
  optionText_.Clear();
  if (path == nullptr || !pxb::IsRegularFile(path)) return 1;
  std::ifstream file(path, std::ios::binary);
  if (!file) return 2;
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  // tellg gives -1 when the size cannot be found; that case and files over 16 MiB are both
  // reported as unreadable.
  if (size < 0 || size > kMaxOptionFileBytes) return 2;
  file.seekg(0);
  std::string content(static_cast<size_t>(size), '\0');
  if (!file.read(content.data(), size)) return 2;
  // Whole lines, however long: cutting a long value into pieces would change its meaning.
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // A last line without a newline still becomes a line; a trailing newline adds no empty line.
    // "a\nb\n" gives "a" (end 1, next start 2), then "b" (end 3, next start 4 = size), and the
    // loop stops.
    if (end == std::string::npos) end = content.size();
    qor_String line;
    line.Append(content.data() + start, static_cast<uint32_t>(end - start));
    AppendLine(line);
    start = end + 1;
  }
  return 0;
}

// ---- PXBOutputFormat

PXBOutputFormat::PXBOutputFormat() = default;

// The definition read result, its error text and the OperationCount values are left as the last
// Load set them.
void PXBOutputFormat::Reset() {
  outputDirectory_ = "";
  logFile_ = "";
  logOverwrite_ = 0;
  runEmptiesLog_ = false;
  outputOperation_ = -1;
  outputMode_ = 0;
  existingFiles_ = kExistingOverwrite;
  nameTemplate_.clear();
  keepFolders_ = false;
  stripMetadata_ = false;
  operations_.Clear();
}

void PXBOutputFormat::SetLogFile(const qor_String& path, int32_t overwrite) {
  logFile_ = path;
  logOverwrite_ = overwrite;
  // Unlike Load, this sets both flags from the one value, so 0 means append and anything else
  // means empty the log.
  runEmptiesLog_ = overwrite != 0;
}

void PXBOutputFormat::SetPicasaUpload(int32_t flag, const qor_String& user,
                                      const qor_String& password) {
  uploadToPicasa_ = flag;
  picasaUser_ = user;
  picasaPassword_ = password;
}

std::string PXBOutputFormat::OptionFilePath(const std::string& definitionPath, uint32_t position) {
  size_t component = definitionPath.find_last_of("/\\");
  component = component == std::string::npos ? 0 : component + 1;
  size_t dot = definitionPath.rfind('.');
  std::string stem =
      dot != std::string::npos && dot >= component ? definitionPath.substr(0, dot) : definitionPath;
  return stem + ".ext." + std::to_string(position) + ".pbfex";
}

int PXBOutputFormat::Load(const char* path) {
  pxb::IniDocument ini;
  definitionRead_ =
      ini.Load(path == nullptr ? std::string() : std::string(path), &definitionError_);
  // The keys are read whatever the load result, so a file that could not be read gives all the
  // defaults.
  outputDirectory_ = ini.ReadString(kFormatData, "OutputDirectory", "").c_str();
  logFile_ = ini.ReadString(kFormatData, "LogFile", "").c_str();
  logOverwrite_ = ini.ReadInteger(kFormatData, "LogFileOverwrite", 1);
  // A run reads the flag with its own default (see RunEmptiesLog).
  runEmptiesLog_ = ini.ReadInteger(kFormatData, "LogFileOverwrite", 0) != 0;
  outputOperation_ = ini.ReadInteger(kFormatData, "OutputOperation", -1);
  operationCountText_ = ini.ReadString(kFormatData, "OperationCount", "");
  declaredOperationCount_ = ini.ReadInteger(kFormatData, "OperationCount", 0);
  int32_t count = declaredOperationCount_;
  outputMode_ = ini.ReadInteger(kFormatData, "OutputMode", 0);
  existingFiles_ = ini.ReadInteger(kFormatData, "ExistingFiles", kExistingOverwrite);
  // Out-of-range values such as 3 or -1 fall back to overwriting.
  if (existingFiles_ < kExistingOverwrite || existingFiles_ > kExistingRename) {
    existingFiles_ = kExistingOverwrite;
  }
  nameTemplate_ = ini.ReadString(kFormatData, "NameTemplate", "");
  keepFolders_ = ini.ReadInteger(kFormatData, "KeepFolders", 0) != 0;
  stripMetadata_ = ini.ReadInteger(kFormatData, "StripMetadata", 0) != 0;
  operations_.Clear();

  // A negative count gives no iterations; a count above the cap is cut to 1000.
  if (count > kMaxOperations) count = kMaxOperations;
  for (int32_t n = 0; n < count; ++n) {
    auto position = static_cast<uint32_t>(n);
    std::string name = ini.ReadString(kFormatData, OperationKey(position, "Name"), "");
    // The first missing name ends the list, even when OperationCount declares more.
    if (name.empty()) break;
    std::string optionFile = ini.ReadString(kFormatData, OperationKey(position, "Parameter 0"), "");
    int32_t index = ini.ReadInteger(kFormatData, OperationKey(position, "Parameter 1"), -1);
    // A format folder that was moved or copied from another machine still finds its option
    // files beside the definition file.
    if (!pxb::IsRegularFile(optionFile) && path != nullptr) {
      std::string beside = OptionFilePath(path, position);
      if (pxb::IsRegularFile(beside)) optionFile = beside;
    }
    PXBOperation operation(index, qor_String(name.c_str()), qor_String(optionFile.c_str()));
    int32_t at = static_cast<int32_t>(operations_.Count());
    for (uint32_t i = 0; i < operations_.Count(); ++i) {
      // Inserted before the first operation with a larger index, so equal indices keep their file
      // order; with 1005 and 65010 held, a new 1020 goes to position 1.
      if (operations_.Get(static_cast<int32_t>(i))->Index() > index) {
        at = static_cast<int32_t>(i);
        break;
      }
    }
    operations_.Insert(&operation, at);
  }

  uploadToPicasa_ = ini.ReadInteger(kPicasaOptions, "UploadToPicassa", 0);
  picasaUser_ = "";
  picasaPassword_ = "";
  // The credentials stay empty unless upload is on; then both are decrypted from their hex text.
  if (uploadToPicasa_ != 0) {
    const CryptographyServices& crypt = CredentialServices();
    crypt.DecryptFromHex(picasaUser_, qor_String(ini.ReadString(kPicasaOptions, "Username", "").c_str()));
    crypt.DecryptFromHex(picasaPassword_,
                         qor_String(ini.ReadString(kPicasaOptions, "Password", "").c_str()));
  }
  uploadToFacebook_ = ini.ReadInteger(kFacebookOptions, "UploadToFacebook", 0);
  return 0;
}

int PXBOutputFormat::Save(const char* path) {
  if (path == nullptr || *path == '\0') return kDefinitionNotWritten;
  pxb::IniDocument ini;
  // The load result is ignored: a missing file starts as an empty document.
  ini.Load(path);  // keys this format does not rewrite stay in the file
  ini.WriteString(kFormatData, "OutputDirectory", outputDirectory_.CStr());
  ini.WriteString(kFormatData, "LogFile", logFile_.CStr());
  ini.WriteInteger(kFormatData, "LogFileOverwrite", logOverwrite_);
  ini.WriteInteger(kFormatData, "OutputOperation", outputOperation_);
  ini.WriteInteger(kFormatData, "OutputMode", outputMode_);
  ini.WriteInteger(kFormatData, "ExistingFiles", existingFiles_);
  // Files without these keys name their outputs as before; they are only added when used.
  if (!nameTemplate_.empty() || ini.KeyExists(kFormatData, "NameTemplate")) {
    ini.WriteString(kFormatData, "NameTemplate", nameTemplate_);
  }
  if (keepFolders_ || ini.KeyExists(kFormatData, "KeepFolders")) {
    ini.WriteInteger(kFormatData, "KeepFolders", keepFolders_ ? 1 : 0);
  }
  if (stripMetadata_ || ini.KeyExists(kFormatData, "StripMetadata")) {
    ini.WriteInteger(kFormatData, "StripMetadata", stripMetadata_ ? 1 : 0);
  }
  ini.WriteInteger(kFormatData, "OperationCount", operations_.Count());

  // Operations may have been appended out of order; the file lists them by index.
  std::vector<PXBOperation*> ordered;
  for (uint32_t i = 0; i < operations_.Count(); ++i) ordered.push_back(Operation(i));
  // Only this copy of the pointers is sorted, and operations_ keeps its order; stable_sort keeps
  // operations with equal indices in list order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PXBOperation* a, const PXBOperation* b) { return a->Index() < b->Index(); });

  int result = kSaved;
  for (uint32_t n = 0; n < ordered.size(); ++n) {
    PXBOperation* operation = ordered[n];
    // Files are renumbered 0, 1, 2, ... in index order, so an operation's option file name can
    // change from one save to the next; SetOptionFile keeps each operation pointing at the file
    // just written.
    std::string optionFile = OptionFilePath(path, n);
    ini.WriteString(kFormatData, OperationKey(n, "Name"), operation->Name().CStr());
    ini.WriteString(kFormatData, OperationKey(n, "Parameter 0"), optionFile);
    ini.WriteInteger(kFormatData, OperationKey(n, "Parameter 1"), operation->Index());
    operation->SetOptionFile(qor_String(optionFile.c_str()));
    // A failed option file does not stop the rest; a failure to write the definition file takes
    // precedence over it in the result.
    if (operation->WriteOptionFile(optionFile.c_str()) != 0) result = kOptionFileNotWritten;
  }

  const CryptographyServices& crypt = CredentialServices();
  qor_String user, password;
  // The credentials are encrypted and written on every save, even when upload is off.
  crypt.EncryptToHex(user, picasaUser_);
  crypt.EncryptToHex(password, picasaPassword_);
  ini.WriteInteger(kPicasaOptions, "UploadToPicassa", uploadToPicasa_);
  ini.WriteString(kPicasaOptions, "Username", user.CStr());
  ini.WriteString(kPicasaOptions, "Password", password.CStr());
  ini.WriteInteger(kFacebookOptions, "UploadToFacebook", uploadToFacebook_);
  if (!ini.Save(path)) return kDefinitionNotWritten;
  return result;
}

int PXBOutputFormat::AddOrReplaceOperation(const PXBOperation& operation) {
  if (PXBOperation* existing = FindOperation(operation.Index())) {
    // The existing entry keeps its position and index; only its name, option file and text are
    // replaced.
    existing->SetName(operation.Name());
    existing->SetOptionFile(operation.OptionFile());
    existing->SetOptionText(operation.OptionText());
    return 0;
  }
  // Appended at the end whatever its index; Save writes the operations in index order.
  operations_.Insert(const_cast<PXBOperation*>(&operation), -1);
  return 1;
}

int PXBOutputFormat::RemoveOperation(int32_t index) {
  for (uint32_t i = 0; i < operations_.Count(); ++i) {
    if (operations_.Get(static_cast<int32_t>(i))->Index() == index) {
      // Only the first operation with that index is removed.
      return operations_.Remove(static_cast<int32_t>(i));
    }
  }
  return -1;
}

PXBOperation* PXBOutputFormat::FindOperation(int32_t index) const {
  for (uint32_t i = 0; i < operations_.Count(); ++i) {
    PXBOperation* operation = operations_.Get(static_cast<int32_t>(i));
    if (operation->Index() == index) return operation;
  }
  return nullptr;
}
