// An update server on 127.0.0.1 for the update tests: a run-time certificate authority, a server
// certificate for 127.0.0.1, an updates folder, and replies built the way the maker's server
// would publish them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testserver.h"
#include "update/Autoupdate.h"

namespace pxbtest {

// A shell script that records its working directory in "installer-ran.txt", padded with a
// comment to exactly `size` bytes.
std::string InstallerScript(size_t size);
// What the update service publishes as line 2 for a package, computed on its own: the XOR fold of
// the little-endian words from the seed, as decimal text, encrypted with the pass phrase.
std::string PublishedCheckValue(std::string_view package,
                                const char* passPhrase = kUpdatePassPhraseDefault);
std::string VersionReply(std::string_view version, std::string_view checkValue,
                         std::string_view statusLine = "HTTP/1.0 200 OK");
std::string PackageReply(std::string_view package);

// Answers the version query with `versionReply` and any other request with `packageReply`.
TestServer::Handler Replies(std::string versionReply, std::string packageReply);
// Takes the request and never answers.
TestServer::Handler SilentAfterRequest();

// Polls `done` every few milliseconds for up to 20 s; its last value.
bool WaitUntil(const std::function<bool()>& done);

class UpdateSite {
 public:
  UpdateSite();
  ~UpdateSite();

  // Starts serving; `trusted` false serves a certificate of an authority the client does not know.
  void Serve(TestServer::Handler handler, bool trusted = true);
  // Host, port and CA file of this server, short timeouts, no pause after the query.
  UpdateSettings Settings() const;
  const std::string& Updates() const { return updates_; }
  // Request heads received, also after Stop.
  std::vector<std::string> Requests() const { return server_ ? server_->Requests() : stopped_; }
  std::string VersionRequest() const;
  std::string PackageRequest(std::string_view version) const;
  // Names in the updates folder.
  std::vector<std::string> UpdateFiles() const;
  // Stops the server so that its records are complete.
  void Stop();

 private:
  std::string root_;
  std::string updates_;
  std::string caFile_;
  TestAuthority authority_;
  TestAuthority stranger_;
  PemPair trusted_;
  PemPair untrusted_;
  uint16_t port_ = 0;
  std::unique_ptr<TestServer> server_;
  std::vector<std::string> stopped_;
};

}  // namespace pxbtest
