// The messages of Facebook's REST photo upload and of its web login, written and read byte for
// byte by the program itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reply codes that are not the service's: a reply without either element, an error reply
// without a code, an error code that is not a number. A missing file gives kFacebookNoFile.
inline constexpr int kFacebookUnreadableReply = 5000;
inline constexpr int kFacebookNoErrorCode = 5001;
inline constexpr int kFacebookBadErrorCode = 5002;
inline constexpr int kFacebookNoFile = 5001;
// The status of a call whose connection failed before any status was read.
inline constexpr int kFacebookConnectionFailed = 65536;
inline constexpr int kFacebookCallLimit = 5;

// 32 lower-case hexadecimal digits of the MD5 digest of the text's bytes; "" if OpenSSL fails.
std::string Md5Hex(std::string_view text);

// Seconds as fixed-point text with six decimals after at most ten significant digits, always
// with a point: 1234567 ms gives "1234.567000".
std::string FacebookCallId(uint64_t milliseconds);

// The REST signature: every parameter as name=value sorted by name, then the secret.
std::string FacebookSignature(std::string_view apiKey, std::string_view callId,
                              std::string_view sessionKey, std::string_view secret);

// The six signed parts and the headers of the file part, without the blank line that ends them.
std::string FacebookBodyText(std::string_view apiKey, std::string_view sessionKey,
                             std::string_view callId, std::string_view signature,
                             std::string_view fileName, uint64_t fileSize);
inline constexpr std::string_view kFacebookClosingText = "\r\n--END_OF_PART--\r\n";
// The request head; its Content-Length counts the file, the body text, the closing text and the
// blank line after the file part's headers.
std::string FacebookRequestHead(std::string_view apiHost, uint64_t contentLength);

// 0 for an upload reply, the service's error code, or one of the unreadable-reply codes.
int FacebookReplyCode(std::string_view body);

// ---------------------------------------------------------------------------------------------
// The web login

std::string FacebookLoginAddress(std::string_view webHost, std::string_view apiKey);
std::string FacebookSuccessAddress(std::string_view webHost);
std::string FacebookFailureAddress(std::string_view webHost);

// "%" and two hexadecimal digits (either case) become that byte; any other "%" stays.
std::string PercentDecode(std::string_view text);

struct FacebookLoginSession {
  std::string sessionKey;
  std::string uid;
  std::string expires;
  std::string secret;
  std::string sig;
};

// The session in a decoded success address; an address without "{" gives an empty session.
// nullopt when the entries are not in their fixed order.
std::optional<FacebookLoginSession> ReadFacebookSession(std::string_view decodedAddress);

enum class FacebookPage { kOther, kFailure, kLoginPage, kSuccess };
// What a completed navigation to `address` (as the browser reports it) means for the dialog.
FacebookPage ClassifyFacebookPage(std::string_view webHost, std::string_view address);
