/*
 * Builds and reads the exact bytes of a photo upload to the REST endpoint and of the browser
 * login. FacebookCallId and FacebookSignature produce values that FacebookBodyText places in
 * multipart parts. Those parts are separated by the END_OF_PART boundary, which
 * FacebookRequestHead declares. FacebookReplyCode reads replies in lower case.
 * ClassifyFacebookPage judges each login navigation, and ReadFacebookSession takes the session
 * from the success address. No function keeps state between calls.
 */
#include "upload/FacebookProtocol.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {

constexpr char kCrLf[] = "\r\n";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each part opens with the boundary line that the request head declares and ends with CR LF, so
// parts can be concatenated directly.
std::string Part(std::string_view name, std::string_view value) {
  std::string part = "--END_OF_PART\r\nContent-Disposition: form-data; name=\"";
  part.append(name).append("\"\r\n\r\n").append(value).append(kCrLf);
  return part;
}

// Lets unique_ptr free the digest context on every return path of Md5Hex.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string Md5Hex(std::string_view text) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1 || size != 16) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

std::string FacebookCallId(uint64_t milliseconds) {
  double seconds = static_cast<double>(milliseconds) / 1000.0;
  // Ten significant digits first, then six decimals; to_chars ignores the user's locale.
  char buffer[64];
  // Rounding to ten significant digits comes first: 12345678901234 ms gives 1.234567890e+10, so
  // the text is "12345678900.000000" and the millisecond digits are lost.
  auto rounded = std::to_chars(buffer, buffer + sizeof buffer, seconds,
                               std::chars_format::scientific, 9);
  std::from_chars(buffer, rounded.ptr, seconds);
  auto fixed = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return std::string(buffer, fixed.ptr);
}

std::string FacebookSignature(std::string_view apiKey, std::string_view callId,
                              std::string_view sessionKey, std::string_view secret) {
  std::string base = "api_key=";
  // Names follow in sorted order (api_key, call_id, method, session_key, v) with no separators;
  // any new parameter goes in its sorted place.
  base.append(apiKey).append("call_id=").append(callId);
  base += "method=facebook.photos.upload";
  base.append("session_key=").append(sessionKey).append("v=1.0").append(secret);
  return Md5Hex(base);
}

std::string FacebookBodyText(std::string_view apiKey, std::string_view sessionKey,
                             std::string_view callId, std::string_view signature,
                             std::string_view fileName, uint64_t fileSize) {
  std::string text = Part("method", "facebook.photos.upload") + Part("v", "1.0") +
                     Part("api_key", apiKey) + Part("session_key", sessionKey) +
                     Part("call_id", callId) + Part("sig", signature);
  text += "--END_OF_PART\r\n";
  text.append("Content-Disposition: form-data; filename=\"").append(fileName).append("\"\r\n");
  text += "Content-Type: image/jpg\r\n";
  // This Content-Length is the file's size alone, not that of the whole body.
  text += "Content-Length: " + std::to_string(fileSize) + kCrLf;
  return text;
}

std::string FacebookRequestHead(std::string_view apiHost, uint64_t contentLength) {
  std::string head = "POST /restserver.php HTTP/1.1\r\nHost: ";
  head.append(apiHost).append(kCrLf);
  head += "User-Agent: Pixbrook\r\n";
  // The boundary must match the "--END_OF_PART" lines written by Part and FacebookBodyText.
  head += "Content-Type: multipart/form-data; boundary=END_OF_PART\r\n";
  head += "Content-Length: " + std::to_string(contentLength) + kCrLf;
  head += "MIME-version: 1.0\r\n";
  head += kCrLf;
  return head;
}

