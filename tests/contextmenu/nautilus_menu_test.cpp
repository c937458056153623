// The Nautilus extension as Nautilus uses it: the built library is opened with dlopen, its module
// initialised through a GTypeModule, its provider asked for the menu of file objects made here,
// and the chosen item activated against a stub program.
#include <dlfcn.h>
#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nautilus-extension.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "contextmenu/storelayout.h"
#include "fake_file_info.h"
#include "platform/machinestore.h"
#include "platform/temp_dir.h"
#include "stub_program.h"

namespace pxb::contextmenutest {
namespace {

using ::pxb::testing::ListDirectory;
using ::pxb::testing::ReadBytes;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Expected tips: kOpenTip on submenu entry 0, kFormatTip on every format entry after it.
constexpr char kOpenTip[] = "Open selected file in Pixbrook without a default conversion.";
constexpr char kFormatTip[] = "Start automatic conversion using the selected format";

// ---------------------------------------------------------------------------------------------
// Loading the extension as Nautilus does

struct LoadedExtension {
  // Never closed: the provider type lives in GLib's type system until the process ends, and
  // Nautilus never unloads an extension either.
  void* library = nullptr;
  // The GTypeModule whose load hook opens the library; null until LoadExtension has run.
  GTypeModule* module = nullptr;
  // The first object among the listed types that implements NautilusMenuProvider; every test
  // fixture asserts it is set.
  GObject* provider = nullptr;
  // Says which loading step failed; SetUp prints it when provider is null.
  std::string error;
};

// A function-local static, so LoadModule, which GLib calls with only the module, reaches the same
// state LoadExtension fills.
LoadedExtension& Extension() {
  static LoadedExtension extension;
  return extension;
}

gboolean LoadModule(GTypeModule* module) {
  LoadedExtension& extension = Extension();
  // RTLD_NOW resolves every symbol at open time, so an unresolved one fails here with dlerror's
  // text instead of midway through a test.
  extension.library = dlopen(PXB_NAUTILUS_EXTENSION, RTLD_NOW | RTLD_LOCAL);
  if (extension.library == nullptr) {
    extension.error = dlerror();
    return FALSE;
  }
  auto initialize = reinterpret_cast<void (*)(GTypeModule*)>(
      dlsym(extension.library, "nautilus_module_initialize"));
  if (initialize == nullptr) {
    extension.error = "no nautilus_module_initialize";
    return FALSE;
  }
  // The extension registers its types into this module here, before nautilus_module_list_types is
  // asked for them.
  initialize(module);
  return TRUE;
}

// Empty on purpose: the library stays open for the whole process, as LoadedExtension explains.
void UnloadModule(GTypeModule*) {}

void InitModuleClass(gpointer klass, gpointer) {
  static_cast<GTypeModuleClass*>(klass)->load = LoadModule;
  static_cast<GTypeModuleClass*>(klass)->unload = UnloadModule;
}

void LoadExtension() {
  LoadedExtension& extension = Extension();
  // Every fixture's SetUpTestSuite calls this, and MenuTest, ActivationTest and ErrorTest share
  // the one state; without this return a second call would register "PxbTestExtensionModule"
  // again, which GLib rejects.
  if (extension.module != nullptr) return;
  const GTypeInfo info = {
      sizeof(GTypeModuleClass), nullptr, nullptr, InitModuleClass, nullptr, nullptr,
      sizeof(GTypeModule),      0,       nullptr, nullptr};
  GType moduleType =
      g_type_register_static(G_TYPE_TYPE_MODULE, "PxbTestExtensionModule", &info, GTypeFlags(0));
  extension.module = G_TYPE_MODULE(g_object_new(moduleType, nullptr));
  // g_type_module_use runs LoadModule the first time; if that fails, error is already set and
  // provider stays null, so each SetUp fails with the reason.
  if (!g_type_module_use(extension.module)) return;
  auto listTypes = reinterpret_cast<void (*)(const GType**, int*)>(
      dlsym(extension.library, "nautilus_module_list_types"));
  if (listTypes == nullptr) {
    extension.error = "no nautilus_module_list_types";
    return;
  }
  const GType* types = nullptr;
  int count = 0;
  // Fills in a pointer to the extension's own array of types and their count.
  listTypes(&types, &count);
  // Nautilus makes one object of each listed type and keeps the menu providers among them.
  for (int i = 0; i < count; ++i) {
    GObject* object = G_OBJECT(g_object_new(types[i], nullptr));
    // Only the first menu provider is kept; any further provider and every other object are
    // released at once.
    if (NAUTILUS_IS_MENU_PROVIDER(object) && extension.provider == nullptr) {
      extension.provider = object;
    } else {
      g_object_unref(object);
    }
  }
  if (extension.provider == nullptr) extension.error = "no menu provider among the types";
}

// Nautilus 43's NautilusMenu frees its item list without dropping the references that
// nautilus_menu_append_item took, so every submenu item outlives its menu in the file manager.
// The tests drop those references themselves, so that the leak checker sees only our own.
bool NautilusMenuReleasesItems() {
  // Probe run once and cached: the weak pointer becomes null only if dropping the menu also
  // dropped its reference to the item. If the item is still alive, the probe removes the weak
  // pointer and drops that extra reference itself, so the probe leaves nothing behind either way.
  static const bool releases = [] {
    NautilusMenu* menu = nautilus_menu_new();
    NautilusMenuItem* item = nautilus_menu_item_new("probe", "probe", "probe", nullptr);
    gpointer alive = item;
    g_object_add_weak_pointer(G_OBJECT(item), &alive);
    nautilus_menu_append_item(menu, item);
    g_object_unref(item);
    g_object_unref(menu);
    if (alive == nullptr) return true;
    g_object_remove_weak_pointer(G_OBJECT(item), &alive);
    g_object_unref(item);
    return false;
  }();
  return releases;
}

std::string StringProperty(gpointer object, const char* name) {
  g_autofree char* value = nullptr;
  // g_object_get hands back a copy of a string property; g_autofree frees it, and a null property
  // turns into "".
  g_object_get(object, name, &value, nullptr);
  return value != nullptr ? value : "";
}

struct ShownItem {
  std::string label;
  std::string tip;
};

// The items a provider returned: the top-level ones and the submenu of the first.
class ShownMenu {
 public:
  // Takes ownership of the provider's list; the destructor frees it along with its item
  // references.
  explicit ShownMenu(GList* items) : items_(items) {
    for (GList* node = items_; node != nullptr; node = node->next) {
      top.push_back({StringProperty(node->data, "label"), StringProperty(node->data, "tip")});
    }
    if (items_ == nullptr) return;
    g_autoptr(NautilusMenu) submenu = nullptr;
    // Only the first top-level item's submenu is read; the reference g_object_get returns is
    // dropped by g_autoptr when the constructor ends.
    g_object_get(items_->data, "menu", &submenu, nullptr);
    if (submenu == nullptr) return;
    GList* subitems = nautilus_menu_get_items(submenu);
    for (GList* node = subitems; node != nullptr; node = node->next) {
      auto* item = NAUTILUS_MENU_ITEM(node->data);  // our reference from nautilus_menu_get_items
      submenuItems_.push_back(item);
      submenu_.push_back({StringProperty(item, "label"), StringProperty(item, "tip")});
    }
    // Frees only the list cells; the item references move into submenuItems_ so Activate can use
    // them after the constructor.
    g_list_free(subitems);
  }
  ShownMenu(const ShownMenu&) = delete;
  ShownMenu& operator=(const ShownMenu&) = delete;
  ~ShownMenu() {
    // Freed first: the submenu items stay alive past this because submenuItems_ still holds a
    // reference to each of them.
    g_list_free_full(items_, g_object_unref);  // the top item, and with it the submenu
    for (NautilusMenuItem* item : submenuItems_) {
      // Drops the reference the menu kept when the menu fails to drop it itself, then the one
      // taken by nautilus_menu_get_items.
      if (!NautilusMenuReleasesItems()) g_object_unref(item);
      g_object_unref(item);
    }
  }

