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

inline QString UploadText(const PXBTextLookup& text, int number) {
  return text ? QString::fromStdString(text(number)) : QString();
}
