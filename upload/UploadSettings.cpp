/*
 * Reads the upload settings over the defaults of UploadSettings and keeps a default wherever the
 * stored value fails its check. Each helper lambda passes the current default to the reader as its
 * fallback. It writes back only a value that passes.
 */
#include "upload/UploadSettings.h"

#include <string_view>

#include "platform/inifile.h"

namespace {

// Hosts go into request lines and addresses: blanks, control bytes and separators would change
// them.
bool UsableHost(std::string_view text) {
  // An empty host is refused, so a blank entry keeps the default.
  if (text.empty()) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '/' || c == '?' || c == '#' ||
        c == '@' || c == '%') {
      return false;
    }
  }
  return true;
}

bool UsableApiKey(std::string_view text) {
  // Exactly 32 lower-case hexadecimal digits; upper-case digits are refused.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

UploadSettings UploadSettings::Read(const pxb::IniDocument& ini) {
  UploadSettings s;
  auto host = [&ini](const char* key, std::string& value) {
    std::string read = ini.ReadString(kUploadSection, key, value);
    if (UsableHost(read)) value = read;
  };
  auto port = [&ini](const char* key, uint16_t& value) {
    int32_t read = ini.ReadInteger(kUploadSection, key, value);
    // Ports must lie in 1 to 65535: "Albums Port=70000" leaves 443.
    if (read > 0 && read <= 65535) value = static_cast<uint16_t>(read);
  };
  auto number = [&ini](const char* key, int& value, int32_t minimum) {
    int32_t read = ini.ReadInteger(kUploadSection, key, value);
    // Timeouts need at least 1 ms, while retries and pauses may be 0.
    if (read >= minimum) value = read;
  };
  host("Google Accounts Host", s.googleAccountsHost);
  port("Google Accounts Port", s.googleAccountsPort);
  host("Albums Host", s.albumsHost);
  port("Albums Port", s.albumsPort);
  host("Facebook Web Host", s.facebookWebHost);
  host("Facebook API Host", s.facebookApiHost);
  port("Facebook API Port", s.facebookApiPort);
  std::string key = ini.ReadString(kUploadSection, "Facebook API Key", s.facebookApiKey);
  if (UsableApiKey(key)) s.facebookApiKey = key;
  // The CA file is taken without any check and is empty by default.
  s.extraCaFile = ini.ReadString(kUploadSection, "CA File", "");
  number("Login Timeout", s.loginTimeoutMs, 1);
  number("Albums Reply Timeout", s.albumsReplyTimeoutMs, 1);
  number("Facebook Timeout", s.facebookTimeoutMs, 1);
  number("Login Retries", s.loginRetries, 0);
  number("Login Retry Pause", s.loginRetryPauseMs, 0);
  return s;
}
