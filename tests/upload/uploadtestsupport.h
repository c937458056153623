// Service stand-ins on 127.0.0.1 for the upload tests: a Google account login server and an
// albums server over TLS with a run-time certificate authority, each recording every request in
// full, and a login host that answers the worker's dialogs from a script.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testserver.h"
#include "upload/UploadThread.h"

namespace pxbtest {

// Polls `done` every few milliseconds for up to 20 s; its last value.
bool WaitFor(const std::function<bool()>& done);

// "HTTP/1.0 <status>" head, an empty line and the body lines, then the server closes.
std::string LoginReply(std::string_view statusLine, std::string_view body);

class UploadServers {
 public:
  UploadServers();
  ~UploadServers();

  // Connection n gets replies[n], the last one again for any later connection. `trusted` false
  // serves a certificate of an authority the client does not know.
  void ServeAccounts(std::vector<std::string> replies, bool trusted = true);
  // Runs on the server's thread after each login request has arrived, before its reply.
  void OnLogin(std::function<void()> hook) { onLogin_ = std::move(hook); }
  // Reads each post completely (head and Content-Length bytes), then answers the line that
  // `reply` gives for its number (0 first) followed by CR LF; an empty line closes unanswered.
  void ServeAlbums(std::function<std::string(int index)> reply);

  // A REST endpoint: reads each call completely (head, Content-Length bytes and the four bytes
  // of the two line ends after them) and writes what `reply` gives for its number (0 first).
  void ServeRest(std::function<std::string(int index)> reply);

  // Hosts, ports and CA file of these servers, short timeouts, a short retry pause.
  UploadSettings Settings() const;
  // Whole requests received so far, in order.
  std::vector<std::string> LoginRequests() const;
  std::vector<std::string> Uploads() const;
  std::vector<std::string> RestCalls() const;
  // A file in the test's folder.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string caFile_;
  TestAuthority authority_;
  TestAuthority stranger_;
  PemPair trusted_;
  PemPair untrusted_;
  mutable std::mutex mutex_;
  std::vector<std::string> logins_;
  std::vector<std::string> uploads_;
  std::vector<std::string> restCalls_;
  std::function<void()> onLogin_;
  std::unique_ptr<TestServer> accounts_;
  std::unique_ptr<TestServer> albums_;
  std::unique_ptr<TestServer> rest_;
};

// The Facebook web host of the login tests serves TLS with a certificate of a test authority,
// which the browser does not know. These Chromium flags (for QTWEBENGINE_CHROMIUM_FLAGS, set
// before the first browser starts) accept that one key, and only in the test's own process; the
// program itself never relaxes a check. `userDataDir` keeps Chromium's own files out of the home.
const PemPair& WebCertificate();
std::string BrowserFlags(const std::string& userDataDir);

// A Facebook web host on 127.0.0.1 whose login page sends the browser on to `next` (after
// "http://<host>"); any other page is an empty HTML page.
class FacebookWebHost {
 public:
  explicit FacebookWebHost(std::string next);
  // The success address with a session holding this key and secret, as the service sends it.
  static std::string SuccessWithSession(const std::string& key, const std::string& secret);
  // "127.0.0.1:<port>", the value of the "Facebook Web Host" setting.
  const std::string& Host() const { return host_; }
  std::vector<std::string> Requests() const { return server_->Requests(); }

 private:
  std::string next_;
  std::string host_;
  std::unique_ptr<TestServer> server_;
};

// Answers each Google login dialog with the next scripted answer; nullopt (or an empty script)
// is Cancel. Records what each dialog was opened with.
class ScriptedLogin : public UploadLoginHost {
 public:
  explicit ScriptedLogin(std::deque<std::optional<GoogleLoginAnswer>> answers = {},
                         std::optional<FacebookSession> session = std::nullopt);
  bool GoogleLogin(const GoogleLoginRequest& request, GoogleLoginAnswer* answer) override;
  bool FacebookLogin(FacebookSession* session) override;
  std::vector<GoogleLoginRequest> Asked() const;
  int FacebookAsked() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<GoogleLoginAnswer>> answers_;
  std::optional<FacebookSession> session_;
  std::vector<GoogleLoginRequest> asked_;
  int facebookAsked_ = 0;
};

}  // namespace pxbtest
