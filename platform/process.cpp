/*
 * Wraps posix_spawn and waitpid. Start launches the program at the exact path argv[0] with the
 * parent's environment. ExitCode, Wait and the destructor collect it, after which pid_ is -1 and
 * exitCode_ holds the decoded result. A moved-from object gives up its child, so only one object
 * waits for it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace pxb {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), exitCode_(other.exitCode_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // A child already owned is waited for before being replaced.
    if (pid_ > 0) Wait();
    pid_ = other.pid_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Wait();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         int stdio) {
  if (argv.empty() || pid_ > 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
  if (stdio >= 0) {
    // Only input and output are redirected; standard error stays the parent's.
    posix_spawn_file_actions_adddup2(&actions, stdio, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdio, STDOUT_FILENO);
  }
  pid_t pid = -1;
  int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  pid_ = pid;
  exitCode_ = kStillActive;
  return true;
}

namespace {
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: a child killed by SIGKILL (9) reports 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kStillActive;
}
}  // namespace

int ChildProcess::ExitCode() {
  if (pid_ <= 0) return exitCode_;
  int status = 0;
  // WNOHANG only checks; a running child keeps pid_ set and reports kStillActive.
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    exitCode_ = DecodeStatus(status);
    pid_ = -1;
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return exitCode_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  // A waitpid failure other than EINTR still forgets the child and reports kStillActive.
  exitCode_ = done == pid_ ? DecodeStatus(status) : kStillActive;
  pid_ = -1;
  return exitCode_;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  ChildProcess child;
  if (!child.Start(argv, workingDirectory)) return kStillActive;
  return child.Wait();
}

}  // namespace pxb