int FacebookReplyCode(std::string_view body) {
  // Matching works on a lower-cased copy, so tag case does not matter; an upload response anywhere
  // wins even if an error element also appears.
  std::string lower = Lower(body);
  if (lower.find("<photos_upload_response") != std::string::npos) return 0;
  // The trailing blank means "<error_response" counts only when a space follows it, as before its
  // attributes.
  if (lower.find("<error_response ") == std::string::npos) return kFacebookUnreadableReply;
  constexpr std::string_view kTag = "<error_code>";
  size_t at = lower.find(kTag);
  if (at == std::string::npos) return kFacebookNoErrorCode;
  at += kTag.size();
  // from_chars does not skip whitespace, so blanks and line ends after the tag are passed over
  // first.
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t' || lower[at] == '\n' ||
                               lower[at] == '\r')) {
    ++at;
  }
  uint32_t code = 0;
  auto [end, error] = std::from_chars(lower.data() + at, lower.data() + lower.size(), code);
  // A sign, a non-digit or a value beyond uint32_t all end here: "<error_code>-1" gives
  // kFacebookBadErrorCode.
  if (error != std::errc() || end == lower.data() + at) return kFacebookBadErrorCode;
  // A code that collides with our own unreadable-reply codes keeps its place above them.
  return code > 0x7fffffffu ? kFacebookBadErrorCode : static_cast<int>(code);
}

std::string FacebookSuccessAddress(std::string_view webHost) {
  return "http://" + std::string(webHost) + "/connect/login_success.html";
}

std::string FacebookFailureAddress(std::string_view webHost) {
  return "http://" + std::string(webHost) + "/connect/login_failure.html";
}

std::string FacebookLoginAddress(std::string_view webHost, std::string_view apiKey) {
  std::string address = "https://";
  address.append(webHost).append("/login.php?api_key=").append(apiKey);
  address += "&fbconnect=true&v=1.0&connect_display=popup&return_session=true";
  address += "&eq_perms=publish_stream&next=" + FacebookSuccessAddress(webHost);
  address += "&cancel_url=" + FacebookFailureAddress(webHost);
  return address;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two hexadecimal digits after it: "a%2Fb" gives "a/b", while "%zz" and a "%"
    // among the last two characters are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<FacebookLoginSession> ReadFacebookSession(std::string_view address) {
  FacebookLoginSession session;
  size_t brace = address.find('{');
  if (brace == std::string_view::npos) return session;
  std::string_view text = address.substr(brace + 1);
  if (!text.empty()) text.remove_suffix(1);  // the closing "}"

  // Each entry at the very start of the text: its key in quotes, the value from `skip`
  // characters on up to `end`, then the text goes on `after` characters past that end.
  auto entry = [&text](std::string_view key, size_t skip, char end, size_t after,
                       std::string* value) {
    std::string quoted = "\"" + std::string(key) + "\"";
    if (text.substr(0, quoted.size()) != quoted || text.size() < skip) return false;
    // Example: "session_key" in quotes is 13 characters, so skip 15 passes it, the colon and the
    // value's opening quote, and after 2 passes the closing quote and the comma.
    size_t stop = text.find(end, skip);
    if (stop == std::string_view::npos) return false;
    *value = std::string(text.substr(skip, stop - skip));
    text = text.substr(std::min(text.size(), stop + after));
    return true;
  };
  // The entries must come in exactly this order; uid and expires end at a comma, the others at a
  // quote, and sig comes last, so nothing is skipped after it.
  if (!entry("session_key", 15, '"', 2, &session.sessionKey) ||
      !entry("uid", 6, ',', 1, &session.uid) || !entry("expires", 10, ',', 1, &session.expires) ||
      !entry("secret", 10, '"', 2, &session.secret) || !entry("sig", 7, '"', 0, &session.sig)) {
    return std::nullopt;
  }
  // uid may arrive quoted: "\"123\"", read up to the comma, becomes "123".
  if (session.uid.size() >= 2 && session.uid.front() == '"' && session.uid.back() == '"') {
    session.uid = session.uid.substr(1, session.uid.size() - 2);
  }
  return session;
}

FacebookPage ClassifyFacebookPage(std::string_view webHost, std::string_view address) {
  // The address is percent-decoded and lower-cased, and so is each prefix, so an escaped or
  // capitalized address still matches; text after the prefix, such as a query string, does not
  // matter.
  std::string lower = Lower(PercentDecode(address));
  auto begins = [&lower](const std::string& prefix) {
    return lower.compare(0, prefix.size(), Lower(prefix)) == 0;
  };
  if (begins(FacebookFailureAddress(webHost))) return FacebookPage::kFailure;
  if (begins("https://" + std::string(webHost) + "/login.php")) return FacebookPage::kLoginPage;
  if (begins(FacebookSuccessAddress(webHost))) return FacebookPage::kSuccess;
  return FacebookPage::kOther;
}
