// One file waiting in an upload window's queue, with the account it goes to.
#pragma once

#include "core/qor_comparable.h"
#include "core/qor_string.h"

class qor_UploadInfo : public ns_qorlib::qor_ComparableBase {
 public:
  qor_UploadInfo() = default;
  qor_UploadInfo(const ns_qorlib::qor_String& file, const ns_qorlib::qor_String& user,
                 const ns_qorlib::qor_String& password, const ns_qorlib::qor_String& contentType);
  qor_UploadInfo(const qor_UploadInfo& other) = default;
  qor_UploadInfo& operator=(const qor_UploadInfo& other) = default;

  const char* ClassName() const override;
  qor_UploadInfo* Clone() const override;
  // By file, then user, then content type; the password never takes part in an order.
  int Compare(const ns_qorlib::qor_ComparableBase& other) const override;

  ns_qorlib::qor_String file;
  ns_qorlib::qor_String user;  // may be empty
  ns_qorlib::qor_String password;
  ns_qorlib::qor_String contentType;
};
