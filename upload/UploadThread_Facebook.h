// The worker of the Facebook upload window: one web login through the window's dialog, then one
// signed multipart REST call per file over TLS, repeated while the service reports an error.
#pragma once

#include <string>

#include "upload/UploadThread.h"

class UploadThread_Facebook : public UploadThread {
 public:
  UploadThread_Facebook(UploadSettings settings, UploadLoginHost* window);
  ~UploadThread_Facebook() override;

 protected:
  void Body() override;

 private:
  // The HTTP status of the reply, kFacebookConnectionFailed or kFacebookNoFile. Without a
  // status, `why` holds the reason (problem and detail).
  int PhotoUpload(const FacebookSession& session, const std::string& path, std::string* reply,
                  UploadFailure* why) const;
};
