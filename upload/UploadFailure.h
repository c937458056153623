// Why an upload entry was not sent, or why the login ended a window's queue, as the worker found
// it. The window turns the problem into a text of the user's language and appends the detail as
// the system or the server gave it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pxb {
enum class NetStatus : int;
class NetClient;
}  // namespace pxb

enum class UploadProblem {
  kFileMissing,     // the saved file was gone when its turn came
  kFileUnreadable,  // the file exists but could not be opened or read to its end
  kConnection,      // no connection, or it broke while sending (detail: the system's reason)
  kNoAnswer,        // sent, but no status line came back (detail: why the reading ended)
  kStatus,          // an HTTP status that does not mean success (code; detail: the server's word)
  kServiceError,    // the service's own error code in a status-200 reply (code; detail: its text)
  kInvalidEntry,    // an account name or file name that a request line cannot carry
};

struct UploadFailure {
  std::string file;  // "" when the login failed and ended the queue
  UploadProblem problem = UploadProblem::kConnection;
  int code = 0;
  std::string detail;
};

// A detail fit to be shown: every occurrence of a secret (password, token, session key or secret)
// replaced by "***", line ends and other control characters by blanks, at most 200 bytes.
std::string ShowableDetail(std::string_view detail,
                           std::initializer_list<std::string_view> secrets);

// The reason of a failed network operation: its status and the system's or OpenSSL's words.
std::string NetFailureText(pxb::NetStatus status, const pxb::NetClient& net);
