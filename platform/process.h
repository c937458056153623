// Starting programs with an argument vector (never through a shell) and waiting for them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pxb {

// The exit code reported for a program that is still running or could not be started.
inline constexpr int kStillActive = 259;

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // Waits for a started child, so none is left behind as a zombie.
  ~ChildProcess();

  // argv[0] is the program path; workingDirectory "" keeps the current one. A `stdio` descriptor
  // (>= 0) becomes the child's standard input and output, for programs that answer over a pipe or
  // socket.
  bool Start(const std::vector<std::string>& argv, const std::string& workingDirectory = "",
             int stdio = -1);
  bool Started() const { return pid_ > 0; }
  // The exit code, or kStillActive while it runs (and for a program that never started).
  int ExitCode();
  // Blocks until the child ends; its exit code (128 + signal for a killed child).
  int Wait();
  // Ends a running child at once (SIGKILL); Wait() still collects it.
  void Kill();

 private:
  pid_t pid_ = -1;
  int exitCode_ = kStillActive;
};

// Starts a program and waits for it: its exit code, or kStillActive when it could not start.
int RunAndWait(const std::vector<std::string>& argv, const std::string& workingDirectory = "");

}  // namespace pxb
