// The upload settings as the program reads them from its settings file.
#include <gtest/gtest.h>

#include "platform/inifile.h"
#include "upload/UploadSettings.h"

namespace {

// An empty document has no [Upload] section, so every checked field keeps its default: the three
// ports are 443 and the retry pause is 250 ms.
TEST(UploadSettings, DefaultsWithoutASection) {
  UploadSettings s = UploadSettings::Read(pxb::IniDocument::Parse(""));
  EXPECT_EQ(s.googleAccountsPort, 443);
  EXPECT_EQ(s.albumsPort, 443);
  EXPECT_EQ(s.facebookApiPort, 443);
  EXPECT_EQ(s.facebookApiKey, "3fd6356bd5fb91e28a8ff562f298df5b");
  EXPECT_EQ(s.extraCaFile, "");
  EXPECT_EQ(s.loginRetryPauseMs, 250);
}

// Each line tries one unusable value: a host with a path or a space, a port of 70000 or of 0, a
// key with upper-case digits, and a negative timeout. Usable values are kept, and Login Retries=0
// is kept as 0.
TEST(UploadSettings, ValuesAreReadAndUnusableOnesGiveTheDefault) {
  UploadSettings s = UploadSettings::Read(pxb::IniDocument::Parse(
      "[Upload]\n"
      "Google Accounts Host=accounts.test\nGoogle Accounts Port=8443\n"
      "Albums Host=albums.test/evil\nAlbums Port=70000\n"
      "Facebook Web Host=web.test\nFacebook API Host=api test\nFacebook API Port=0\n"
      "Facebook API Key=0123456789abcdef0123456789ABCDEF\n"
      "CA File=/etc/site-ca.pem\nLogin Retries=0\nLogin Timeout=-5\n"));
  // A default-constructed UploadSettings holds the defaults, so the rejected hosts and key are
  // compared with it instead of being spelled out.
  UploadSettings d;
  EXPECT_EQ(s.googleAccountsHost, "accounts.test");
  EXPECT_EQ(s.googleAccountsPort, 8443);
  EXPECT_EQ(s.albumsHost, d.albumsHost);  // a path would change the request line
  EXPECT_EQ(s.albumsPort, 443);
  EXPECT_EQ(s.facebookWebHost, "web.test");
  EXPECT_EQ(s.facebookApiHost, d.facebookApiHost);
  EXPECT_EQ(s.facebookApiPort, 443);
  EXPECT_EQ(s.facebookApiKey, d.facebookApiKey);  // upper-case digits are not a key
  EXPECT_EQ(s.extraCaFile, "/etc/site-ca.pem");
  EXPECT_EQ(s.loginRetries, 0);
  EXPECT_EQ(s.loginTimeoutMs, 5000);
}

}  // namespace
