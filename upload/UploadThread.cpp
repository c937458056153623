/*
 * Base of the upload workers. Entries are queued with AddEntry before Start, and Start runs the
 * derived Body once on its own std::thread. Body reports each entry through EntryDone or
 * EntryFailed, which count it and lower the remaining count the window polls. Failures are kept
 * under a mutex so the window can read them while the worker runs.
 */
#include "upload/UploadThread.h"

#include <utility>

UploadThread::UploadThread(UploadSettings settings, UploadLoginHost* window)
    : settings_(std::move(settings)), window_(window) {}

UploadThread::~UploadThread() { Wait(); }

bool UploadThread::AddEntry(const qor_UploadInfo& entry) {
  if (started_) return false;
  qor_UploadInfo copy(entry);
  return entries_.Add(&copy) >= 0;
}

void UploadThread::Start() {
  if (started_) return;
  started_ = true;
  remaining_ = EntryCount();
  running_ = true;
  thread_ = std::thread([this] {
    Body();
    // Cleared only after Body has returned, so Running stays true for the whole run, including a
    // login dialog.
    running_ = false;
  });
}

void UploadThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

void UploadThread::EntryDone(bool sent) {
  (sent ? sent_ : failed_).fetch_add(1);
  // StopEarly may already have set remaining to 0, so it is not lowered below 0.
  if (remaining_.load() > 0) remaining_.fetch_sub(1);
}

void UploadThread::EntryFailed(UploadFailure failure) {
  {
    std::lock_guard<std::mutex> lock(failuresMutex_);
    failures_.push_back(std::move(failure));
  }
  EntryDone(false);
}

void UploadThread::LoginFailed(UploadFailure failure) {
  failure.file.clear();
  std::lock_guard<std::mutex> lock(failuresMutex_);
  failures_.push_back(std::move(failure));
}

std::vector<UploadFailure> UploadThread::Failures() const {
  std::lock_guard<std::mutex> lock(failuresMutex_);
  return failures_;
}
