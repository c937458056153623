// The Dolphin service menu as the main program writes it: "pixbrook /registerext" with a test
// store, the desktop file read back with GLib's key-file reader, and every entry's Exec line
// split as the Desktop Entry specification says and started against the stub program.
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "contextmenu/storelayout.h"
#include "platform/machinestore.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "stub_program.h"

namespace pxb::contextmenutest {
namespace {

using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string AppDirectory() {
  const char* fromEnvironment = std::getenv("PXB_APP_DIR");
  std::string directory = fromEnvironment != nullptr ? fromEnvironment : PXB_APP_DIR_BUILD;
  if (directory.back() != '/') directory += '/';
  return directory;
}

// An Exec value (string escapes already undone) split as the Desktop Entry specification reads
// it: arguments between spaces, each in double quotes, inside which a backslash escapes ", `, $
// and \ and %% is a literal %; a bare %F becomes one argument per file. nullopt for anything
// else: an unquoted word would let Dolphin hand the line to a shell, and a field code inside
// quotes is not allowed.
std::optional<std::vector<std::string>> SplitExec(const std::string& exec,
                                                  const std::vector<std::string>& files) {
  // Scans left to right: spaces separate arguments, a bare %F followed by a space or the end
  // expands to all of `files`, and every other argument must open with a double quote. For
  // example, "/bin/x" %F with files {a, b} gives {/bin/x, a, b}.
  std::vector<std::string> arguments;
  size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    // "%F" counts as the field code only as a whole word, so %Fx or a %F glued to a quote falls
    // through to the quote check and is rejected.
    if (exec.compare(i, 2, "%F") == 0 && (i + 2 == exec.size() || exec[i + 2] == ' ')) {
      arguments.insert(arguments.end(), files.begin(), files.end());
      i += 2;
      continue;
    }
    if (exec[i] != '"') return std::nullopt;
    std::string argument;
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      char c = exec[i];
      // A backslash takes the next character literally only before one of the four characters the
      // specification lets it escape. Any other backslash reaches the rejecting branch below.
      if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
        argument += exec[++i];
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        argument += exec[++i];
      } else if (c == '%' || c == '\\' || c == '`' || c == '$') {
        return std::nullopt;
      } else {
        argument += c;
      }
    }
    // The inner loop ran off the end without finding the closing quote.
    if (i == exec.size()) return std::nullopt;  // no closing quote
    // The ++ steps past the closing quote. What follows it must be a space or the end, so "a"b is
    // rejected instead of being joined into one word.
    if (++i < exec.size() && exec[i] != ' ') return std::nullopt;
    arguments.push_back(argument);
  }
  return arguments;
}

// The same line through GLib's POSIX-shell word splitting (what KDE's own splitting follows),
// with the file list left out: both readings must agree.
std::vector<std::string> ShellWords(std::string exec) {
  // Drops every " %F" so that GLib sees only the program and its leading arguments. Those are what
  // the expected word list holds.
  for (size_t at; (at = exec.find(" %F")) != std::string::npos;) exec.erase(at, 3);
  // Collapses each %% to %. After an erase, at points at the kept %, and ++at moves past it, so
  // "%%%%" becomes "%%" and not "%".
  for (size_t at = 0; (at = exec.find("%%", at)) != std::string::npos; ++at) exec.erase(at, 1);
  int count = 0;
  g_auto(GStrv) words = nullptr;
  // A parse failure returns a sentinel word, so the comparison in the test fails and shows it
  // instead of matching an empty list.
  if (!g_shell_parse_argv(exec.c_str(), &count, &words, nullptr)) return {"<unparsable>"};
  return std::vector<std::string>(words, words + count);
}

// For name "0" this gives "Convert to F0; d0". The semicolon and the name both end up inside the
// Name and Exec values.
std::string FormatText(const std::string& name) { return "Convert to F" + name + "; d" + name; }

