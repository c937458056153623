// String numbers of the upload windows and their login dialogs.
#pragma once

#include <QString>
#include <functional>
#include <string>

// Text of a string number in the selected language (the alias the other windows use).
using PXBTextLookup = std::function<std::string(int number)>;

inline constexpr int kTextUploadQueued = 210;
inline constexpr int kTextGoogleLoginTitle = 191;
inline constexpr int kTextGoogleAccount = 192;
inline constexpr int kTextGooglePassword = 193;
inline constexpr int kTextGoogleLogin = 194;
inline constexpr int kTextGoogleCancel = 195;
inline constexpr int kTextPicasaUploadTitle = 229;
inline constexpr int kTextUploadProgress = 230;
inline constexpr int kTextUploadCancel = 231;
inline constexpr int kTextFacebookUploadTitle = 335;
inline constexpr int kTextFacebookLoginTitle = 337;
inline constexpr int kTextFacebookCancel = 338;
inline constexpr int kTextCaptcha = 530;
inline constexpr int kTextCaptchaHint = 531;
// Why an entry was not sent; a number or the system's or server's own words may follow.
inline constexpr int kTextFileMissing = 540;
inline constexpr int kTextFileUnreadable = 541;
inline constexpr int kTextNoConnection = 542;
inline constexpr int kTextNoAnswer = 543;
inline constexpr int kTextHttpStatus = 544;
inline constexpr int kTextServiceError = 545;
inline constexpr int kTextLoginFailed = 546;
inline constexpr int kTextInvalidEntry = 547;
// The label and the button of a window that stays open to show what failed.
inline constexpr int kTextNotAllUploaded = 548;
inline constexpr int kTextUploadClose = 549;

inline QString UploadText(const PXBTextLookup& text, int number) {
  return text ? QString::fromStdString(text(number)) : QString();
}
