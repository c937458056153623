/*
 * Tests the machine store, an in-memory document of registry-style keys and typed values
 * (MachineStoreDocument) that a file-backed MachineStore persists. A document is either edited
 * directly or through MachineStore::Modify, which passes a callback the current document and
 * writes the file only when the callback returns true. Snapshot reads the file back into a fresh
 * document. The tests cover key-path validation and case-insensitive lookup, value types, tolerant
 * parsing of hand-written or damaged files, and refusal to replace unreadable files. They also
 * cover the default path chosen from the environment, whole-version reads and lost-update freedom
 * under concurrency, large stores, and the last-update helpers.
 */
#include "platform/machinestore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace pxb {
namespace {

using ::pxb::testing::ReadBytes;
using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Key path shared by most tests; the last-update helpers keep their "Last update" binary value
// under it.
constexpr char kKey[] = "HKLM\\Software\\Qor Software\\Pixbrook";

// Saves the document and reads it back through a second store object, as another process would.
MachineStoreDocument RoundTrip(const std::string& path, const MachineStoreDocument& document) {
  // Writing through one store and reading through a fresh one forces every value through the file
  // text instead of keeping it in memory.
  MachineStore writer(path);
  // The callback replaces the whole document and returns true so Modify commits it; EXPECT rather
  // than ASSERT because gtest's ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(writer.Modify([&](MachineStoreDocument& d) {
    d = document;
    return true;
  }));
  return MachineStore(path).Snapshot();
}

// ---------------------------------------------------------------------------------------------
// Key names

struct KeyNameCase {
  // The label becomes the generated test name.
  const char* label;
  const char* created;  // path given to CreateKey
  bool accepted;
  // Null for rejected cases, where it is never read.
  const char* lookedUp;  // another spelling that must find the same key
};

// Each accepted path is found again under a spelling that differs in case and sometimes in root
// form, so "HKEY_LOCAL_MACHINE" and "HKLM" must name the same root; rejected paths cover unknown
// or missing roots, empty parts, a trailing separator, a control character and the empty string.
const KeyNameCase kKeyNameCases[] = {
    {"short root", "HKLM\\Software\\A", true, "hklm\\software\\a"},
    {"long root", "HKEY_LOCAL_MACHINE\\Software\\B", true, "HKLM\\SOFTWARE\\b"},
    {"classes root with a MIME type", "HKCR\\image/jpeg\\Shellex", true,
     "HKEY_CLASSES_ROOT\\IMAGE/JPEG\\shellex"},
    {"blanks inside a part", "HKCU\\Context Menu\\0", true, "hkcu\\context menu\\0"},
    {"unknown root", "HKXX\\Software", false, nullptr},
    {"no root", "Software\\A", false, nullptr},
    {"empty part", "HKLM\\Software\\\\A", false, nullptr},
    {"trailing separator", "HKLM\\Software\\", false, nullptr},
    {"line break in a part", "HKLM\\Soft\nware", false, nullptr},
    {"empty path", "", false, nullptr},
};