  const std::vector<ShownItem>& submenu() const { return submenu_; }
  std::vector<std::string> SubmenuLabels() const {
    std::vector<std::string> labels;
    for (const ShownItem& item : submenu_) labels.push_back(item.label);
    return labels;
  }
  // vector::at throws std::out_of_range for an index past the submenu instead of reading beyond
  // it.
  void Activate(size_t index) const { nautilus_menu_item_activate(submenuItems_.at(index)); }

  std::vector<ShownItem> top;

 private:
  GList* items_;
  std::vector<NautilusMenuItem*> submenuItems_;
  std::vector<ShownItem> submenu_;
};

// ---------------------------------------------------------------------------------------------
// The store, as the main program publishes it

std::string FormatText(const std::string& name) { return "Convert to F" + name + "; d" + name; }

// Defaults to a complete store: the application key, a context menu key with the formats "0", "1",
// "2", and image/jpeg hooked. Executable is unset unless a test sets it. The builder methods
// return *this so the case tables can chain them.
struct StoreContent {
  bool applicationKey = true;
  std::optional<std::string> executable;
  bool contextMenuKey = true;
  std::vector<std::string> formatNames = {"0", "1", "2"};
  std::vector<std::string> hooked = {"image/jpeg"};

  StoreContent& Executable(const std::string& path) {
    executable = path;
    return *this;
  }
  StoreContent& Formats(std::vector<std::string> names) {
    formatNames = std::move(names);
    return *this;
  }
  StoreContent& WithoutContextMenuKey() {
    contextMenuKey = false;
    return *this;
  }
  StoreContent& Hooked(std::vector<std::string> types) {
    hooked = std::move(types);
    return *this;
  }
};

// Members are public: the tables of cases below arrange them.
class ExtensionTest : public ::testing::Test {
 public:
  // Runs once per fixture suite; the loaded extension then serves every test in the process.
  static void SetUpTestSuite() { LoadExtension(); }

