#include "translation/qor_translator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace ns_qorlib {

namespace {

constexpr const char* kLanguageFileNames[qor_LanguageCount] = {
    "language_english.txt", "language_romana.txt", "language_deutsch.txt", "language_arabic.txt"};

// Owns a file descriptor for the length of one load.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Hands out the file line by line the way a line-oriented read with a 4096-byte buffer does:
// up to and including a line feed, but never more than qor_LanguageLineLimit bytes.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, its line feed included when it has one; false at the end of the input.
  bool Next(const char** line, uint32_t* length) {
    length_ = 0;
    while (length_ < qor_LanguageLineLimit) {
      if (position_ == filled_ && !Fill()) break;
      char byte = chunk_[position_++];
      line_[length_++] = byte;
      if (byte == '\n') break;
    }
    *line = line_;
    *length = length_;
    return length_ > 0;
  }

 private:
  bool Fill() {
    if (consumed_ >= qor_LanguageFileLimit) return false;
    uint64_t budget = qor_LanguageFileLimit - consumed_;
    size_t wanted = budget < sizeof(chunk_) ? static_cast<size_t>(budget) : sizeof(chunk_);
    ssize_t got;
    do {
      got = ::read(fd_, chunk_, wanted);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;  // end of file, or a read error: keep what was read
    consumed_ += static_cast<uint64_t>(got);
    position_ = 0;
    filled_ = static_cast<size_t>(got);
    return true;
  }

  int fd_;
  uint64_t consumed_ = 0;
  size_t position_ = 0;
  size_t filled_ = 0;
  uint32_t length_ = 0;
  char chunk_[65536];
  char line_[qor_LanguageLineLimit];
};

enum class LineKind { kNoString, kString };

// Applies the line rules: skip blanks and high bytes, require an opening quote, take the text up
// to the closing quote, keeping the pairs "" and \" as they are. A line without a closing quote
// still counts, with an empty text. A NUL byte ends the line, as it ends a C string.
LineKind ParseLine(const char* line, uint32_t length, const char** text, uint32_t* textLength) {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<uint32_t>(static_cast<const char*>(nul) - line);
  uint32_t i = 0;
  while (i < length) {
    auto byte = static_cast<unsigned char>(line[i]);
    if (byte != ' ' && byte != '\t' && byte != '\f' && byte < 128) break;
    ++i;
  }
  if (i >= length || line[i] != '"') return LineKind::kNoString;
  uint32_t start = ++i;
  *text = line + start;
  *textLength = 0;
  while (i < length) {
    char byte = line[i];
    if ((byte == '"' || byte == '\\') && i + 1 < length && line[i + 1] == '"') {
      i += 2;
      continue;
    }
    if (byte == '"') {
      *textLength = i - start;
      return LineKind::kString;
    }
    ++i;
  }
  return LineKind::kString;  // no closing quote: an empty string that still takes its number
}

void ReadLanguageFile(int fd, qor_LanguageReference* language) {
  auto reader = std::make_unique<LineReader>(fd);  // 68 KiB of buffers: not for the stack
  const char* line = nullptr;
  uint32_t length = 0;
  while (language->Count() <= qor_LanguageStringLimit && reader->Next(&line, &length)) {
    const char* text = nullptr;
    uint32_t textLength = 0;
    if (ParseLine(line, length, &text, &textLength) != LineKind::kString) continue;
    qor_String string = qor_String::New(textLength);
    string.Append(text, textLength);
    // A string that cannot be stored ends the file here, so later numbers never shift.
    if (string.Length() != textLength || language->AddString(string) < 0) break;
  }
}

}  // namespace

const char* LanguageFileName(int language) {
  if (language < 0 || language >= qor_LanguageCount) return nullptr;
  return kLanguageFileNames[language];
}

// ---- qor_LanguageReference

qor_LanguageReference::qor_LanguageReference(int language)
    : language_(language),
      characterSet_(language == qor_LanguageArabic ? qor_ArabicCharset : qor_DefaultCharset) {
  strings_.Add(qor_String());
}