class KeyNameTest : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyNameTest, CreatesOnlyValidPathsAndFindsThemInAnyCase) {
  const KeyNameCase& c = GetParam();
  MachineStoreDocument store;
  // CreateKey reports whether the path was valid and the key now exists.
  EXPECT_EQ(store.CreateKey(c.created), c.accepted);
  if (!c.accepted) {
    EXPECT_FALSE(store.KeyExists(c.created));
    // Text() is the serialised form, where '[' opens a key section, so its absence shows a refused
    // create left no section behind.
    EXPECT_EQ(store.Text().find('['), std::string::npos) << "nothing may be written";
    return;
  }
  EXPECT_TRUE(store.KeyExists(c.lookedUp));
  // Written under the other spelling and read back with the value name in another case, so value
  // names are matched without regard to case too.
  ASSERT_TRUE(store.WriteString(c.lookedUp, "Name", "value"));
  EXPECT_EQ(store.ReadString(c.created, "NAME"), "value");
}

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_', e.g. "short root" gives "short_root".
INSTANTIATE_TEST_SUITE_P(MachineStore, KeyNameTest, ::testing::ValuesIn(kKeyNameCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             // The cast to unsigned char keeps std::isalnum defined for bytes
                             // above 127.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// ---------------------------------------------------------------------------------------------
// Keys and values

TEST(MachineStoreKeys, CreateMakesParentsAndEnumeratesInRegistryOrder) {
  MachineStoreDocument store;
  // Creating a deep key creates every missing parent, as the KeyExists checks below confirm.
  ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\Context Menu\\2"));
  ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\Context Menu\\10"));
  ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\Context Menu\\b"));
  ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\Context Menu\\A\\deeper"));
  // A different case names the same key: the create succeeds, and "10" is still listed only once.
  ASSERT_TRUE(store.CreateKey(std::string(kKey) + "\\context menu\\10"));  // same key again

  EXPECT_TRUE(store.KeyExists(kKey));
  EXPECT_TRUE(store.KeyExists("HKLM\\Software"));
  // Names sort as text, without regard to case; a deeper key counts once, by its first part.
  EXPECT_THAT(store.SubKeyNames(std::string(kKey) + "\\Context Menu"),
              ElementsAre("10", "2", "A", "b"));
  // A root exists and lists only its direct children.
  EXPECT_THAT(store.SubKeyNames("HKLM"), ElementsAre("Software"));
  // A missing key gives an empty list, not an error.
  EXPECT_THAT(store.SubKeyNames("HKLM\\Missing"), IsEmpty());
}

TEST(MachineStoreKeys, DeleteTakesSubKeysButNotNeighboursWithTheSamePrefix) {
  MachineStoreDocument store;
  ASSERT_TRUE(store.CreateKey("HKCR\\image/png\\Shellex\\ContextMenuHandlers\\Ext"));
  // "image/png2" begins with the text "image/png", so a delete that matched plain prefixes would
  // take it as well.
  ASSERT_TRUE(store.CreateKey("HKCR\\image/png2\\Shellex"));
  ASSERT_TRUE(store.WriteString("HKCR\\image/png2", "", "kept"));

  // Matched without regard to case, and takes the whole subtree below the key.
  EXPECT_TRUE(store.DeleteKey("HKCR\\IMAGE/PNG"));
  EXPECT_FALSE(store.KeyExists("HKCR\\image/png\\Shellex\\ContextMenuHandlers\\Ext"));
  EXPECT_FALSE(store.KeyExists("HKCR\\image/png"));
  EXPECT_TRUE(store.KeyExists("HKCR\\image/png2\\Shellex"));
  EXPECT_EQ(store.ReadString("HKCR\\image/png2", ""), "kept");

  // Deleting a key that no longer exists returns false.
  EXPECT_FALSE(store.DeleteKey("HKCR\\image/png")) << "already gone";
  EXPECT_FALSE(store.DeleteKey("HKCR")) << "roots stay";
  EXPECT_TRUE(store.KeyExists("HKCR"));
}

TEST(MachineStoreValues, WritesNeedAnOpenableKey) {
  MachineStoreDocument store;
  // The key has not been created, so the write fails instead of creating it.
  EXPECT_FALSE(store.WriteString(kKey, "Executable", "/opt/pixbrook/pixbrook"));
  EXPECT_FALSE(store.KeyExists(kKey)) << "a write must not create the key";
  // Roots exist but cannot hold values.
  EXPECT_FALSE(store.WriteString("HKLM", "AtTheRoot", "x"));
}

struct ValueNameCase {
  const char* name;
  bool storable;
};

// The refused names would clash with the file syntax seen in the hand-written test: "@" spells the
// default value there, '=' separates name from value, '[' opens a section, ';' starts a comment,
// and control characters would split or corrupt the line.
const ValueNameCase kValueNameCases[] = {
    {"Executable", true}, {"Configuration File", true}, {"", true},  // "" is the default value
    {"@", false},         {"a=b", false},                {"[Section", false},
    {";comment", false},  {"line\nbreak", false},        {"tab\tinside", false},
};

TEST(MachineStoreValues, ValueNamesThatCannotBeStoredAreRefused) {
  ScopedTempDir dir;
  for (const ValueNameCase& c : kValueNameCases) {
    SCOPED_TRACE(c.name);
    MachineStoreDocument store;
    ASSERT_TRUE(store.CreateKey(kKey));
    EXPECT_EQ(store.WriteString(kKey, c.name, "v"), c.storable);
    // The round trip shows that stored names survive the file and refused ones leave nothing that
    // parses back.
    MachineStoreDocument back = RoundTrip(dir.File("store.ini"), store);
    EXPECT_EQ(back.ReadString(kKey, c.name).has_value(), c.storable);
  }
}

TEST(MachineStoreValues, StringsBinariesAndTheDefaultValueSurviveTheFile) {
  ScopedTempDir dir;
  std::string everyByte;
  // All 256 byte values, including zero, CR and LF, so the binary encoding must be lossless.
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // Backslashes, a literal backslash-x41 sequence, CR LF, ';', '=' and brackets: every character
  // the line format treats specially must be escaped and restored exactly.
  const std::string awkwardText = "C:\\path\\with \\x41 escapes\r\nand a second line; =[x]";

  MachineStoreDocument store;
  ASSERT_TRUE(store.CreateKey(kKey));
  ASSERT_TRUE(store.WriteString(kKey, "", "Convert to Web; 800 pixels"));
  ASSERT_TRUE(store.WriteString(kKey, "Text", awkwardText));
  // An empty string is stored and read back as "", which is distinct from a missing value.
  ASSERT_TRUE(store.WriteString(kKey, "Empty", ""));
  ASSERT_TRUE(store.WriteBinary(kKey, "Bytes", everyByte));
  ASSERT_TRUE(store.WriteBinary(kKey, "No bytes", ""));
  ASSERT_TRUE(store.WriteString(kKey, "Replaced", "old"));
  // Because names ignore case, this replaces "Replaced" and changes its type to binary; the stored
  // name keeps its first spelling and its place in the list.
  ASSERT_TRUE(store.WriteBinary(kKey, "replaced", "\x01"));  // same value, other case and type

  MachineStoreDocument back = RoundTrip(dir.File("store.ini"), store);
  EXPECT_EQ(back.ReadString(kKey, ""), "Convert to Web; 800 pixels");
  EXPECT_EQ(back.ReadString(kKey, "text"), awkwardText);
  EXPECT_EQ(back.ReadString(kKey, "Empty"), "");
  EXPECT_EQ(back.ReadBinary(kKey, "Bytes"), everyByte);
  EXPECT_EQ(back.ReadBinary(kKey, "No bytes"), "");
  EXPECT_EQ(back.ReadBinary(kKey, "Replaced"), "\x01");
  // A value read as the other type is missing, as a registry query of the wrong type fails.
  EXPECT_EQ(back.ReadString(kKey, "Bytes"), std::nullopt);
  EXPECT_EQ(back.ReadBinary(kKey, "Text"), std::nullopt);
  // ValueNames keeps insertion order, unlike the sorted SubKeyNames, and lists the default value
  // as "".
  EXPECT_THAT(back.ValueNames(kKey), ElementsAre("", "Text", "Empty", "Bytes", "No bytes",
                                                 "Replaced"));

  // Deletion matches without regard to case; deleting again then returns false.
  ASSERT_TRUE(back.DeleteValue(kKey, "TEXT"));
  EXPECT_EQ(back.ReadString(kKey, "Text"), std::nullopt);
  EXPECT_FALSE(back.DeleteValue(kKey, "Text"));
}

// ---------------------------------------------------------------------------------------------
// The file

TEST(MachineStoreFile, HandWrittenFileReadsAndBrokenLinesAreSkipped) {
  ScopedTempDir dir;
  // Each broken line is skipped on its own. Values before any section and under an unusable root
  // are dropped, a bad escape, a malformed hex list and an unknown type each lose only their own
  // value, and later sections still load, including one ending in CR LF.
  WriteBytes(dir.File("store.ini"),
             "; comment\n"
             "orphan=sz:before any key\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Qor Software\\Pixbrook]\n"
             "Executable=sz:/opt/pixbrook/pixbrook\n"
             "Broken escape=sz:a\\qb\n"
             "Odd hex=hex:0,12\n"
             "Unknown type=dword:1\n"
             "no equals sign\n"
             "[HKXX\\Elsewhere]\n"
             "Lost=sz:value under no usable key\n"
             "[HKLM\\Software\\Qor Software\\Pixbrook\\Context Menu\\1]\r\n"
             "@=sz:Convert to Web; 800 pixels\r\n");
  MachineStoreDocument store = MachineStore(dir.File("store.ini")).Snapshot();
  EXPECT_EQ(store.ReadString(kKey, "Executable"), "/opt/pixbrook/pixbrook");
  // Only Executable survived among the values under kKey.
  EXPECT_THAT(store.ValueNames(kKey), ElementsAre("Executable"));
  EXPECT_EQ(store.ReadString(std::string(kKey) + "\\Context Menu\\1", ""),
            "Convert to Web; 800 pixels");
  EXPECT_FALSE(store.KeyExists("HKXX\\Elsewhere"));
  // The "HKXX" section created nothing, so HKLM still lists only Software.
  EXPECT_THAT(store.SubKeyNames("HKLM"), ElementsAre("Software"));
}

TEST(MachineStoreFile, GarbageAndMissingFilesReadAsEmptyStores) {
  ScopedTempDir dir;
  std::string garbage;
  // A fixed-seed linear congruential generator gives the same 4096 bytes on every run; the top
  // byte is used because the low bits of such a generator repeat quickly.
  uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 24);
  }
  WriteBytes(dir.File("garbage.ini"), garbage);
  // Unparseable content and a missing file must both read as a store with no keys under any root.
  for (const char* name : {"garbage.ini", "missing.ini"}) {
    SCOPED_TRACE(name);
    MachineStoreDocument store = MachineStore(dir.File(name)).Snapshot();
    for (const char* root : {"HKLM", "HKCR", "HKCU", "HKU"}) {
      EXPECT_THAT(store.SubKeyNames(root), IsEmpty());
    }
  }
  // A garbage file holds nothing to keep: the next write replaces it with a store.
  MachineStore store(dir.File("garbage.ini"));
  // Unlike the unreadable files of the next test, a readable garbage file is replaced by the first
  // write.
  ASSERT_TRUE(WriteLastUpdate(store, 40000.5));
  EXPECT_EQ(ReadLastUpdate(store.Snapshot()), 40000.5);
}

