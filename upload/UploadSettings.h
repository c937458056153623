// Where the upload clients connect, read from section "Upload" of the settings file, so that a
// site (or a test) can point them at other servers and trust its own certificate authority.
#pragma once

#include <cstdint>
#include <string>

namespace pxb {
class IniDocument;
}

inline constexpr char kUploadSection[] = "Upload";
inline constexpr char kFacebookApiKeyDefault[] = "3f7a1c9e5b2d8046ae1f7c3b9d5e2a60";

struct UploadSettings {
  // Google's account login service and the photo albums service.
  std::string googleAccountsHost = "www.google.com";
  uint16_t googleAccountsPort = 443;
  std::string albumsHost = "picasaweb.google.com";
  uint16_t albumsPort = 443;
  // Facebook's web pages (login and result pages) and its REST endpoint.
  std::string facebookWebHost = "www.facebook.com";
  std::string facebookApiHost = "api.facebook.com";
  uint16_t facebookApiPort = 443;
  std::string facebookApiKey = kFacebookApiKeyDefault;
  std::string extraCaFile;  // PEM file trusted beside the system store
  int loginTimeoutMs = 5000;
  int albumsReplyTimeoutMs = 60000;
  int facebookTimeoutMs = 2000;
  // Answers "service unavailable" to a login are retried this often, this far apart.
  int loginRetries = 5;
  int loginRetryPauseMs = 250;

  // Keys "Google Accounts Host", "Google Accounts Port", "Albums Host", "Albums Port",
  // "Facebook Web Host", "Facebook API Host", "Facebook API Port", "Facebook API Key",
  // "CA File", "Login Timeout", "Albums Reply Timeout", "Facebook Timeout", "Login Retries",
  // "Login Retry Pause". A value out of range, or a host that would break a request line, gives
  // the default.
  static UploadSettings Read(const pxb::IniDocument& settings);
};
