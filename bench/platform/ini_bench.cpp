// Times the INI service and the machine store on files far larger than settings files: the format
// list with many numbered sections, one section with many keys, a store with many keys, and a file
// of nothing but line feeds. Each case runs in a child process so that its peak memory is its own.
//
//   ini_bench [count] [megabytes]   (defaults: 100000 entries, 16 MiB of line feeds)

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/machinestore.h"

namespace {

std::string g_dir;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `body` in a child and prints its wall time and the child's own peak resident memory.
void Run(const char* label, const std::function<bool()>& body) {
  std::fflush(stdout);
  int fds[2];
  if (::pipe(fds) != 0) return;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const bool ok = body();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    long peak = usage.ru_maxrss;
    ssize_t written = ::write(fds[1], &peak, sizeof peak);
    ::_exit(ok && written == sizeof peak ? 0 : 1);
  }
  ::close(fds[1]);
  long peak = 0;
  ssize_t got = ::read(fds[0], &peak, sizeof peak);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  std::printf("%-48s %9.3f s  peak RSS %7.1f MiB  %s\n", label, seconds,
              got == sizeof peak ? static_cast<double>(peak) / 1024.0 : 0.0,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "FAILED");
}

// The format list as conversion/listfiles.cpp writes and reads it.
bool FormatListWrite(int count) {
  pxb::IniDocument list;
  list.WriteInteger("Formats", "Entry Count", count);
  for (int i = 0; i < count; ++i) {
    std::string section = std::to_string(i);
    list.WriteString(section, "Format", "Format " + section);
    list.WriteString(section, "Short Description", "resize and save");
    list.WriteString(section, "Output Path", "/home/user/out/" + section);
    list.WriteString(section, "PXB File", "/home/user/formats/" + section + ".pbf");
    list.WriteBool(section, "Active", i % 2 == 0);
  }
  return list.Save(g_dir + "/formats.ini");
}

bool FormatListRead(int count) {
  pxb::IniDocument list;
  list.Load(g_dir + "/formats.ini");
  int32_t entries = list.ReadInteger("Formats", "Entry Count", 0);
  if (static_cast<int32_t>(list.Sections().size()) != count + 1 || entries != count) return false;
  for (int32_t i = 0; i < entries; ++i) {
    std::string section = std::to_string(i);
    if (list.ReadString(section, "PXB File", "").empty()) return false;
    list.ReadString(section, "Format", "");
    list.ReadString(section, "Short Description", "");
    list.ReadString(section, "Output Path", "");
    if (list.ReadBool(section, "Active", false) != (i % 2 == 0)) return false;
  }
  return true;
}

bool ManyKeys(int count) {
  pxb::IniDocument doc;
  for (int i = 0; i < count; ++i) doc.WriteInteger("Keys", "key" + std::to_string(i), i);
  if (!doc.Save(g_dir + "/keys.ini")) return false;
  pxb::IniDocument loaded;
  loaded.Load(g_dir + "/keys.ini");
  if (loaded.Keys("keys").size() != static_cast<size_t>(count)) return false;
  for (int i = 0; i < count; ++i) {
    if (loaded.ReadInteger("keys", "KEY" + std::to_string(i), -1) != i) return false;
  }
  return true;
}

// The store of a machine with many file-type hooks: written once, then read at start and exit.
bool StoreWrite(int count) {
  pxb::MachineStore store(g_dir + "/store.ini");
  return store.Modify([&](pxb::MachineStoreDocument& d) {
    for (int i = 0; i < count; ++i) {
      std::string key = "HKCR\\type" + std::to_string(i) + "\\Shellex";
      if (!d.CreateKey(key) || !d.WriteString(key, "", "Pixbrook")) return false;
    }
    return true;
  });
}

bool StoreReadAndRewrite(int count) {
  pxb::MachineStore store(g_dir + "/store.ini");
  pxb::MachineStoreDocument d = store.Snapshot();
  for (int i = 0; i < count; ++i) {
    if (d.ReadString("HKCR\\TYPE" + std::to_string(i) + "\\shellex", "") != "Pixbrook") {
      return false;
    }
  }
  if (d.SubKeyNames("HKCR").size() != static_cast<size_t>(count)) return false;
  return pxb::WriteLastUpdate(store, 40848.5);
}

bool LineFeeds(size_t megabytes) {
  const std::string path = g_dir + "/linefeeds.ini";
  {
    pxb::IniDocument doc = pxb::IniDocument::Parse(std::string(megabytes << 20, '\n'));
    if (!doc.Save(path)) return false;
  }
  return true;
}

bool LineFeedsLoad(size_t megabytes) {
  pxb::IniDocument doc;
  doc.Load(g_dir + "/linefeeds.ini");
  return doc.Text().size() == megabytes << 20;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 16;
  char pattern[] = "/tmp/pxb-ini-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;

  std::printf("%d entries, %zu MiB of line feeds\n", count, megabytes);
  Run("format list: write sections (IniDocument)", [&] { return FormatListWrite(count); });
  Run("format list: load, Sections, read per section", [&] { return FormatListRead(count); });
  Run("one section: write, load, read every key", [&] { return ManyKeys(count); });
  Run("machine store: write keys", [&] { return StoreWrite(count); });
  Run("machine store: snapshot, read, rewrite", [&] { return StoreReadAndRewrite(count); });
  Run("line feeds: parse and save", [&] { return LineFeeds(megabytes); });
  Run("line feeds: load", [&] { return LineFeedsLoad(megabytes); });

  std::string cleanup = "rm -rf '" + g_dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
