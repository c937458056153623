/*
 * Implements the comparable queue entry: construction, cloning and ordering of a file with its
 * account.
 */
#include "upload/UploadInfo.h"

qor_UploadInfo::qor_UploadInfo(const ns_qorlib::qor_String& file_,
                               const ns_qorlib::qor_String& user_,
                               const ns_qorlib::qor_String& password_,
                               const ns_qorlib::qor_String& contentType_)
    : file(file_), user(user_), password(password_), contentType(contentType_) {}

const char* qor_UploadInfo::ClassName() const { return "qor_UploadInfo"; }

// The clone carries the password as well.
qor_UploadInfo* qor_UploadInfo::Clone() const { return new qor_UploadInfo(*this); }

int qor_UploadInfo::Compare(const ns_qorlib::qor_ComparableBase& other) const {
  const auto* info = dynamic_cast<const qor_UploadInfo*>(&other);
  // An object of any other class makes this entry compare greater.
  if (info == nullptr) return 1;
  if (int c = file.Compare(info->file); c != 0) return c;
  if (int c = user.Compare(info->user); c != 0) return c;
  return contentType.Compare(info->contentType);
}
