// Symmetric encryption of stored credentials: RC4 keyed from the SHA-1 hash of a pass phrase, in
// the form Windows' base cryptographic provider derives it, so that format files written by the
// Windows version of the program still decrypt. Values are stored as lower-case hexadecimal.
#pragma once

#include <cstdint>

#include "core/qor_string.h"

namespace pxb {
class IniDocument;
}

// Default pass phrases. They are settings (section "Security" of the settings file), so that a
// site can use its own; the credential default keeps existing format files readable.
inline constexpr char kCredentialPassPhraseDefault[] = "quill Tangerines";
inline constexpr char kUpdatePassPhraseDefault[] = "Pixbrook Updates";
inline constexpr char kSecuritySection[] = "Security";
inline constexpr char kCredentialPassPhraseKey[] = "Credential Pass Phrase";
inline constexpr char kUpdatePassPhraseKey[] = "Update Pass Phrase";

ns_qorlib::qor_String CredentialPassPhrase(const pxb::IniDocument& settings);
ns_qorlib::qor_String UpdatePassPhrase(const pxb::IniDocument& settings);

class CryptographyServices {
 public:
  static constexpr int kKeyBytes = 16;

  // Derives the key from the pass phrase's bytes (without a terminator). Never throws.
  explicit CryptographyServices(const char* passPhrase);
  CryptographyServices(const CryptographyServices&) = delete;
  CryptographyServices& operator=(const CryptographyServices&) = delete;
  ~CryptographyServices();

  bool Usable() const { return usable_; }

  // Each value is one complete message: every call starts from the key's initial state, so calls
  // from several threads never disturb one another.
  // 0 on success, -1 without a usable key.
  int Encrypt(ns_qorlib::qor_String& result, const ns_qorlib::qor_String& plain) const;
  // 0 on success (an empty cipher text included), -1 on failure.
  int Decrypt(ns_qorlib::qor_String& result, const ns_qorlib::qor_String& cipher) const;
  // Two lower-case hexadecimal digits per cipher byte; on failure the result is left untouched.
  int EncryptToHex(ns_qorlib::qor_String& result, const ns_qorlib::qor_String& plain) const;
  // Reads pairs of hexadecimal digits (either case) and decrypts them. A trailing odd digit is
  // ignored; a pair that is not hexadecimal ends the text there.
  int DecryptFromHex(ns_qorlib::qor_String& result, const ns_qorlib::qor_String& hex) const;

 private:
  void Crypt(char* bytes, uint32_t length) const;

  bool usable_ = false;
  uint8_t key_[kKeyBytes] = {};
};

// The process-wide instance for stored credentials, created on first use with the pass phrase
// given to InitializeCredentialServices (the default when it was never called).
void InitializeCredentialServices(const char* passPhrase);
const CryptographyServices& CredentialServices();
