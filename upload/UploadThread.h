// The worker of one upload window: it owns the window's queue, logs in to its service once and
// sends the files one after another. The window polls Remaining() for its progress bar and asks
// for a stop with Cancel(); a worker that needs the user's login asks the window through
// UploadLoginHost and blocks until the dialog has closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/qor_arrays.h"
#include "upload/UploadFailure.h"
#include "upload/UploadInfo.h"
#include "upload/UploadSettings.h"

// What the Google login dialog starts with; a captcha address makes it show the captcha.
struct GoogleLoginRequest {
  std::string account;
  std::string password;
  std::string captchaAnswer;
  std::string captchaAddress;
};

// The fields as the user confirmed them with Login.
struct GoogleLoginAnswer {
  std::string account;
  std::string password;
  std::string captchaAnswer;
};

// The session the Facebook login page hands back.
struct FacebookSession {
  std::string sessionKey;
  std::string secret;
};

// The upload window's side of the login hand-off. Both calls come from the worker thread and
// return only after the dialog has closed on the user-interface thread. False means Cancel (or
// a window that is closing); the answer is then left untouched.
class UploadLoginHost {
 public:
  virtual ~UploadLoginHost() = default;
  virtual bool GoogleLogin(const GoogleLoginRequest& request, GoogleLoginAnswer* answer) = 0;
  virtual bool FacebookLogin(FacebookSession* session) = 0;
};

class UploadThread {
 public:
  UploadThread(UploadSettings settings, UploadLoginHost* window);
  UploadThread(const UploadThread&) = delete;
  UploadThread& operator=(const UploadThread&) = delete;
  // A derived class stops its own work (Cancel and Wait) before its members go away.
  virtual ~UploadThread();

  // Appends a copy of the entry; false once the thread has been started or when no copy can be
  // stored.
  bool AddEntry(const qor_UploadInfo& entry);
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.Count()); }

  // Sets remaining to the number of entries before the work begins, so that a poll right after
  // Start never finds 0 before the first entry was handled. Starts once.
  void Start();
  // Returns when the work has ended (at once when it never started).
  void Wait();

  int Remaining() const { return remaining_.load(); }
  bool Running() const { return running_.load(); }
  bool Started() const { return started_; }
  // Seen after each entry and inside a login's retries; the entry in progress is finished.
  void Cancel() { cancel_ = true; }
  bool Cancelled() const { return cancel_.load(); }
  // Entries the service accepted and entries that failed, for status lines and tests.
  int Sent() const { return sent_.load(); }
  int Failed() const { return failed_.load(); }
  // Why each failed entry was not sent, in the order of the queue, and why a login ended the
  // queue (an entry without a file). Safe to call while the worker runs. A failure is noted
  // before the remaining count goes down for it, so a window that sees 0 has every reason.
  std::vector<UploadFailure> Failures() const;

 protected:
  virtual void Body() = 0;

  const qor_UploadInfo& Entry(int32_t index) const { return *entries_.Get(index); }
  void EntryDone(bool sent);
  // EntryDone(false) with its reason.
  void EntryFailed(UploadFailure failure);
  // A login that ended the queue for a reason other than the user's Cancel.
  void LoginFailed(UploadFailure failure);
  void StopEarly() { remaining_ = 0; }
  const UploadSettings& Settings() const { return settings_; }
  UploadLoginHost* Window() const { return window_; }

  std::atomic<bool> running_{false};

 private:
  const UploadSettings settings_;
  UploadLoginHost* const window_;
  ns_qorlib::qor_SortableObjectArray<qor_UploadInfo> entries_{false};
  std::atomic<int> remaining_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<int> sent_{0};
  std::atomic<int> failed_{0};
  mutable std::mutex failuresMutex_;
  std::vector<UploadFailure> failures_;
  bool started_ = false;
  std::thread thread_;
};
