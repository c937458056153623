/*
 * Encrypts and decrypts short stored values with RC4, under a key that each CryptographyServices
 * object derives once from a pass phrase. Every Encrypt or Decrypt call builds a fresh Rc4 state
 * from key_. The same text therefore always gives the same bytes, and decryption is the same XOR
 * as encryption. The hex variants wrap these two calls. instanceMutex guards the stored pass
 * phrase and the shared instance, which is built on first use.
 */
#include "upload/Cryptservices.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/inifile.h"

using ns_qorlib::qor_String;

namespace {

// RC4 with a fresh state per message.
class Rc4 {
 public:
  // Key schedule: the key bytes repeat cyclically over the 256 steps, so the 16-byte key is read
  // 16 times; length must not be zero, since i % length divides by it.
  Rc4(const uint8_t* key, size_t length) {
    for (int i = 0; i < 256; ++i) state_[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
      j = static_cast<uint8_t>(j + state_[i] + key[i % length]);
      std::swap(state_[i], state_[j]);
    }
  }
  // Each byte is XORed with the next keystream byte; i_ and j_ carry on between calls on the same
  // object, which is why Crypt builds a new Rc4 for every message.
  void Apply(char* bytes, uint32_t length) {
    for (uint32_t n = 0; n < length; ++n) {
      i_ = static_cast<uint8_t>(i_ + 1);
      j_ = static_cast<uint8_t>(j_ + state_[i_]);
      std::swap(state_[i_], state_[j_]);
      bytes[n] = static_cast<char>(bytes[n] ^ state_[static_cast<uint8_t>(state_[i_] + state_[j_])]);
    }
  }

 private:
  uint8_t state_[256];
  uint8_t i_ = 0, j_ = 0;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::mutex instanceMutex;
std::string instancePassPhrase = kCredentialPassPhraseDefault;
std::unique_ptr<CryptographyServices> instance;

}  // namespace

qor_String CredentialPassPhrase(const pxb::IniDocument& settings) {
  return qor_String(settings.ReadString(kSecuritySection, kCredentialPassPhraseKey,
                                        kCredentialPassPhraseDefault).c_str());
}

qor_String UpdatePassPhrase(const pxb::IniDocument& settings) {
  return qor_String(
      settings.ReadString(kSecuritySection, kUpdatePassPhraseKey, kUpdatePassPhraseDefault).c_str());
}

CryptographyServices::CryptographyServices(const char* passPhrase) {
  // The base provider's RC4 key: 40 bits taken from the start of the SHA-1 hash of the pass
  // phrase, followed by 88 zero bits of salt.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // A null pass phrase hashes the same as the empty one.
  const char* text = passPhrase == nullptr ? "" : passPhrase;
  if (EVP_Digest(text, std::strlen(text), digest, &digestLength, EVP_sha1(), nullptr) != 1 ||
      digestLength < 5) {
    // usable_ stays false, so Encrypt and non-empty Decrypt return -1.
    return;
  }
  // The other 11 bytes of key_ keep their zero initializer.
  std::memcpy(key_, digest, 5);
  usable_ = true;
}

// Clears the key bytes when the object goes away.
CryptographyServices::~CryptographyServices() { std::memset(key_, 0, sizeof key_); }

void CryptographyServices::Crypt(char* bytes, uint32_t length) const {
  Rc4 cipher(key_, kKeyBytes);
  cipher.Apply(bytes, length);
}

int CryptographyServices::Encrypt(qor_String& result, const qor_String& plain) const {
  if (!usable_) return -1;
  qor_String copy(plain);
  if (copy.Length() != plain.Length()) return -1;  // out of memory
  if (copy.Length() > 0) Crypt(copy.Data(), copy.Length());
  result = std::move(copy);
  return 0;
}

int CryptographyServices::Decrypt(qor_String& result, const qor_String& cipher) const {
  result = cipher;
  // An empty cipher text succeeds even without a usable key and gives an empty result.
  if (cipher.Length() == 0) return 0;
  if (!usable_ || result.Length() != cipher.Length()) return -1;
  Crypt(result.Data(), result.Length());
  return 0;
}

int CryptographyServices::EncryptToHex(qor_String& result, const qor_String& plain) const {
  qor_String cipher;
  int code = Encrypt(cipher, plain);
  if (code != 0) return code;
  static const char kDigits[] = "0123456789abcdef";
  qor_String hex = qor_String::New(cipher.Length() * 2);
  for (uint32_t i = 0; i < cipher.Length(); ++i) {
    auto byte = static_cast<unsigned char>(cipher[i]);
    // Example: byte 0xA7 becomes "a7".
    hex.Append(kDigits[byte >> 4]);
    hex.Append(kDigits[byte & 15]);
  }
  result = std::move(hex);
  return 0;
}

int CryptographyServices::DecryptFromHex(qor_String& result, const qor_String& hex) const {
  qor_String bytes;
  for (uint32_t i = 0; i + 1 < hex.Length(); i += 2) {
    int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
    // Stops at the first pair that is not hexadecimal: "41zz42" keeps only the byte 0x41 before
    // decrypting.
    if (high < 0 || low < 0) break;
    bytes.Append(static_cast<char>(high * 16 + low));
  }
  return Decrypt(result, bytes);
}

void InitializeCredentialServices(const char* passPhrase) {
  std::lock_guard<std::mutex> lock(instanceMutex);
  instancePassPhrase = passPhrase == nullptr ? kCredentialPassPhraseDefault : passPhrase;
  // The next CredentialServices call builds a new instance from the new pass phrase.
  instance.reset();
}

const CryptographyServices& CredentialServices() {
  std::lock_guard<std::mutex> lock(instanceMutex);
  // Built under the lock, so concurrent first calls create only one instance.
  if (!instance) instance = std::make_unique<CryptographyServices>(instancePassPhrase.c_str());
  return *instance;
}