class ServiceMenuTest : public ::testing::Test {
 protected:
  // The environment points the program at the test's own store, home and data folders, so the
  // service menu lands under data/kio/servicemenus. The offscreen platform lets a Qt program start
  // without a display.
  void SetUp() override {
    setenv("PIXBROOK_STORE", store_.c_str(), 1);
    setenv("PIXBROOK_HOME", dir_.File("home").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(record_);
    // The stub writes its records into record_. The loop below registers it as the application's
    // executable, so every menu entry starts the stub.
    WriteStubProgram(stub_, record_);
    // Names that a command line parser could split or expand.
    ASSERT_TRUE(MachineStore(store_).Modify([&](MachineStoreDocument& d) {
      const std::string appKey = kApplicationKey;
      d.CreateKey(appKey);
      d.WriteString(appKey, "Executable", stub_);
      // Three format entries. Each stores its menu text as the key's default value and the path of
      // its definition file under "Configuration File".
      for (const std::string name : {"0", "1", "2"}) {
        std::string key = appKey + "\\" + contextmenu::kContextMenuSubKey + "\\" + name;
        d.CreateKey(key);
        d.WriteString(key, "", FormatText(name));
        d.WriteString(key, "Configuration File", EntryFile(name));
      }
      return true;
    }));
  }

  // The path holds $, backticks, double quotes, % and a backslash, so the Exec line has to quote
  // and escape the formats= argument correctly.
  std::string EntryFile(const std::string& name) const {
    return dir_.File("formats/$PATH `x` \"q\" 50% \\" + name + ".pbl");
  }

  int RunPixbrook(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {AppDirectory() + "pixbrook"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunAndWait(argv);
  }

  // Returns the names of the HKCR subkeys that carry the hook subkey, in the order SubKeyNames
  // gives them. The test compares this list with the desktop file's MimeType list, and that
  // comparison depends on the order.
  std::vector<std::string> HookedTypes() const {
    MachineStoreDocument d = MachineStore(store_).Snapshot();
    std::vector<std::string> types;
    for (const std::string& type : d.SubKeyNames("HKCR")) {
      if (d.KeyExists("HKCR\\" + type + "\\" + contextmenu::kHookSubKey)) types.push_back(type);
    }
    return types;
  }

  ScopedTempDir dir_;
  // These members are built from dir_, so dir_ has to stay declared before them to be constructed
  // first.
  std::string store_ = dir_.File("config/machine-store.ini");
  std::string record_ = dir_.File("record");
  // The program path has a space, quotes, $HOME, backticks, %, a backslash and an apostrophe. The
  // Exec line must carry all of them through as one word.
  std::string stub_ = dir_.File("bin dir/pix \"brook\" $HOME `id` 100% back\\slash it's");
  std::string menuFolder_ = dir_.File("data/kio/servicemenus");
  std::string menuFile_ = menuFolder_ + "/pixbrook-convert.desktop";
};

// Returns "<missing>" for an absent group or key, so a mismatch shows up in the expectation
// instead of as an empty string.
std::string KeyString(GKeyFile* file, const std::string& group, const char* key) {
  g_autofree char* value = g_key_file_get_string(file, group.c_str(), key, nullptr);
  return value != nullptr ? value : "<missing>";
}

std::vector<std::string> KeyList(GKeyFile* file, const char* key) {
  gsize count = 0;
  g_auto(GStrv) values = g_key_file_get_string_list(file, "Desktop Entry", key, &count, nullptr);
  return values != nullptr ? std::vector<std::string>(values, values + count)
                           : std::vector<std::string>{};
}

TEST_F(ServiceMenuTest, RegisterWritesTheSubmenuAndEachEntryStartsTheSameCommand) {
  // Registering writes the desktop file that the rest of the test reads back.
  ASSERT_EQ(RunPixbrook({"/registerext", "/forgetsettings"}), 0);

  g_autoptr(GKeyFile) menu = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_key_file_load_from_file(menu, menuFile_.c_str(), G_KEY_FILE_NONE, &error))
      << (error != nullptr ? error->message : menuFile_);
  struct stat st {};
  ASSERT_EQ(stat(menuFile_.c_str(), &st), 0);
  // Only the owner's execute bit is checked.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u)
      << "Dolphin skips a local service menu that is not executable";
  EXPECT_EQ(KeyString(menu, "Desktop Entry", "Type"), "Service");
  EXPECT_EQ(KeyString(menu, "Desktop Entry", "X-KDE-ServiceTypes"), "KonqPopupMenu/Plugin");
  EXPECT_EQ(KeyString(menu, "Desktop Entry", "X-KDE-Submenu"), "Convert with Pixbrook");
  const std::vector<std::string> hooked = HookedTypes();
  EXPECT_THAT(hooked, Contains("image/bmp"));
  // MimeType has to list exactly the hooked types, in the same order.
  EXPECT_THAT(KeyList(menu, "MimeType"), ElementsAreArray(hooked));
  const std::vector<std::string> actions = KeyList(menu, "Actions");
  // Four actions: the open entry, then the three formats from SetUp.
  ASSERT_EQ(actions.size(), 4u);

  const std::vector<SelectedPath> selection = SelectedPaths(dir_.File("pictures"));
  std::vector<std::string> files;
  for (const SelectedPath& selected : selection) files.push_back(selected.path);
  struct Entry {
    std::string name;
    std::vector<std::string> leading;
  };
  const std::vector<Entry> entries = {
      {"Open in Pixbrook", {}},
      {FormatText("0"), {"formats=" + EntryFile("0"), "/forgetsettings"}},
      {FormatText("1"), {"formats=" + EntryFile("1"), "/forgetsettings"}},
      {FormatText("2"), {"formats=" + EntryFile("2"), "/forgetsettings"}},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    // Actions are paired with expected entries by position, so the Actions list must keep the menu
    // order.
    const std::string group = "Desktop Action " + actions[i];
    EXPECT_EQ(KeyString(menu, group, "Name"), entries[i].name);
    const std::string exec = KeyString(menu, group, "Exec");
    std::optional<std::vector<std::string>> argv = SplitExec(exec, files);
    ASSERT_TRUE(argv.has_value()) << exec;
    std::vector<std::string> words = {stub_};
    words.insert(words.end(), entries[i].leading.begin(), entries[i].leading.end());
    // GLib's shell reading and SplitExec must yield the same words. If they differed, the entry
    // would start different arguments depending on how the line is split.
    EXPECT_THAT(ShellWords(exec), ElementsAreArray(words));
    ASSERT_FALSE(argv->empty());
    EXPECT_EQ(argv->front(), stub_);

    // The old record is removed first, so RecordedArguments waits for this entry's run and does
    // not read the previous one.
    fs::remove(record_ + "/args");
    ASSERT_EQ(RunAndWait(*argv), 0);
    std::vector<std::string> expected = entries[i].leading;
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_THAT(RecordedArguments(record_), ElementsAreArray(expected));
  }
}

TEST_F(ServiceMenuTest, ClearRemovesOnlyOurServiceMenu) {
  ASSERT_EQ(RunPixbrook({"/registerext", "/forgetsettings"}), 0);
  ASSERT_TRUE(fs::exists(menuFile_));
  // A service menu that belongs to someone else in the same folder must survive the clear.
  WriteBytes(menuFolder_ + "/other.desktop", "[Desktop Entry]\nType=Service\n");

  ASSERT_EQ(RunPixbrook({"/clearext", "/forgetsettings"}), 0);
  EXPECT_FALSE(fs::exists(menuFile_));
  EXPECT_TRUE(fs::exists(menuFolder_ + "/other.desktop"));
  EXPECT_TRUE(HookedTypes().empty());
}

// A normal exit publishes the format list again, and Dolphin's copy follows: here the program
// itself with no formats (the home has none) replaces the stub and its three entries.
TEST_F(ServiceMenuTest, ExitRewritesTheServiceMenuFromTheNewStoreData) {
  fs::create_directories(dir_.File("home/settings"));
  // The settings file uses CRLF line endings.
  WriteBytes(dir_.File("home/settings/pixbrook.ini"), "[Options]\r\nCheck For Updates=0\r\n");
  // Unlike the other tests this run has no /forgetsettings, so the program writes the menu again
  // on its normal exit.
  ASSERT_EQ(RunPixbrook({"/registerext"}), 0);

  g_autoptr(GKeyFile) menu = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(menu, menuFile_.c_str(), G_KEY_FILE_NONE, nullptr));
  const std::vector<std::string> actions = KeyList(menu, "Actions");
  // With no formats in the home, only the open entry is left.
  ASSERT_THAT(actions, ElementsAre("open"));
  std::optional<std::vector<std::string>> argv =
      SplitExec(KeyString(menu, "Desktop Action open", "Exec"), {"/x.jpg"});
  ASSERT_TRUE(argv.has_value());
  ASSERT_EQ(argv->size(), 2u);
  // equivalent compares the files themselves, so a path written in another form still matches.
  EXPECT_TRUE(fs::equivalent((*argv)[0], AppDirectory() + "pixbrook")) << (*argv)[0];
  EXPECT_EQ((*argv)[1], "/x.jpg");
}

}  // namespace
}  // namespace pxb::contextmenutest