// A store that cannot be read (no permission, or far too large to be ours) may hold data that
// matters to someone: it is neither parsed nor replaced.
TEST(MachineStoreFile, UnreadableFileIsNeverOverwritten) {
  ScopedTempDir dir;
  struct Case {
    const char* label;
    std::function<void(const std::string&)> spoil;
    // chmod 0 does not stop root from reading, so that case is skipped when running as root.
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"no read permission", [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0), 0); },
       true},
      {"oversized", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 32 << 20), 0); },
       false},
      // Neither the read nor the write may wait for a writer to open the FIFO.
      {"FIFO",
       [](const std::string& p) {
         // The regular file is swapped for a FIFO at the same path.
         ASSERT_EQ(::unlink(p.c_str()), 0);
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads every file
    const std::string path = dir.File(std::string(c.label) + ".ini");
    MachineStore store(path);
    // A first write creates a valid file so each case spoils an existing store.
    ASSERT_TRUE(WriteLastUpdate(store, 1.0));
    c.spoil(path);
    struct stat before {};
    // The inode and size are recorded: replacing the file by writing a new one under the same name
    // would change the inode, and rewriting it in place would change the size.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    std::string error;
    // The change must fail and the error must name the file.
    EXPECT_FALSE(WriteLastUpdate(store, 2.0, &error));
    EXPECT_THAT(error, ::testing::HasSubstr(path));
    // Snapshot reads the unreadable file as missing data, and its optional error argument also
    // names the file.
    EXPECT_EQ(ReadLastUpdate(store.Snapshot()), std::nullopt);
    std::string readError;
    store.Snapshot(&readError);
    EXPECT_THAT(readError, ::testing::HasSubstr(path));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

TEST(MachineStoreFile, RefusedChangeLeavesTheFileAlone) {
  ScopedTempDir dir;
  // The parent folders do not exist before the first write.
  MachineStore store(dir.File("sub/folder/store.ini"));
  ASSERT_TRUE(WriteLastUpdate(store, 3.0)) << "the folder is created on the first write";
  const std::string before = ReadBytes(store.path());
  // The callback edits the document but returns false, so Modify returns false and the file bytes
  // must stay the same.
  EXPECT_FALSE(store.Modify([](MachineStoreDocument& d) {
    d.DeleteKey(kKey);
    return false;
  }));
  EXPECT_EQ(ReadBytes(store.path()), before);
}

TEST(MachineStoreFile, DefaultPathFollowsTheEnvironment) {
  struct Case {
    const char* store;
    const char* config;
    const char* home;
    const char* expected;
  };
  // PIXBROOK_STORE wins when set and non-empty; otherwise an absolute XDG_CONFIG_HOME gives
  // XDG_CONFIG_HOME/pixbrook/machine-store.ini; otherwise HOME/.config/pixbrook/machine-store.ini
  // is used.
  const Case cases[] = {
      {"/tmp/pxb/store.ini", "/cfg", "/home/u", "/tmp/pxb/store.ini"},
      {nullptr, "/cfg", "/home/u", "/cfg/pixbrook/machine-store.ini"},
      {"", "/cfg", "/home/u", "/cfg/pixbrook/machine-store.ini"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/pixbrook/machine-store.ini"},
      // A relative XDG_CONFIG_HOME is invalid and ignored.
      {nullptr, "relative", "/home/u", "/home/u/.config/pixbrook/machine-store.ini"},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    // Each case runs in a child process so its environment changes cannot leak into this process
    // or race with other threads; exit code 0 means the path matched.
    int code = pxb::testing::RunInChild([&] {
      set("PIXBROOK_STORE", c.store);
      set("XDG_CONFIG_HOME", c.config);
      set("HOME", c.home);
      return MachineStore::DefaultPath() == c.expected ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "expected " << c.expected;
  }
}

// ---------------------------------------------------------------------------------------------
// Concurrency

// A reader that opens the file while writers replace it sees one whole version each time: all
// twenty values of a version are written together, so they must always agree.
TEST(MachineStoreConcurrency, ReadersSeeWholeVersionsWhileWritersReplaceTheFile) {
  ScopedTempDir dir;
  const std::string path = dir.File("store.ini");
  constexpr int kValues = 20;
  constexpr int kVersions = 150;
  // Each version is one Modify through a fresh MachineStore, as a separate process would make it.
  auto writeVersion = [&](int version) {
    return MachineStore(path).Modify([&](MachineStoreDocument& d) {
      for (int i = 0; i < kValues; ++i) {
        std::string key = std::string(kKey) + "\\Context Menu\\" + std::to_string(i);
        if (!d.CreateKey(key) || !d.WriteString(key, "", std::to_string(version))) return false;
      }
      return true;
    });
  };
  ASSERT_TRUE(writeVersion(0));

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The reader counts a snapshot as torn when any value differs from the first one.
      MachineStoreDocument d = MachineStore(path).Snapshot();
      std::optional<std::string> first = d.ReadString(std::string(kKey) + "\\Context Menu\\0", "");
      for (int i = 1; i < kValues; ++i) {
        if (d.ReadString(std::string(kKey) + "\\Context Menu\\" + std::to_string(i), "") !=
            first) {
          ++torn;
        }
      }
      // A missing first value means an empty or partial file was seen; it is counted here because
      // a snapshot where every value is missing would otherwise compare equal throughout.
      if (!first) ++torn;
      ++reads;
    }
  });
  for (int version = 1; version <= kVersions; ++version) ASSERT_TRUE(writeVersion(version));
  done = true;
  reader.join();
  // The read count shows how many snapshots overlapped the writes.
  EXPECT_EQ(torn.load(), 0) << "in " << reads.load() << " reads";
}

// Two writers that each add their own values must not drop each other's changes.
TEST(MachineStoreConcurrency, ConcurrentWritersLoseNoUpdate) {
  ScopedTempDir dir;
  const std::string path = dir.File("store.ini");
  constexpr int kWritesEach = 60;
  // Each writer adds values "0" to "59" under its own key; a Modify that wrote back a stale
  // document would drop some of the other writer's values and leave fewer than 60.
  auto writer = [&](const std::string& name) {
    for (int i = 0; i < kWritesEach; ++i) {
      // Modify's result is not checked here; the final value counts check the outcome.
      MachineStore(path).Modify([&](MachineStoreDocument& d) {
        std::string key = std::string(kKey) + "\\" + name;
        return d.CreateKey(key) && d.WriteString(key, std::to_string(i), "x");
      });
    }
  };
  std::thread first(writer, "First");
  std::thread second(writer, "Second");
  first.join();
  second.join();
  MachineStoreDocument d = MachineStore(path).Snapshot();
  EXPECT_EQ(d.ValueNames(std::string(kKey) + "\\First").size(), size_t{kWritesEach});
  EXPECT_EQ(d.ValueNames(std::string(kKey) + "\\Second").size(), size_t{kWritesEach});
}

// ---------------------------------------------------------------------------------------------
// Large stores

// Keys are deleted one by one, as the context-menu export does; the store compacts itself on the
// way and must still list, find and write exactly the keys that are left.
TEST(MachineStoreScale, ManyKeysDeletedOneByOneLeaveTheRestIntact) {
  // Every third of the 3000 types is deleted below, 1000 deletions in all.
  constexpr int kTypes = 3000;
  MachineStoreDocument d;
  for (int i = 0; i < kTypes; ++i) {
    std::string key = "HKCR\\type" + std::to_string(i) + "\\Shellex";
    ASSERT_TRUE(d.CreateKey(key));
    ASSERT_TRUE(d.WriteString(key, "", "handler " + std::to_string(i)));
  }
  for (int i = 0; i < kTypes; i += 3) {
    // Deletes by the long root name in another case, taking each type key with its Shellex child.
    ASSERT_TRUE(d.DeleteKey("hkey_classes_root\\TYPE" + std::to_string(i))) << i;
  }
  EXPECT_FALSE(d.DeleteKey("HKCR\\type0")) << "already gone";
  // type0 comes back with a different child, so it is listed again but its old Shellex stays gone.
  ASSERT_TRUE(d.CreateKey("HKCR\\type0\\Again"));

  // Both the in-memory document and one parsed from its Text must agree, so the compacted state
  // and its serialised form match.
  for (const MachineStoreDocument& store : {d, MachineStoreDocument::Parse(d.Text())}) {
    std::vector<std::string> expected;
    for (int i = 0; i < kTypes; ++i) {
      const std::string key = "HKCR\\type" + std::to_string(i) + "\\Shellex";
      // Types not divisible by 3 survive; type0 is added back after the loop.
      if (i % 3 != 0) expected.push_back("type" + std::to_string(i));
      ASSERT_EQ(store.KeyExists(key), i % 3 != 0) << key;
      ASSERT_EQ(store.ReadString(key, ""),
                i % 3 != 0 ? std::optional<std::string>("handler " + std::to_string(i))
                           : std::nullopt);
    }
    expected.push_back("type0");
    // Case-insensitive text order, so "type10" sorts before "type2", matching SubKeyNames.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    });
    EXPECT_EQ(store.SubKeyNames("HKCR"), expected);
    EXPECT_THAT(store.SubKeyNames("HKCR\\type0"), ElementsAre("Again"));
  }
}

// A key with many values looks them up through an index that must follow writes and deletes.
TEST(MachineStoreScale, KeyWithManyValuesFindsEachByAnySpelling) {
  MachineStoreDocument d;
  ASSERT_TRUE(d.CreateKey(kKey));
  // 100 values are written, the 50 even ones deleted, and every i with i % 4 == 1 rewritten to
  // "b", leaving 50 values: for example 5 reads "b", 3 reads "a" and 4 is missing.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(d.WriteString(kKey, "Value" + std::to_string(i), "a"));
  for (int i = 0; i < 100; i += 2) ASSERT_TRUE(d.DeleteValue(kKey, "VALUE" + std::to_string(i)));
  for (int i = 1; i < 100; i += 4) ASSERT_TRUE(d.WriteString(kKey, "value" + std::to_string(i), "b"));
  ASSERT_EQ(d.ValueNames(kKey).size(), 50u);
  for (int i = 0; i < 100; ++i) {
    std::optional<std::string> expected;
    if (i % 2 == 1) expected = i % 4 == 1 ? "b" : "a";
    EXPECT_EQ(d.ReadString(kKey, "vALUE" + std::to_string(i)), expected) << i;
  }
  // Rewriting "value1" keeps the stored spelling "Value1" at the front.
  EXPECT_EQ(d.ValueNames(kKey).front(), "Value1") << "the first spelling stays";
}

// ---------------------------------------------------------------------------------------------
// Last update

TEST(MachineStoreLastUpdate, StoredAsEightLittleEndianBytesOfADouble) {
  ScopedTempDir dir;
  MachineStore store(dir.File("store.ini"));
  // Before any write there is no file, so no last update.
  EXPECT_EQ(ReadLastUpdate(store.Snapshot()), std::nullopt) << "missing";

  // 1 November 2011 13:09:44 is day 40848 plus 47384 seconds.
  const double dayCount = 40848.0 + 47384.0 / 86400.0;
  ASSERT_TRUE(WriteLastUpdate(store, dayCount));
  EXPECT_EQ(ReadLastUpdate(store.Snapshot()), dayCount);
  std::optional<std::string> bytes = store.Snapshot().ReadBinary(kKey, "Last update");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 8u);
  // Little-endian order puts the sign and top exponent bits in byte 7: the day count lies between
  // 2^15 and 2^16, so the biased exponent is 1038 (0x40E), and with sign 0 byte 7 is 0x40.
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[7]), 0x40) << "sign and exponent come last";

  struct Unusable {
    const char* label;
    std::string bytes;
  };
  // Lengths other than eight bytes and non-finite values must read as no last update.
  const Unusable unusable[] = {
      {"seven bytes", std::string(7, '\0')},
      {"nine bytes", std::string(9, '\0')},
      {"not a number", std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8)},
      {"infinity", std::string("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8)},
  };
  for (const Unusable& u : unusable) {
    SCOPED_TRACE(u.label);
    // Written directly with WriteBinary, so these bytes bypass WriteLastUpdate.
    ASSERT_TRUE(store.Modify(
        [&](MachineStoreDocument& d) { return d.WriteBinary(kKey, "Last update", u.bytes); }));
    EXPECT_EQ(ReadLastUpdate(store.Snapshot()), std::nullopt);
  }
}

}  // namespace
}  // namespace pxb
