#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contextmenu/contextmenudata.h"
#include "contextmenu/mimetypes.h"
#include "platform/inifile.h"
#include "platform/machinestore.h"
#include "platform/temp_dir.h"

namespace pxb::contextmenu {
namespace {

using ::pxb::testing::ScopedTempDir;
using ::pxb::testing::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

PXBFormatListEntry Format(const std::string& name, const std::string& description, bool active) {
  PXBFormatListEntry format;
  format.name = name;
  format.shortDescription = description;
  format.outputPath = "/home/user/Pictures/" + name;
  format.definitionPath = "/home/user/formats/" + name + ".pbf";
  format.active = active;
  return format;
}

std::string EntryKey(const std::string& name) { return ContextMenuKey() + "\\" + name; }

class ContextMenuExportTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  std::string formats_ = dir_.File("formats") + "/";
  MachineStore store_{dir_.File("config/machine-store.ini")};

  void SetUp() override { std::filesystem::create_directories(formats_); }
};

// Rows 0 (inactive), 1 and 2 (active): entries 1 and 2 with their files; the entries of an earlier
// export go, and a key below "Context Menu" that is no number stays.
TEST_F(ContextMenuExportTest, ExportsActiveRowsByRowNumberAndReplacesEarlierEntries) {
  ASSERT_TRUE(store_.Modify([](MachineStoreDocument& d) {
    for (const char* name : {"0", "7", "Not a number"}) {
      if (!d.CreateKey(EntryKey(name)) || !d.WriteString(EntryKey(name), "", "old")) return false;
    }
    return true;
  }));
  const std::vector<PXBFormatListEntry> rows = {Format("Thumbs", "160 pixels", false),
                                                Format("Web", "800 pixels", true),
                                                Format("Print", "TIFF, 300 dpi", true)};

  std::string error;
  ASSERT_TRUE(ExportContextMenu(store_, formats_, "/opt/pixbrook/pixbrook", rows, &error)) << error;

  MachineStoreDocument d = store_.Snapshot();
  EXPECT_EQ(d.ReadString(kApplicationKey, "Executable"), "/opt/pixbrook/pixbrook");
  EXPECT_THAT(d.SubKeyNames(ContextMenuKey()), ElementsAre("1", "2", "Not a number"));
  EXPECT_EQ(d.ReadString(EntryKey("1"), ""), "Convert to Web; 800 pixels");
  EXPECT_EQ(d.ReadString(EntryKey("1"), "Configuration File"), formats_ + "contextmenu.1.pbl");
  EXPECT_EQ(d.ReadString(EntryKey("2"), ""), "Convert to Print; TIFF, 300 dpi");
  EXPECT_EQ(d.ReadString(EntryKey("2"), "Configuration File"), formats_ + "contextmenu.2.pbl");
  EXPECT_EQ(d.ReadString(EntryKey("Not a number"), ""), "old");

  EXPECT_FALSE(std::filesystem::exists(formats_ + "contextmenu.0.pbl"));
  // Each entry file is a format list with exactly the one format, marked active.
  for (size_t row : {1u, 2u}) {
    SCOPED_TRACE(row);
    IniDocument list;
    ASSERT_TRUE(list.Load(formats_ + "contextmenu." + std::to_string(row) + ".pbl"));
    EXPECT_THAT(list.Sections(), ElementsAre("Formats", "0"));
    EXPECT_EQ(list.ReadInteger("Formats", "Entry Count", -1), 1);
    EXPECT_EQ(list.ReadString("0", "Format", ""), rows[row].name);
    EXPECT_EQ(list.ReadString("0", "Short Description", ""), rows[row].shortDescription);
    EXPECT_EQ(list.ReadString("0", "Output Path", ""), rows[row].outputPath);
    EXPECT_EQ(list.ReadString("0", "PXB File", ""), rows[row].definitionPath);
    EXPECT_EQ(list.ReadInteger("0", "Active", -1), 1);
  }
}

TEST_F(ContextMenuExportTest, LaterExportDropsEntriesOfRowsNoLongerActive) {
  ASSERT_TRUE(ExportContextMenu(store_, formats_, "/a/pixbrook",
                                {Format("A", "a", true), Format("B", "b", true)}));
  ASSERT_TRUE(ExportContextMenu(store_, formats_, "/b/pixbrook",
                                {Format("A", "a", false), Format("B", "b", true)}));
  MachineStoreDocument d = store_.Snapshot();
  EXPECT_EQ(d.ReadString(kApplicationKey, "Executable"), "/b/pixbrook");
  EXPECT_THAT(d.SubKeyNames(ContextMenuKey()), ElementsAre("1"));
  // The file of the dropped entry is no longer referenced; it stays where it was.
  EXPECT_TRUE(std::filesystem::exists(formats_ + "contextmenu.0.pbl"));

  ASSERT_TRUE(ExportContextMenu(store_, formats_, "/b/pixbrook", {}));
  EXPECT_THAT(store_.Snapshot().SubKeyNames(ContextMenuKey()), IsEmpty());
}

// A menu entry must never point at a list file that is not there.
TEST_F(ContextMenuExportTest, RowWhoseFileCannotBeWrittenGetsNoEntry) {
  std::string error;
  EXPECT_FALSE(ExportContextMenu(store_, dir_.File("missing-folder"), "/opt/pixbrook/pixbrook",
                                 {Format("Web", "800 pixels", true)}, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("contextmenu.0.pbl"));
  MachineStoreDocument d = store_.Snapshot();
  EXPECT_EQ(d.ReadString(kApplicationKey, "Executable"), "/opt/pixbrook/pixbrook");
  EXPECT_THAT(d.SubKeyNames(ContextMenuKey()), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// File-type hooks

constexpr char kGlobs[] =
    "# This file was automatically generated by the\n"
    "# update-mime-database command. DO NOT EDIT!\n"
    "50:image/jpeg:*.jpg\n"
    "50:image/jpeg:*.jpeg\n"
    "50:image/bmp:*.bmp\n"
    "40:text/x-other:*.bmp\n"       // lighter glob of the same extension
    "50:image/x-bad\\type:*.bad\n"  // no MIME type name
    "50:text/x-c++src:*.C:cs\n"     // case-sensitive twin of *.c
    "50:text/x-csrc:*.c\n"
    "50:application/x-sharedlib:*.so.[0-9]*\n"
    "broken line\n";

TEST(MimeTypes, GlobsFilesMapExtensionsToTheirHeaviestType) {
  ScopedTempDir dir;
  WriteBytes(dir.File("globs2"), kGlobs);
  WriteBytes(dir.File("user-globs2"), "50:image/x-mine:*.jpeg\n");
  bool loaded = false;
  PXBMimeTypes types = PXBMimeTypes::FromGlobsFiles(
      {dir.File("missing"), dir.File("user-globs2"), dir.File("globs2")}, &loaded);
  ASSERT_TRUE(loaded);

  struct Case {
    const char* extension;
    const char* type;
  };
  const Case cases[] = {
      {"jpg", "image/jpeg"},
      {".JPG", "image/jpeg"},
      {"*.jpg", "image/jpeg"},
      {"jpeg", "image/x-mine"},  // the earlier file wins
      {"bmp", "image/bmp"},
      {"bad", ""},
      {"c", "text/x-csrc"},
      {"so", ""},
      {"xyz", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(types.ForExtension(c.extension), c.type) << c.extension;
}

TEST(MimeTypes, SystemTableFallsBackToTheBuiltInOneWithoutADatabase) {
  int code = pxb::testing::RunInChild([] {
    ::setenv("XDG_DATA_HOME", "/nonexistent-pxb", 1);
    ::setenv("XDG_DATA_DIRS", "/nonexistent-pxb", 1);
    PXBMimeTypes types = PXBMimeTypes::FromSystem();
    return types.ForExtension("jpg") == "image/jpeg" &&
                   types.ForExtension("nef") == "image/x-nikon-nef"
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
}

class FileTypeHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("globs2"), kGlobs);
    types_ = PXBMimeTypes::FromGlobsFiles({dir_.File("globs2")});
  }
  static std::string Hook(const std::string& type) { return "HKCR\\" + type + "\\" + kHookSubKey; }

  ScopedTempDir dir_;
  MachineStore store_{dir_.File("machine-store.ini")};
  PXBMimeTypes types_;
};

// Two extensions of one type write one hook; an extension without a type gets none.
TEST_F(FileTypeHookTest, RegisterHooksTheTypeOfEachReadableExtension) {
  EXPECT_EQ(RegisterFileTypes(store_, "*.bmp;*.jpg;*.jpeg;*.xyz;*.JPG;", types_), 2);
  MachineStoreDocument d = store_.Snapshot();
  EXPECT_THAT(d.SubKeyNames("HKCR"), ElementsAre("image/bmp", "image/jpeg"));
  EXPECT_EQ(d.ReadString(Hook("image/jpeg"), ""), kHandlerClassId);
  EXPECT_EQ(d.ReadString(Hook("image/bmp"), ""), kHandlerClassId);
  EXPECT_FALSE(d.KeyExists("HKCR\\.jpg")) << "hooks go below the type, not the extension";
}

TEST_F(FileTypeHookTest, ClearRemovesOnlyOurHooks) {
  ASSERT_EQ(RegisterFileTypes(store_, "*.bmp;*.jpg;", types_), 2);
  ASSERT_TRUE(store_.Modify([](MachineStoreDocument& d) {
    return d.CreateKey("HKCR\\image/jpeg\\Shellex\\ContextMenuHandlers\\Other") &&
           d.WriteString("HKCR\\image/jpeg\\Shellex\\ContextMenuHandlers\\Other", "", "{other}") &&
           d.CreateKey("HKCR\\text/plain") && d.WriteString("HKCR\\text/plain", "", "kept");
  }));

  EXPECT_EQ(ClearFileTypes(store_), 2);
  MachineStoreDocument d = store_.Snapshot();
  EXPECT_FALSE(d.KeyExists(Hook("image/jpeg")));
  EXPECT_FALSE(d.KeyExists(Hook("image/bmp")));
  // Keys that only held our hook are gone; another handler and other types stay.
  EXPECT_THAT(d.SubKeyNames("HKCR"), ElementsAre("image/jpeg", "text/plain"));
  EXPECT_EQ(d.ReadString("HKCR\\image/jpeg\\Shellex\\ContextMenuHandlers\\Other", ""), "{other}");
  EXPECT_EQ(d.ReadString("HKCR\\text/plain", ""), "kept");

  EXPECT_EQ(ClearFileTypes(store_), 0);
}

TEST_F(FileTypeHookTest, ExportAndHooksLiveSideBySide) {
  ASSERT_EQ(RegisterFileTypes(store_, "*.jpg;", types_), 1);
  ASSERT_TRUE(ExportContextMenu(store_, dir_.path(), "/opt/pixbrook/pixbrook",
                                {Format("Web", "800 pixels", true)}));
  ASSERT_EQ(ClearFileTypes(store_), 1);
  MachineStoreDocument d = store_.Snapshot();
  EXPECT_EQ(d.ReadString(EntryKey("0"), ""), "Convert to Web; 800 pixels");
  EXPECT_THAT(d.SubKeyNames("HKCR"), IsEmpty());
}

}  // namespace
}  // namespace pxb::contextmenu
