/*
 * Checks CryptographyServices against a key stream computed outside it, then its hex form:
 * lower-case digits, two per byte, the same text for the same input, lenient reading of upper case
 * and bad digits, and bytes of any value. It also checks that different phrases give different
 * text, that threads can decrypt at once on the shared credential instance, and that pass phrases
 * are read from settings with defaults. Hex and Plain wrap the hex calls and also expect them to
 * return zero.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/inifile.h"
#include "upload/Cryptservices.h"

using ns_qorlib::qor_String;

namespace {

std::string Hex(const CryptographyServices& crypt, const char* plain) {
  qor_String hex;
  EXPECT_EQ(crypt.EncryptToHex(hex, qor_String(plain)), 0);
  return hex.CStr();
}

std::string Plain(const CryptographyServices& crypt, const char* hex) {
  qor_String plain;
  EXPECT_EQ(crypt.DecryptFromHex(plain, qor_String(hex)), 0);
  // Length, not the first NUL, bounds the result, so decrypted bytes of any value survive.
  return std::string(plain.CStr(), plain.Length());
}

TEST(CryptographyServicesTest, KeyStreamIsRc4WithTheFortyBitKeyAndZeroSalt) {
  // SHA-1("quill Tangerines") starts with the five key bytes; with eleven zero bytes after them
  // the RC4 key stream XORed with zeros gives the key stream itself. Computed independently with
  // Python's hashlib and a textbook RC4.
  CryptographyServices crypt(kCredentialPassPhraseDefault);
  std::string zeros(8, '\0');
  qor_String cipher;
  qor_String plainZeros;
  plainZeros.Append(zeros.data(), static_cast<uint32_t>(zeros.size()));
  ASSERT_EQ(crypt.Encrypt(cipher, plainZeros), 0);
  ASSERT_EQ(cipher.Length(), 8u);
  char hex[17] = {};
  for (int i = 0; i < 8; ++i) {
    // Each byte becomes two lower-case digits; the next byte overwrites the NUL that snprintf
    // adds, and the 17-byte buffer keeps the last one.
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(cipher[static_cast<uint32_t>(i)]));
  }
  EXPECT_STREQ(hex, "ed94fbf7c7bd48e0");
}

TEST(CryptographyServicesTest, StoredFormKeepsLengthIsLowerCaseAndRepeatable) {
  CryptographyServices crypt(kCredentialPassPhraseDefault);
  std::string hex = Hex(crypt, "secret123");
  EXPECT_EQ(hex.size(), 18u);  // nine bytes, two digits each
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // No per-call salt: encrypting the same text twice gives the same hex.
  EXPECT_EQ(Hex(crypt, "secret123"), hex);  // every value is a message of its own
  EXPECT_EQ(Plain(crypt, hex.c_str()), "secret123");
  EXPECT_EQ(Hex(crypt, ""), "");
  EXPECT_EQ(Plain(crypt, ""), "");
}

TEST(CryptographyServicesTest, UpperCaseHexReadsBackAndGarbageEndsTheText) {
  CryptographyServices crypt(kCredentialPassPhraseDefault);
  std::string hex = Hex(crypt, "Password");
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Plain(crypt, upper.c_str()), "Password");
  // Digits 0 to 3 are the first two bytes; "zz" in place of the third byte's digits ends the text
  // there, leaving "Pa".
  EXPECT_EQ(Plain(crypt, (hex.substr(0, 4) + "zz" + hex.substr(6)).c_str()), "Pa");
  EXPECT_EQ(Plain(crypt, (hex + "7").c_str()), "Password");  // an odd digit is ignored
}

TEST(CryptographyServicesTest, CipherBytesMayHoldNul) {
  CryptographyServices crypt(kCredentialPassPhraseDefault);
  qor_String plain;
  // The plain bytes 1, 8, 15 and so on wrap past 255 but none is zero for i below 64, while cipher
  // bytes may be zero.
  for (int i = 0; i < 64; ++i) plain.Append(static_cast<char>(i * 7 + 1));
  qor_String cipher, back;
  ASSERT_EQ(crypt.Encrypt(cipher, plain), 0);
  ASSERT_EQ(crypt.Decrypt(back, cipher), 0);
  EXPECT_TRUE(back.Equals(plain));
}

TEST(CryptographyServicesTest, DifferentPassPhrasesGiveDifferentText) {
  CryptographyServices a(kCredentialPassPhraseDefault), b(kUpdatePassPhraseDefault);
  EXPECT_NE(Hex(a, "same"), Hex(b, "same"));
}

TEST(CryptographyServicesTest, ThreadsDecryptAtOnceWithoutDisturbingEachOther) {
  const CryptographyServices& crypt = CredentialServices();
  std::string hex = Hex(crypt, "account@example.org");
  std::vector<std::thread> threads;
  // Each thread counts mistakes in its own slot, so the counters need no lock.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        qor_String plain;
        crypt.DecryptFromHex(plain, qor_String(hex.c_str()));
        if (std::string(plain.CStr()) != "account@example.org") ++wrong[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(CryptographyServicesTest, PassPhrasesAreSettingsWithDefaults) {
  // Only the update phrase is set; the credential phrase falls back to its default.
  pxb::IniDocument settings = pxb::IniDocument::Parse("[Security]\r\nUpdate Pass Phrase=other\r\n");
  EXPECT_STREQ(CredentialPassPhrase(settings).CStr(), kCredentialPassPhraseDefault);
  EXPECT_STREQ(UpdatePassPhrase(settings).CStr(), "other");
}

}  // namespace