qor_LanguageReference::qor_LanguageReference(const qor_LanguageReference& other)
    : qor_ComparableBase(other),
      language_(other.language_),
      name_(other.name_),
      characterSet_(other.characterSet_) {
  CopyStrings(other);
}

qor_LanguageReference& qor_LanguageReference::operator=(const qor_LanguageReference& other) {
  if (this == &other) return *this;
  language_ = other.language_;
  name_ = other.name_;
  characterSet_ = other.characterSet_;
  strings_.Clear();
  CopyStrings(other);
  return *this;
}

qor_LanguageReference::~qor_LanguageReference() = default;

void qor_LanguageReference::CopyStrings(const qor_LanguageReference& other) {
  for (uint32_t i = 0; i < other.strings_.Count(); ++i) {
    if (strings_.Add(other.strings_.Get(static_cast<int32_t>(i))) < 0) break;
  }
}

const char* qor_LanguageReference::ClassName() const { return "qor_LanguageReference"; }

qor_LanguageReference* qor_LanguageReference::Clone() const {
  return new qor_LanguageReference(*this);
}

int qor_LanguageReference::Compare(const qor_ComparableBase& other) const {
  const auto* language = dynamic_cast<const qor_LanguageReference*>(&other);
  if (language == nullptr) return 1;
  // Widened so that the difference of two extreme numbers keeps its sign.
  int64_t difference = int64_t{language_} - int64_t{language->language_};
  if (difference > INT_MAX) return INT_MAX;
  if (difference < INT_MIN) return INT_MIN;
  return static_cast<int>(difference);
}

qor_String qor_LanguageReference::Text(int32_t number) const {
  if (number < 0 || static_cast<uint32_t>(number) >= strings_.Count()) return qor_String();
  return strings_.Get(number);
}

int32_t qor_LanguageReference::AddString(const qor_String& text) { return strings_.Add(text); }

// ---- qor_StringTranslator

qor_StringTranslator::qor_StringTranslator() : languages_(true) {}

qor_StringTranslator::~qor_StringTranslator() = default;

int qor_StringTranslator::Load(const char* path, int language) {
  if (path == nullptr || *path == '\0') return -1;
  // Read-only: an installed program directory is not writable by its users. Non-blocking so
  // that a FIFO under a language file's name cannot stall the open.
  FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return -1;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;

  qor_LanguageReference loaded(language);
  if (languages_.IndexOf(&loaded, 0) >= 0) return -2;
  ReadLanguageFile(file.get(), &loaded);
  if (languages_.Add(&loaded) < 0) return -1;
  return static_cast<int>(loaded.Count());
}

void qor_StringTranslator::Clear() {
  current_ = nullptr;
  languages_.Clear();
}

const qor_LanguageReference* qor_StringTranslator::Find(int language) const {
  qor_LanguageReference probe(language);
  int32_t index = languages_.IndexOf(&probe, 0);
  return index < 0 ? nullptr : languages_.Get(index);
}

void qor_StringTranslator::Select(int language) { current_ = Find(language); }

int qor_StringTranslator::CurrentNumber() const {
  return current_ == nullptr ? 0 : current_->Language();
}

qor_String qor_StringTranslator::Text(int32_t number) const {
  return current_ == nullptr ? qor_String() : current_->Text(number);
}

uint8_t qor_StringTranslator::CurrentCharacterSet() const {
  return current_ == nullptr ? qor_DefaultCharset : current_->CharacterSet();
}

qor_StringTranslator& Translator() {
  static qor_StringTranslator translator;
  return translator;
}

void LoadLanguageFiles(qor_StringTranslator& translator, const char* directory,
                       int (&results)[qor_LanguageCount]) {
  qor_String base(directory);
  if (!base.IsEmpty() && base[base.Length() - 1] != '/') base.Append('/');
  for (int language = 0; language < qor_LanguageCount; ++language) {
    results[language] = translator.Load(base + LanguageFileName(language), language);
  }
}

}  // namespace ns_qorlib
