/*
 * Writes the account login request and the photo upload head as raw HTTP text, and reads the
 * pieces of the replies that the clients need. FormEncode prepares the login form fields.
 * ReplyValue pulls named values out of a login reply, and StatusOfLine reads a status code.
 * FitsHeader screens text before it goes into a request line or a header.
 */
#include "upload/PicasaProtocol.h"

namespace {

constexpr char kCrLf[] = "\r\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    // Example: "a b/c" becomes "a+b%2Fc".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_' ||
        c == '.' || c == '*') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string ReplyValue(std::string_view body, std::string_view name) {
  size_t at = body.find(name);
  if (name.empty() || at == std::string_view::npos) return {};
  size_t start = at + name.size() + 1;  // the "=" after the name
  if (start >= body.size()) return {};
  // Example: in "SID=abc\nAuth=xyz" the name "Auth" is at 8, so the value starts at 13 and runs to
  // the end, giving "xyz".
  size_t end = body.find_first_of("\n\r &", start);
  if (end == std::string_view::npos) end = body.size();
  return std::string(body.substr(start, end - start));
}

int StatusOfLine(std::string_view line, std::string_view protocol) {
  if (line.substr(0, protocol.size()) != protocol) return -1;
  if (line.size() < 12) return 0;
  int status = 0;
  // Zero-based characters 9 to 11 hold the code: "HTTP/1.0 200 OK" gives 200.
  for (size_t i = 9; i < 12; ++i) {
    if (!IsDigit(line[i])) return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

std::string ClientLoginRequest(std::string_view account, std::string_view password,
                               std::string_view captchaToken, std::string_view captchaAnswer) {
  std::string body = "accountType=HOSTED_OR_GOOGLE&Email=" + FormEncode(account);
  body += "&Passwd=" + FormEncode(password);
  body += "&service=lh2&source=Ngwzpke-Xbfybeav-0847";
  if (!captchaToken.empty()) {
    body += "&logintoken=" + FormEncode(captchaToken);
    body += "&logincaptcha=" + FormEncode(captchaAnswer);
  }
  std::string request = "POST /accounts/ClientLogin HTTP/1.0\r\n";
  request += "User-Agent: Mozilla/4.0\r\n";
  request += "Content-type: application/x-www-form-urlencoded\r\n";
  // The body is built first so that Content-Length counts its exact bytes; the CR LF appended
  // after it is not counted.
  request += "Content-Length: " + std::to_string(body.size()) + kCrLf;
  request += kCrLf;
  request += body + kCrLf;
  return request;
}

std::string PhotoUploadHead(std::string_view albumsHost, std::string_view account,
                            std::string_view contentType, uint64_t fileSize,
                            std::string_view token) {
  std::string head = "POST http://";
  // The request line carries an absolute address, and the account goes into its path without
  // encoding.
  head.append(albumsHost).append("/data/feed/api/user/").append(account);
  head += "/albumid/default HTTP/1.0\r\n";
  head.append("Content-Type: ").append(contentType).append(kCrLf);
  head += "User-Agent: Mozilla/4.0\r\n";
  // The body is the file alone, so its size is the Content-Length.
  head += "Content-Length: " + std::to_string(fileSize) + kCrLf;
  head.append("Authorization: GoogleLogin auth=").append(token).append(kCrLf);
  head += kCrLf;
  return head;
}

bool FitsHeader(std::string_view text) {
  for (char c : text) {
    // Rejects bytes below the blank and DEL, so a CR or LF cannot end a header early; blanks and
    // bytes above 0x7f pass.
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return false;
  }
  return true;
}
