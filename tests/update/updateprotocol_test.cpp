// Parsing of what the update server sends, and the requests and settings of the update check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inifile.h"
#include "update/Autoupdate.h"

namespace {

// A version is four dot-separated parts made of digits only, each fitting 32 bits. Leading zeros
// are read, so 02 is 2, and 4294967295 is the largest part accepted while one more is refused.
TEST(UpdateProtocolTest, VersionLinesAreFourPlainNumbersOrEmpty) {
  struct Row {
    const char* line;
    bool accepted;
    UpdateVersion version;
  } rows[] = {
      {"2.5.3.10", true, {2, 5, 3, 10}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"4294967295.0.0.1", true, {4294967295u, 0, 0, 1}},
      {"02.5.3.5", true, {2, 5, 3, 5}},
      {"", true, {0, 0, 0, 0}},  // an empty line counts as 0.0.0.0
      // Refused: the text becomes part of a request and a file name.
      {"4294967296.0.0.0", false, {}},
      {"2.5.3", false, {}},
      {"2.5.3.5.1", false, {}},
      {"2.5..5", false, {}},
      {".2.5.3", false, {}},
      {"2.5.3.", false, {}},
      {" 2.5.3.5", false, {}},
      {"2.5.3.5 ", false, {}},
      {"+2.5.3.5", false, {}},
      {"2.5.3.-5", false, {}},
      {"2.5.3.5/../x", false, {}},
      {"..", false, {}},
      {"2.5.3.5\t", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // An empty optional means the line was refused.
    std::optional<UpdateVersion> parsed = ParseUpdateVersion(row.line);
    ASSERT_EQ(parsed.has_value(), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(*parsed, row.version);
    }
  }
}

// -1 means not a status line and 0 means a status line without a readable code. The prefix is
// matched in any case, and a code shorter than three digits is still read: "HTTP/1.0 2" gives 2.
TEST(UpdateProtocolTest, StatusLinesInAnyCaseGiveTheirCode) {
  struct Row {
    const char* line;
    int code;
  } rows[] = {
      {"HTTP/1.0 200 OK", 200},
      {"http/1.1 404 not found", 404},
      {"HtTp/1.1 503", 503},
      {"HTTP/1.0 2", 2},        // a short code still reads as a number
      {"HTTP/1.0 20x OK", 0},   // not a number
      {"HTTP/1.0", 0},          // no code at all
      {"HTTP/1.0  200 OK", 0},  // characters 10 to 12 are " 20"
      {"HTTP/2 200", -1},       // not a status line
      {"Server: HTTP/1.0 200", -1},
      {"", -1},
  };
  for (const Row& row : rows) EXPECT_EQ(UpdateStatusCode(row.line), row.code) << row.line;
}

// The header name is matched in any case and only at the start of the line, and blanks and tabs
// around the number are allowed. 1073741824 (2^30) is the largest length accepted; anything
// larger, signed or followed by text is malformed.
TEST(UpdateProtocolTest, ContentLengthIsAnUnsignedNumberWithinTheLimit) {
  struct Row {
    const char* line;
    HeaderValue kind;
    uint64_t length;
  } rows[] = {
      {"Content-Length: 1234", HeaderValue::kValid, 1234},
      {"content-length:0", HeaderValue::kValid, 0},
      {"CONTENT-LENGTH: \t 77 ", HeaderValue::kValid, 77},
      {"Content-Length: 1073741824", HeaderValue::kValid, 1073741824},
      {"Content-Length: 1073741825", HeaderValue::kMalformed, 0},
      {"Content-Length: 99999999999999999999999", HeaderValue::kMalformed, 0},
      {"Content-Length: -5", HeaderValue::kMalformed, 0},
      {"Content-Length: 5 bytes", HeaderValue::kMalformed, 0},
      {"Content-Length:", HeaderValue::kMalformed, 0},
      {"Content-Type: text/plain", HeaderValue::kAbsent, 0},
      {"X-Content-Length: 5", HeaderValue::kAbsent, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Compared only when the line is valid.
    uint64_t length = 0;
    EXPECT_EQ(UpdateContentLength(row.line, &length), row.kind);
    if (row.kind == HeaderValue::kValid) {
      EXPECT_EQ(length, row.length);
    }
  }
}

// The request line holds the full https URL: port 443 is left out, while any other port follows
// the host. The path is appended as given, hence the doubled slash with the default paths; CRLF
// and an empty line end the request.
TEST(UpdateProtocolTest, RequestsAreOneLineAndAnEmptyLine) {
  UpdateSettings settings;
  EXPECT_EQ(UpdateRequest(settings, settings.versionPath),
            "GET https://updates.pixbrook.example//updates/pixbrook/versioninfo.txt "
            "HTTP/1.0\r\n\r\n");
  EXPECT_EQ(UpdateRequest(settings, UpdatePackagePath(settings, "2.6.0.0")),
            "GET https://updates.pixbrook.example//updates/pixbrook/pixbrook.2.6.0.0.update "
            "HTTP/1.0\r\n\r\n");
  settings.host = "127.0.0.1";
  settings.port = 8443;
  EXPECT_EQ(UpdateRequest(settings, "/v.txt"), "GET https://127.0.0.1:8443/v.txt HTTP/1.0\r\n\r\n");
  // The folder and the file name are joined with one slash, whether or not the folder already ends
  // with one.
  EXPECT_EQ(UpdateInstallerPath("/data/updates", "2.6.0.0"),
            "/data/updates/pixbrook.2.6.0.0.installer");
  EXPECT_EQ(UpdateInstallerPath("/data/updates/", "2.6.0.0"),
            "/data/updates/pixbrook.2.6.0.0.installer");
}

TEST(UpdateProtocolTest, SettingsFallBackToDefaultsForUnusableValues) {
  // An empty document gives every default.
  UpdateSettings defaults = UpdateSettings::Read(pxb::IniDocument());
  EXPECT_EQ(defaults.host, "updates.pixbrook.example");
  EXPECT_EQ(defaults.port, 443);
  EXPECT_EQ(defaults.versionPath, "//updates/pixbrook/versioninfo.txt");
  EXPECT_EQ(defaults.packagePath, "//updates/pixbrook/pixbrook.{version}.update");
  EXPECT_EQ(defaults.extraCaFile, "");
  EXPECT_EQ(defaults.passPhrase, kUpdatePassPhraseDefault);
  EXPECT_EQ(defaults.connectTimeoutMs, 5000);
  EXPECT_EQ(defaults.lineTimeoutMs, 5000);
  EXPECT_EQ(defaults.packageTimeoutMs, 60000);

  // Values come from the Update and Security sections. Connect Timeout 0 and Package Timeout -1
  // fall back to their defaults while Line Timeout 250 is kept, so each field falls back on its
  // own.
  UpdateSettings read = UpdateSettings::Read(pxb::IniDocument::Parse(
      "[Update]\r\nHost=updates.example.org\r\nPort=8443\r\nVersion Path=/v/info.txt\r\n"
      "Package Path=/v/{version}.bin\r\nCA File=/etc/pixbrook/ca.pem\r\nLine Timeout=250\r\n"
      "Connect Timeout=0\r\nPackage Timeout=-1\r\n[Security]\r\nUpdate Pass Phrase=Our Own "
      "Phrase\r\n"));
  EXPECT_EQ(read.host, "updates.example.org");
  EXPECT_EQ(read.port, 8443);
  // {version} in the package path is replaced by the version text.
  EXPECT_EQ(UpdatePackagePath(read, "3.0.0.0"), "/v/3.0.0.0.bin");
  EXPECT_EQ(read.versionPath, "/v/info.txt");
  EXPECT_EQ(read.extraCaFile, "/etc/pixbrook/ca.pem");
  EXPECT_EQ(read.passPhrase, "Our Own Phrase");
  EXPECT_EQ(read.lineTimeoutMs, 250);
  EXPECT_EQ(read.connectTimeoutMs, 5000);
  EXPECT_EQ(read.packageTimeoutMs, 60000);

  // A value that would change the request line, and ports outside 1 to 65535.
  for (const char* text : {"[Update]\nHost=\"evil.example x\"\nPort=70000\n",
                           "[Update]\nHost=\nPort=0\nVersion Path=\"/a b\"\n"}) {
    UpdateSettings fallback = UpdateSettings::Read(pxb::IniDocument::Parse(text));
    EXPECT_EQ(fallback.host, "updates.pixbrook.example") << text;
    EXPECT_EQ(fallback.port, 443) << text;
    EXPECT_EQ(fallback.versionPath, "//updates/pixbrook/versioninfo.txt") << text;
  }
}

}  // namespace
