// What pixbrook-batch prints: status lines on standard output and, on a terminal, a progress bar
// on standard error that the status lines scroll past.
#pragma once

#include <cstdint>
#include <string>

class BatchConsole {
 public:
  explicit BatchConsole(bool quiet);

  void Status(const std::string& line);
  void Error(const std::string& line);
  void Progress(uint32_t done, uint32_t total, uint32_t failed);
  // Removes the bar before the summary.
  void EndProgress();
  void Print(const std::string& line);

 private:
  void ClearBar();

  bool quiet_;
  bool terminal_;
  bool barShown_ = false;
};
