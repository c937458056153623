// Numbered user-interface texts: language files, the languages loaded from them and the
// program-wide translator that hands out the text of a number in the selected language.
#pragma once

#include <cstdint>

#include "core/qor_arrays.h"
#include "core/qor_comparable.h"
#include "core/qor_string.h"
#include "core/qor_stringlist.h"

namespace ns_qorlib {

// Language numbers; the settings file and the language menu's tags store these.
inline constexpr int qor_LanguageEnglish = 0;
inline constexpr int qor_LanguageRomanian = 1;
inline constexpr int qor_LanguageGerman = 2;
inline constexpr int qor_LanguageArabic = 3;
inline constexpr int qor_LanguageCount = 4;

// Font character sets in the Windows numbering the language files were made for; the user
// interface turns the Arabic one into a right-to-left layout.
inline constexpr uint8_t qor_DefaultCharset = 1;
inline constexpr uint8_t qor_ArabicCharset = 178;

// Reader limits. A line longer than qor_LanguageLineLimit bytes is cut there and its rest read as
// the next line. The other two bound what a damaged or foreign file can cost: strings past the
// string limit and bytes past the file limit are not read (the shipped files hold about 440
// strings in some 40 KiB).
inline constexpr uint32_t qor_LanguageLineLimit = 4095;
inline constexpr uint32_t qor_LanguageStringLimit = 16383;
inline constexpr uint64_t qor_LanguageFileLimit = uint64_t{16} << 20;

// "language_english.txt", "language_romana.txt", "language_deutsch.txt" or "language_arabic.txt"
// for the language numbers 0 to 3; null for any other number.
const char* LanguageFileName(int language);

// One loaded language: its number, its string table (element 0 is empty, element k the k-th
// string of the file), an unused name and the font character set of its texts.
class qor_LanguageReference : public qor_ComparableBase {
 public:
  explicit qor_LanguageReference(int language = qor_LanguageEnglish);
  qor_LanguageReference(const qor_LanguageReference& other);
  qor_LanguageReference& operator=(const qor_LanguageReference& other);
  ~qor_LanguageReference() override;

  const char* ClassName() const override;
  qor_LanguageReference* Clone() const override;
  // Orders by language number: negative, zero or positive as this number is below, equal to or
  // above the other's. Anything that is not a language sorts before every language.
  int Compare(const qor_ComparableBase& other) const override;

  int Language() const { return language_; }
  uint8_t CharacterSet() const { return characterSet_; }
  const qor_String& Name() const { return name_; }
  const qor_StringArray& Strings() const { return strings_; }
  // Strings in the table, string 0 included.
  uint32_t Count() const { return strings_.Count(); }
  // String `number`; the empty string for 0 and for numbers outside the table.
  qor_String Text(int32_t number) const;
  // Appends the next numbered string; its number, or -1 when the table cannot grow.
  int32_t AddString(const qor_String& text);

 private:
  void CopyStrings(const qor_LanguageReference& other);

  int language_;
  qor_StringArray strings_;
  qor_String name_;
  uint8_t characterSet_;
};

// Holds the loaded languages and the selected one. Languages change only on the user-interface
// thread while no conversion runs (the menus that load and select are locked during a run), so
// conversion workers may call Text concurrently without a lock.
class qor_StringTranslator {
 public:
  qor_StringTranslator();
  qor_StringTranslator(const qor_StringTranslator&) = delete;
  qor_StringTranslator& operator=(const qor_StringTranslator&) = delete;
  virtual ~qor_StringTranslator();

  // Reads a language file as language `language`. -1 when the file cannot be opened for reading
  // or is not a regular file, -2 when that language is already loaded (nothing changes);
  // otherwise the number of strings of the new language, string 0 included.
  int Load(const char* path, int language);
  int Load(const qor_String& path, int language) { return Load(path.CStr(), language); }
  // Removes every language; none is selected afterwards.
  void Clear();
  // Makes that language current; a number that is not loaded leaves no language selected.
  void Select(int language);
  // Number of the current language; 0 when none is selected.
  int CurrentNumber() const;
  // String `number` of the current language; the empty string when no language is selected or
  // the number is outside its table, so a damaged file shows blanks rather than failing.
  qor_String Text(int32_t number) const;
  // Character set of the current language; the default set when none is selected.
  uint8_t CurrentCharacterSet() const;

  const qor_LanguageReference* Current() const { return current_; }
  const qor_LanguageReference* Find(int language) const;
  uint32_t LanguageCount() const { return languages_.Count(); }

 private:
  qor_SortableObjectArray<qor_LanguageReference> languages_;
  const qor_LanguageReference* current_ = nullptr;
};

// The program's one translator, made on first use and destroyed at exit.
qor_StringTranslator& Translator();

// Loads the four language files from `directory` (with or without a trailing "/") as languages
// 0 to 3, in that order, and stores each Load result in results[language].
void LoadLanguageFiles(qor_StringTranslator& translator, const char* directory,
                       int (&results)[qor_LanguageCount]);

}  // namespace ns_qorlib
