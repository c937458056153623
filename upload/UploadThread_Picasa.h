// The worker of the Picasa upload window: Google account login (ClientLogin over TLS), then one
// post per file to the account's default album. The photo post goes over TLS as well, with the
// server's certificate verified, because it carries the login token.
#pragma once

#include <cstdint>
#include <string>

#include "upload/UploadThread.h"

class UploadThread_Picasa : public UploadThread {
 public:
  UploadThread_Picasa(UploadSettings settings, UploadLoginHost* window);
  ~UploadThread_Picasa() override;

  struct LoginReply {
    int status = 0;  // 0 when no status line was recognised or the connection failed
    std::string body;
    // With status 0: whether the connection failed or the answer did not come, and why.
    UploadProblem problem = UploadProblem::kNoAnswer;
    std::string detail;
  };

 protected:
  void Body() override;

 private:
  // The login loop: the dialog when account or password is missing, then ClientLogin until it
  // gives a token or fails. "" on failure or cancel; `account` becomes the confirmed name.
  std::string GoogleLogin(std::string& account, std::string password);
  LoginReply ClientLogin(const std::string& account, const std::string& password) const;
  // True when the service took the file; otherwise `why` says what went wrong.
  bool PhotoUpload(const std::string& token, const std::string& account,
                   const qor_UploadInfo& entry, UploadFailure* why) const;
  // Notes why the login loop gave up, with the password and the captcha token kept out.
  void LoginGaveUp(UploadProblem problem, int code, const std::string& detail,
                   const std::string& password);

  // Captcha state of this run; cleared by a wrong password.
  std::string captchaAddress_;
  std::string captchaToken_;
  std::string captchaAnswer_;
};
