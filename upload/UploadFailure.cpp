/*
 * Prepares failure details for display. ShowableDetail masks secrets, turns control characters
 * into blanks and caps the length. NetFailureText joins a network status with the client's error
 * detail.
 */
#include "upload/UploadFailure.h"

#include "platform/netclient.h"

namespace {

constexpr size_t kDetailLimit = 200;

}  // namespace

std::string ShowableDetail(std::string_view detail,
                           std::initializer_list<std::string_view> secrets) {
  std::string text(detail);
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    // The search resumes past the inserted "***", so a secret "*" cannot keep matching its own
    // replacement.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = ' ';
  }
  if (text.size() > kDetailLimit) {
    // Cut at a character boundary so that a UTF-8 reason stays readable.
    size_t cut = kDetailLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string NetFailureText(pxb::NetStatus status, const pxb::NetClient& net) {
  std::string text = pxb::NetStatusText(status);
  if (!net.ErrorDetail().empty()) text += " (" + net.ErrorDetail() + ")";
  return text;
}