  void SetUp() override {
    ASSERT_NE(Extension().provider, nullptr) << Extension().error;
    // TMPDIR is saved for TearDown and pointed at the test's tmp folder, so list files land where
    // ListFilesIn looks.
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir != nullptr) savedTmpdir_ = tmpdir;
    // Points the extension at this test's store file instead of the machine's.
    setenv("PIXBROOK_STORE", store_.c_str(), 1);
    setenv("TMPDIR", tmp_.c_str(), 1);
    fs::create_directories(tmp_);
    fs::create_directories(record_);
    WriteStubProgram(stub_, record_);
    // Collects every message in the "Pixbrook" log domain into messages_, whatever its level or
    // flags, so the error tests can compare the exact text shown.
    logHandler_ = g_log_set_handler(
        "Pixbrook", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        [](const char*, GLogLevelFlags, const char* message, gpointer messages) {
          static_cast<std::vector<std::string>*>(messages)->push_back(message);
        },
        &messages_);
  }

  void TearDown() override {
    // Must be removed here: the handler's data pointer is this fixture's messages_, which is
    // destroyed after the test.
    g_log_remove_handler("Pixbrook", logHandler_);
    if (savedTmpdir_) {
      setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // This path is written as each format's "Configuration File" and expected after "formats=" on
  // the command line.
  std::string EntryFile(const std::string& name) const {
    return dir_.File("formats/contextmenu." + name + ".pbl");
  }

  void WriteStore(const StoreContent& content) {
    const std::string appKey = kApplicationKey;
    // Store keys are paths joined with backslashes, as in the registry.
    const std::string menuKey = appKey + "\\" + contextmenu::kContextMenuSubKey;
    // The whole store is written in one Modify call; the ASSERT stops the test if the store cannot
    // be written.
    ASSERT_TRUE(MachineStore(store_).Modify([&](MachineStoreDocument& d) {
      if (content.applicationKey) {
        d.CreateKey(appKey);
        if (content.executable) d.WriteString(appKey, "Executable", *content.executable);
      }
      // Format keys exist only under an application key; each gets its label as the unnamed
      // default value and its entry file.
      if (content.applicationKey && content.contextMenuKey) {
        d.CreateKey(menuKey);
        for (const std::string& name : content.formatNames) {
          std::string key = menuKey + "\\" + name;
          d.CreateKey(key);
          d.WriteString(key, "", FormatText(name));
          d.WriteString(key, "Configuration File", EntryFile(name));
        }
      }
      // Hooks are written even without an application key, so the NoApplicationKey case still gets
      // a menu to activate.
      for (const std::string& type : content.hooked) {
        // A type holding a backslash, as in the TypeNameLeavingItsKey case, makes this key path
        // reach a different key than the type's own.
        std::string key = "HKCR\\" + type + "\\" + contextmenu::kHookSubKey;
        d.CreateKey(key);
        d.WriteString(key, "", contextmenu::kHandlerClassId);
      }
      return true;
    }));
  }

  // What Nautilus gets for a right click on these files.
  GList* FileItems(const std::vector<std::pair<std::string, std::string>>& pathsAndTypes) {
    // g_autolist drops each fake file and frees the list when FileItems returns, so the provider
    // sees the files only during its call; the returned item list belongs to the caller.
    g_autolist(NautilusFileInfo) files = nullptr;
    for (const auto& [path, type] : pathsAndTypes) {
      files = g_list_append(files, NewFakeFileInfo(path, type));
    }
    return nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(Extension().provider),
                                                 files);
  }
  GList* FileItems(const std::vector<SelectedPath>& selection) {
    std::vector<std::pair<std::string, std::string>> pathsAndTypes;
    for (const SelectedPath& selected : selection) {
      pathsAndTypes.emplace_back(selected.path, selected.mimeType);
    }
    return FileItems(pathsAndTypes);
  }

  std::vector<std::string> ListFilesIn(const std::string& folder) const {
    std::vector<std::string> lists;
    for (const std::string& name : ListDirectory(folder)) {
      // rfind with position 0 only matches at the start: a prefix test for "pbf", so only list
      // files count.
      if (name.rfind("pbf", 0) == 0) lists.push_back(name);
    }
    return lists;
  }

  ScopedTempDir dir_;
  // These paths are built from dir_, which is declared first and so is constructed before them.
  std::string store_ = dir_.File("config/machine-store.ini");
  std::string tmp_ = dir_.File("tmp");
  std::string record_ = dir_.File("record");
  std::string stub_ = dir_.File("bin/pixbrook");
  std::vector<std::string> messages_;

 private:
  std::optional<std::string> savedTmpdir_;
  guint logHandler_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The menu

struct MenuCase {
  const char* name;
  StoreContent store;
  std::vector<std::string> selectedTypes;
  // The format entries shown after "Open in Pixbrook", by sub-key name; nullopt: no menu at all.
  std::optional<std::vector<std::string>> formats;
  bool storeFile = true;
};

// Gives GoogleTest the case name for failure messages instead of a byte dump of the struct.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuTest : public ExtensionTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, ShowsTheStoreEntriesForHookedTypes) {
  const MenuCase& c = GetParam();
  // storeFile false leaves no store file at all, for the NoStoreFile case.
  if (c.storeFile) WriteStore(c.store);
  std::vector<std::pair<std::string, std::string>> selection;
  for (size_t i = 0; i < c.selectedTypes.size(); ++i) {
    // The files need not exist; only the path and type reach the provider.
    selection.emplace_back(dir_.File("file" + std::to_string(i)), c.selectedTypes[i]);
  }
  ShownMenu menu(FileItems(selection));

  // nullopt expects no top-level item at all, not even an empty submenu.
  if (!c.formats) {
    EXPECT_THAT(menu.top, IsEmpty());
    return;
  }
  ASSERT_EQ(menu.top.size(), 1u);
  EXPECT_EQ(menu.top[0].label, "Convert with Pixbrook");
  EXPECT_EQ(menu.top[0].tip, "Pixbrook conversion menu");
  std::vector<std::string> labels = {"Open in Pixbrook"};
  // Labels are rebuilt with the same FormatText that WriteStore used, in the order the case
  // expects.
  for (const std::string& name : *c.formats) labels.push_back(FormatText(name));
  EXPECT_THAT(menu.SubmenuLabels(), ElementsAreArray(labels));
  for (size_t i = 0; i < menu.submenu().size(); ++i) {
    EXPECT_EQ(menu.submenu()[i].tip, i == 0 ? kOpenTip : kFormatTip) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuTest,
    ::testing::ValuesIn(std::vector<MenuCase>{
        {"ThreeFormatsInStoreOrder", {}, {"image/jpeg"}, std::vector<std::string>{"0", "1", "2"}},
        // Row numbers by value: the store lists "10" before "2".
        {"RowNumbersInNumberOrder",
         StoreContent().Formats({"10", "2", "0", "Other"}),
         {"image/jpeg"},
         std::vector<std::string>{"0", "2", "10", "Other"}},
        {"NoContextMenuKeyOnlyOpens",
         StoreContent().WithoutContextMenuKey(),
         {"image/jpeg"},
         std::vector<std::string>{}},
        // A folder selected beside a hooked picture is handed over with it.
        {"FolderBesideHookedPicture",
         {},
         {"inode/directory", "image/jpeg"},
         std::vector<std::string>{"0", "1", "2"}},
        {"TypeWithoutHook", {}, {"image/png"}, std::nullopt},
        {"FolderAlone", {}, {"inode/directory"}, std::nullopt},
        {"NothingHooked", StoreContent().Hooked({}), {"image/jpeg"}, std::nullopt},
        {"TypeNameLeavingItsKey", {}, {"image/jpeg\\Shellex"}, std::nullopt},
        {"NoStoreFile", {}, {"image/jpeg"}, std::nullopt, false},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Choosing an entry

struct ActivationCase {
  const char* name;
  size_t entry;  // 0 is "Open in Pixbrook"
  // The sub-key whose entry file goes with "formats="; "" for none.
  const char* formatName;
};

void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class ActivationTest : public ExtensionTest,
                       public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, StartsTheProgramDetachedWithTheSelectionWhole) {
  const ActivationCase& c = GetParam();
  WriteStore(StoreContent().Executable(stub_));
  const std::vector<SelectedPath> selection = SelectedPaths(dir_.File("pictures"));
  // Precondition on the selection helper: its eighth path must be longer than 300 bytes, or the
  // test stops here.
  ASSERT_GT(selection[7].path.size(), 300u);
  ShownMenu menu(FileItems(selection));
  // Four entries: "Open in Pixbrook" plus the three default formats.
  ASSERT_EQ(menu.submenu().size(), 4u);

  // The hold file keeps the stub program running until it is removed, so the test can observe that
  // activation came back before the program ended.
  WriteBytes(record_ + "/hold", "");
  menu.Activate(c.entry);
  // GLib's double fork leaves the file manager no child to collect, so no zombie either.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const std::vector<std::string> arguments = RecordedArguments(record_);
  // Not waited for: the program still runs (held) after the activation came back.
  EXPECT_FALSE(fs::exists(record_ + "/done"));
  fs::remove(record_ + "/hold");
  // Waits at most 20 seconds for the released stub program to finish.
  EXPECT_TRUE(WaitForFile(record_ + "/done", 20s));
  EXPECT_THAT(messages_, IsEmpty());

  const std::vector<std::string> lists = ListFilesIn(tmp_);
  ASSERT_EQ(lists.size(), 1u) << "one list file in the temporary folder, kept for the program";
  const std::string listFile = tmp_ + "/" + lists[0];
  std::vector<std::string> expected;
  // An empty formatName means "Open in Pixbrook": neither "formats=" nor "/forgetsettings" is
  // passed.
  if (*c.formatName != '\0') {
    expected = {"formats=" + EntryFile(c.formatName), "/forgetsettings"};
  }
  // Expected order: "formats=", "/forgetsettings", "files=", then the paths kept out of the list.
  expected.push_back("files=" + listFile);
  std::string listText;
  for (const SelectedPath& selected : selection) {
    // Each list line ends with CR LF.
    if (selected.listLine) listText += selected.path + "\r\n";
  }
  // Paths a list line would cut follow as arguments, which the program takes as dropped files.
  for (const SelectedPath& selected : selection) {
    if (!selected.listLine) expected.push_back(selected.path);
  }
  EXPECT_THAT(arguments, ElementsAreArray(expected));
  // The list is checked twice: once as the program read it and once as it is left on disk.
  EXPECT_EQ(ReadBytes(record_ + "/list"), listText);
  EXPECT_EQ(ReadBytes(listFile), listText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationTest,
    ::testing::Values(ActivationCase{"OpenInPixbrook", 0, ""},
                      // Three formats 0, 1, 2: the second passes name 1's file.
                      ActivationCase{"SecondFormat", 2, "1"}, ActivationCase{"LastFormat", 3, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// When the command cannot run

// Writes beyond `bytes` fail with EFBIG (instead of a SIGXFSZ) while this lives.
class FileSizeLimit {
 public:
  // Lowers only the soft limit; the hard limit and all other fields stay as saved.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit first and the SIGXFSZ disposition second, the reverse of the constructor's
  // order.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedSignal_;
};

struct ErrorCase {
  const char* name;
  const char* message;
  std::function<void(ExtensionTest&, StoreContent&)> arrange;
  bool limitFileSize = false;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ErrorTest : public ExtensionTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, ShowsTheMessageStartsNothingAndLeavesNoListFile) {
  const ErrorCase& c = GetParam();
  StoreContent store = StoreContent().Executable(stub_);
  // The case edits the environment or the store content before the store is written.
  c.arrange(*this, store);
  WriteStore(store);
  ShownMenu menu(FileItems({{dir_.File("picture.jpg"), "image/jpeg"}}));
  ASSERT_FALSE(menu.submenu().empty());
  {
    // The scope ends the limit right after activation, so the test's own later reads and writes
    // are not cut off.
    std::optional<FileSizeLimit> limit;
    // Eight bytes, far less than one list line of a path under the temporary folder, so writing
    // the list fails.
    if (c.limitFileSize) limit.emplace(8);
    // Activates the last entry: format "2" with the default store, or "Open in Pixbrook" when no
    // format keys exist, as in NoApplicationKey.
    menu.Activate(menu.submenu().size() - 1);
  }
  EXPECT_THAT(messages_, ElementsAre(c.message));
  // Waits 300 ms for arguments that must never appear.
  EXPECT_THAT(RecordedArguments(record_, 300ms), IsEmpty()) << "the program must not start";
  EXPECT_THAT(ListFilesIn(tmp_), IsEmpty());
}

// The ASSERT stops the test when the mode cannot be set, since every later check would then be
// meaningless.
void MakeFile(const std::string& path, const std::string& text, mode_t mode) {
  WriteBytes(path, text);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::ValuesIn(std::vector<ErrorCase>{
        {"TemporaryFolderMissing", "Cannot obtain the temporary folder on this system!",
         [](ExtensionTest& t, StoreContent&) {
           // A folder that does not exist.
           setenv("TMPDIR", t.dir_.File("missing").c_str(), 1);
         }},
        {"TemporaryFolderIsAFile", "Cannot obtain the temporary folder on this system!",
         [](ExtensionTest& t, StoreContent&) {
           WriteBytes(t.dir_.File("file"), "");
           // A path that names a file, not a folder.
           setenv("TMPDIR", t.dir_.File("file").c_str(), 1);
         }},
        // No file can be made in /proc, not even by root.
        {"ListFileCannotBeCreated", "Cannot obtain the temporary folder on this system!",
         [](ExtensionTest&, StoreContent&) { setenv("TMPDIR", "/proc", 1); }},
        {"ListFileCannotBeWritten", "Cannot open temporary file for writing!",
         [](ExtensionTest&, StoreContent&) {}, true},
        {"NoApplicationKey", "Cannot find the Pixbrook path!",
         [](ExtensionTest&, StoreContent& store) { store.applicationKey = false; }},
        {"NoExecutableValue", "Cannot locate the Pixbrook executable!",
         [](ExtensionTest&, StoreContent& store) { store.executable.reset(); }},
        {"ExecutableMissing", "Cannot locate the Pixbrook executable!",
         [](ExtensionTest& t, StoreContent& store) { store.executable = t.dir_.File("gone"); }},
        {"ExecutableIsAFolder", "Cannot locate the Pixbrook executable!",
         [](ExtensionTest& t, StoreContent& store) { store.executable = t.dir_.File("bin"); }},
        {"ExecutableNotExecutable", "Cannot launch Pixbrook!",
         [](ExtensionTest& t, StoreContent& store) {
           store.executable = t.dir_.File("bin/plain");
           // Mode 0644 has no execute bit, though the file exists and is a script.
           MakeFile(*store.executable, "#!/bin/sh\n", 0644);
         }},
        {"InterpreterMissing", "Cannot launch Pixbrook!",
         [](ExtensionTest& t, StoreContent& store) {
           store.executable = t.dir_.File("bin/broken");
           // Executable, but its interpreter line names a program that does not exist.
           MakeFile(*store.executable, "#!/nonexistent/interpreter\n", 0755);
         }},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pxb::contextmenutest
