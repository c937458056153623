/*
 * Writes status and error lines, plus a progress bar that redraws itself in place on standard
 * error. Each printed line first erases a shown bar through ClearBar, so the bar only sits on the
 * terminal's last line; barShown_ records whether one is there.
 */
#include "batch/batchconsole.h"

#include <unistd.h>

#include <cstdio>

#include "conversion/Conversionthread.h"

BatchConsole::BatchConsole(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

void BatchConsole::ClearBar() {
  if (!barShown_) return;
  // A carriage return, then the ANSI erase-to-end-of-line sequence, wipes the bar.
  std::fputs("\r\033[K", stderr);
  barShown_ = false;
}

void BatchConsole::Status(const std::string& line) {
  if (quiet_) return;
  Print(line);
}

void BatchConsole::Print(const std::string& line) {
  ClearBar();
  // A file name with a line feed or an escape sequence must not forge lines or drive the terminal.
  std::fputs(PrintableText(line).c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void BatchConsole::Error(const std::string& line) {
  ClearBar();
  std::fprintf(stderr, "pixbrook-batch: %s\n", PrintableText(line).c_str());
}

void BatchConsole::Progress(uint32_t done, uint32_t total, uint32_t failed) {
  if (quiet_ || !terminal_ || total == 0) return;
  constexpr int kWidth = 30;
  // Widened to 64 bits so done times 30 cannot overflow; 5 done of 20 fills 7 of the 30 cells.
  int filled = static_cast<int>(uint64_t{done} * kWidth / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %u/%u", bar.c_str(), done, total);
  if (failed > 0) std::fprintf(stderr, ", %u failed", failed);
  std::fflush(stderr);
  barShown_ = true;
}

void BatchConsole::EndProgress() { ClearBar(); }
