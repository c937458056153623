// The format list: format-list files, removal with undo, deactivation and the export for the file
// manager's context menu.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <set>

#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "outputformat/ui/Optionswizard.h"
#include "outputformat/ui/Quickselection.h"
#include "platform/inifile.h"
#include "platform/machinestore.h"
#include "processing/ui/Imageprocessing.h"

namespace pxb::apptest {
namespace {

// One row of a list made by WriteList: with only a name given, the row is active, its definition
// file is written and it has no Picasa upload, so {"Name"} alone makes a normal row.
struct Entry {
  std::string name;
  bool definitionExists = true;
  bool active = true;
  bool picasa = false;
};

class FormatListTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteQuietSettings();
  }

  // Builds a format list as INI text with CRLF line endings: a [Formats] section with Entry Count,
  // then one numbered section per entry in the given order. Each call overwrites Home() +
  // "formats.pbl" and returns that path. When definitionExists is false, no .pbf is written but
  // the row still names Home() + name + ".pbf", so a test can list a row whose definition is
  // missing.
  std::string WriteList(const std::vector<Entry>& entries) {
    std::string text = "[Formats]\r\nEntry Count=" + std::to_string(entries.size()) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string definition = Home() + entries[i].name + ".pbf";
      if (entries[i].definitionExists) {
        PXBOutputFormat format;
        format.SetOutputDirectory((Home() + "out").c_str());
        // Only Picasa rows get an upload in their .pbf, so the row's upload column has to be read
        // from the definition file.
        if (entries[i].picasa) format.SetPicasaUpload(1, "user", "secret");
        format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a failed save is reported and the list is still written.
        EXPECT_EQ(format.Save(definition.c_str()), 0);
      }
      // Each section is named after the entry's index: three entries give [0], [1] and [2] under
      // Entry Count=3.
      text += "[" + std::to_string(i) + "]\r\nFormat=" + entries[i].name +
              "\r\nShort Description=about " + entries[i].name + "\r\nOutput Path=" + Home() +
              "out\r\nPXB File=" + definition + "\r\nActive=" + (entries[i].active ? "1" : "0") +
              "\r\n";
    }
    std::string path = Home() + "formats.pbl";
    WriteFile(path, text);
    return path;
  }

  // Column 0 text of each top-level row, in display order.
  QStringList Names() {
    QStringList names;
    auto* list = Find<QTreeWidget>("lvFormats");
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
  }

  // Clears the selection and then adds every row whose column 0 matches a name. Rows with the same
  // name are all selected, and the last match becomes the current item.
  void Select(const QStringList& names) {
    auto* list = Find<QTreeWidget>("lvFormats");
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      if (names.contains(row->text(0))) {
        // The Select flag adds the row to the selection instead of replacing it, so several rows
        // can stay selected together.
        list->setCurrentItem(row, 0, QItemSelectionModel::Select);
      }
    }
  }

  void Click(const char* button) { Find<QToolButton>(button)->click(); }
};

// F1's definition is never written, so it is dropped while loading. F2 is inactive and uploads to
// Picasa.
TEST_F(FormatListTest, LoadingSkipsEntriesWhoseDefinitionIsGone) {
  std::string list =
      WriteList({{"F0", true, true, false}, {"F1", false, true, false}, {"F2", true, false, true}});
  Start({"formats=" + list});

  auto* formats = Find<QTreeWidget>("lvFormats");
  // ASSERT, because the lines below read row 1 directly.
  ASSERT_EQ(Names(), QStringList({"F0", "F2"}));
  QTreeWidgetItem* second = formats->topLevelItem(1);
  EXPECT_EQ(second->text(1), "about F2");
  EXPECT_EQ(second->text(2).toStdString(), Home() + "out");
  // Column 3 holds the processing summary, as the processing test shows. It is empty here because
  // the definition holds only the save step.
  EXPECT_EQ(second->text(3), "");
  EXPECT_EQ(second->text(4), Text(217));  // uploads to Picasa, read from the .pbf file
  EXPECT_EQ(second->text(5), Text(218));
  EXPECT_EQ(second->text(6), "n/a");
  EXPECT_EQ(formats->topLevelItem(0)->checkState(0), Qt::Checked);
  // Active=0 in the list loads as an unchecked row.
  EXPECT_EQ(second->checkState(0), Qt::Unchecked);

  // The shortened list replaces "Last Formats.pbl" at exit.
  Exit();
  // The saved list holds only the two rows that loaded, so F2 moves from section [2] to section
  // [1].
  pxb::IniDocument last;
  last.Load(Settings() + "Last Formats.pbl");
  EXPECT_EQ(last.ReadInteger("Formats", "Entry Count", -1), 2);
  EXPECT_EQ(last.ReadString("1", "Format", ""), "F2");
  EXPECT_EQ(last.ReadInteger("1", "Active", -1), 0);
}

// chosen is the name given to the save dialog; written is the file that must then exist under
// Home().
struct FormatSaveCase {
  const char* chosen;
  const char* written;
};

class FormatSaveNameTest : public FormatListTest,
                           public testing::WithParamInterface<FormatSaveCase> {};

TEST_P(FormatSaveNameTest, NameWithoutADotGetsPbf) {
  Start({"formats=" + WriteList({{"Web"}, {"Print"}})});
  // Answers the next file dialog with Home() + chosen, and checks that dialog's title.
  ChooseInNextFileDialog(Home() + GetParam().chosen,
                         [](QFileDialog* dialog) { EXPECT_EQ(dialog->windowTitle(), Text(219)); });
  Click("sbFormatSave");

  pxb::IniDocument saved;
  // "mylist" has no dot and is saved as "mylist.pbf"; "mylist.pbl" is kept as typed.
  ASSERT_TRUE(saved.Load(Home() + GetParam().written));
  EXPECT_EQ(saved.ReadInteger("Formats", "Entry Count", -1), 2);
  EXPECT_EQ(saved.ReadString("1", "Format", ""), "Print");
  // The saved list keeps the full path of each row's definition.
  EXPECT_EQ(saved.ReadString("1", "PXB File", ""), Home() + "Print.pbf");
}

INSTANTIATE_TEST_SUITE_P(Names, FormatSaveNameTest,
                         testing::Values(FormatSaveCase{"mylist", "mylist.pbf"},
                                         FormatSaveCase{"mylist.pbl", "mylist.pbl"}),
                         [](const testing::TestParamInfo<FormatSaveCase>& info) {
                           return TestName(info.param.chosen);
                         });

TEST_F(FormatListTest, UndoPutsRemovedRowsBackAtTheEndInTheirOrder) {
  Start({"formats=" + WriteList({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}})});
  // Nothing has been removed yet, so there is nothing to undo.
  EXPECT_FALSE(Find<QToolButton>("sbFormatUndo")->isEnabled());

  Select({"2", "4"});
  // Both selected rows are removed in one step.
  Click("sbFormatDelete");
  EXPECT_EQ(Names(), QStringList({"1", "3", "5"}));
  EXPECT_TRUE(Find<QToolButton>("sbFormatUndo")->isEnabled());
  // The removal leaves no row selected, so Delete turns off.
  EXPECT_FALSE(Find<QToolButton>("sbFormatDelete")->isEnabled());

  Click("sbFormatUndo");
  // The restored rows are added after the remaining ones, in their old relative order, and not put
  // back at their old positions.
  EXPECT_EQ(Names(), QStringList({"1", "3", "5", "2", "4"}));
  EXPECT_FALSE(Find<QToolButton>("sbFormatUndo")->isEnabled());

  // Only the latest removal can be undone.
  Select({"1"});
  Click("sbFormatDelete");
  Select({"5"});
  Click("sbFormatDelete");
  Click("sbFormatUndo");
  // Trace: 1,3,5,2,4 loses 1, giving 3,5,2,4, then loses 5, giving 3,2,4. Undo brings back only 5,
  // at the end, so 1 stays gone.
  EXPECT_EQ(Names(), QStringList({"3", "2", "4", "5"}));
}

// Fills the wizard's pages as a user would and accepts: PNG into `directory`.
void AcceptPngFormat(QWidget* modal, const std::string& directory, QString* definitionPath) {
  // qobject_cast gives nullptr if the modal is not the wizard. The ASSERT then returns from this
  // void helper and leaves *definitionPath unchanged.
  auto* wizard = qobject_cast<TfrmBasicOptions*>(modal);
  ASSERT_NE(wizard, nullptr);
  *definitionPath = wizard->DefinitionPath();
  wizard->cmbOutputFormat->setCurrentIndex(TfrmBasicOptions::kPng);
  wizard->edtOutputDir->setText(QString::fromStdString(directory));
  // Jumps straight to the review page; the pages in between keep their defaults.
  wizard->ShowPage(TfrmBasicOptions::kReviewPage);
  wizard->sbAccept->click();
}

TEST_F(FormatListTest, WizardAddsARowWithANewDefinitionFile) {
  Start({"formats=" + WriteList({{"A"}, {"B"}})});
  fs::create_directories(Home() + "png");

  // The quick selection comes first; ticking its box turns it off for next time.
  QString definitionPath;
  // The wizard's handler is registered inside the quick selection's handler, before sbCustom is
  // clicked, so it is already waiting when that click opens the wizard.
  WhenModalAppears([&](QWidget* quick) {
    auto* selection = qobject_cast<TfrmQuickFormatSelection*>(quick);
    ASSERT_NE(selection, nullptr);
    selection->ckHideNextTime->setChecked(true);
    WhenModalAppears(
        [&](QWidget* wizard) { AcceptPngFormat(wizard, Home() + "png", &definitionPath); });
    selection->sbCustom->click();
  });
  Click("sbWizardAdd");

  EXPECT_EQ(definitionPath.toStdString(), Formats() + "temporary.2.pbf");
  EXPECT_TRUE(fs::exists(Formats() + "temporary.2.pbf"));
  // Ticking the box in the quick selection unchecks this menu action.
  EXPECT_FALSE(Find<QAction>("miShowQFormatSel")->isChecked());
  auto* formats = Find<QTreeWidget>("lvFormats");
  ASSERT_EQ(formats->topLevelItemCount(), 3);
  QTreeWidgetItem* added = formats->topLevelItem(2);
  EXPECT_EQ(added->text(0), "PNG");
  EXPECT_EQ(added->text(1), Text(316) + "0x0");
  EXPECT_EQ(added->text(2).toStdString(), Home() + "png");
  EXPECT_EQ(added->text(4), Text(218));
  EXPECT_EQ(added->checkState(0), Qt::Checked);
  // The new row becomes the current item.
  EXPECT_EQ(formats->currentItem(), added);

  // Editing hands the wizard the row's own file; without the quick selection.
  WhenModalAppears(
      [&](QWidget* wizard) { AcceptPngFormat(wizard, Home() + "png", &definitionPath); });
  // Only a wizard handler is registered: Edit opens the wizard on the row's definition without the
  // quick selection, and it replaces no row, so the count stays 3.
  Click("sbWizardEdit");
  EXPECT_EQ(definitionPath.toStdString(), Formats() + "temporary.2.pbf");
  EXPECT_EQ(formats->topLevelItemCount(), 3);
}

// The processing editor edits the selected row's format on the selected source (else the
// first), and its summary goes into the row's processing column.
struct ProcessingSampleCase {
  // Used as the test's name.
  const char* name;
  int selectedSource;  // -1: none
  // The values given to WriteBitmap below: 40 for a.bmp and 160 for b.bmp, so the colour shown
  // tells which source the editor used.
  uint8_t red;         // of the picture the editor must show
};

class ProcessingButtonTest : public FormatListTest,
                             public ::testing::WithParamInterface<ProcessingSampleCase> {};

TEST_P(ProcessingButtonTest, EditsTheSelectedFormatOnTheSample) {
  WriteBitmap(Home() + "pics/a.bmp", 8, 8, 40);
  WriteBitmap(Home() + "pics/b.bmp", 8, 8, 160);
  // A file list is plain paths, one per line, with CRLF endings.
  WriteFile(Home() + "start.pbl", Home() + "pics/a.bmp\r\n" + Home() + "pics/b.bmp\r\n");
  Start({"files=" + Home() + "start.pbl", "formats=" + WriteList({{"A"}, {"B"}})});
  auto* files = Find<QTreeWidget>("lvFiles");
  if (GetParam().selectedSource >= 0) {
    files->setCurrentItem(files->topLevelItem(GetParam().selectedSource));
  } else {
    // With no current source, the editor falls back to the first file, a.bmp.
    files->setCurrentItem(nullptr);
  }
  // The editor works on row 1's format, B.pbf.
  Select({"B"});

  uint16_t shownRed = 0;
  WhenModalAppears([&](QWidget* modal) {
    auto* editor = qobject_cast<TfrmProcessing*>(modal);
    ASSERT_NE(editor, nullptr);
    // Keeps the high byte of the channel value; that byte is compared with the expected red.
    shownRed = ns_qorlib::qor_PixelRed(editor->Thumbnail().GetPixel(0, 0)) >> 8;
    // Ticking step 1 adds the frame operation that the checks below look for.
    editor->cbEnabled[1]->setChecked(true);
    editor->btnAccept->click();
  });
  Click("sbProcessing");

  EXPECT_EQ(shownRed, GetParam().red);
  QTreeWidgetItem* row = Find<QTreeWidget>("lvFormats")->topLevelItem(1);
  EXPECT_EQ(row->text(3), " frame;");
  PXBOutputFormat format;
  format.Load((Home() + "B.pbf").c_str());
  // B.pbf gains the frame and keeps its existing save step.
  EXPECT_NE(format.FindOperation(kOperationFrame), nullptr);
  EXPECT_NE(format.FindOperation(kOperationSaveBitmap), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Samples, ProcessingButtonTest,
                         ::testing::Values(ProcessingSampleCase{"SelectedSource", 1, 160},
                                           ProcessingSampleCase{"FirstSource", -1, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Adding after a removal, and undoing it, never gives two rows one file: every row's file
// still holds that row's format.
TEST_F(FormatListTest, NewFormatsNeverTakeAnotherRowsFile) {
  // The list starts empty, so every row comes from the wizard. With the quick selection turned
  // off, Add opens the wizard directly.
  Start({"formats=" + WriteList({})});
  Find<QAction>("miShowQFormatSel")->setChecked(false);
  // Creates the folder, accepts a PNG format writing into it, and returns the definition path the
  // wizard used.
  auto add = [&](const std::string& folder) {
    fs::create_directories(Home() + folder);
    QString path;
    WhenModalAppears([&](QWidget* wizard) { AcceptPngFormat(wizard, Home() + folder, &path); });
    Click("sbWizardAdd");
    return path;
  };
  // Each row's definition path (column 0, UserRole + 1) must be unique, and that file's output
  // directory must match the row's column 2. A row pointing at another row's file would show up
  // here as a different folder.
  auto checkRows = [&] {
    auto* formats = Find<QTreeWidget>("lvFormats");
    std::set<std::string> files;
    for (int i = 0; i < formats->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = formats->topLevelItem(i);
      std::string file = row->data(0, Qt::UserRole + 1).toString().toStdString();
      EXPECT_TRUE(files.insert(file).second) << "two rows share " << file;
      PXBOutputFormat format;
      format.Load(file.c_str());
      EXPECT_EQ(format.OutputDirectory().CStr(), row->text(2).toStdString()) << file;
    }
  };
  add("a");
  add("b");
  // Both rows are named "PNG", so Select picks both; the next lines reset the selection to row 0
  // only.
  Select({"PNG"});  // both rows are "PNG": select the first only
  auto* formats = Find<QTreeWidget>("lvFormats");
  formats->clearSelection();
  formats->setCurrentItem(formats->topLevelItem(0), 0, QItemSelectionModel::Select);
  // Removes the "a" row. After add("c") the rows are b, c. Undo then appends a, giving three rows,
  // before "d" is added.
  Click("sbFormatDelete");
  add("c");
  checkRows();
  Click("sbFormatUndo");
  ASSERT_EQ(formats->topLevelItemCount(), 3);
  checkRows();
  add("d");
  checkRows();
}

// Every caption of the format page follows the language, and what is cut short has a tip.
TEST_F(FormatListTest, CaptionsFollowTheLanguage) {
  Start({"formats=" + WriteList({{"A"}})});
  // Switches to German and then to English, and checks the captions after each switch.
  for (QAction* language : {Find<QAction>("miDeutsch"), Find<QAction>("miEnglish")}) {
    language->trigger();
    EXPECT_EQ(Find<QToolButton>("sbProcessing")->text(), Text(69));
    QTreeWidgetItem* header = Find<QTreeWidget>("lvFormats")->headerItem();
    for (int column = 0; column < header->columnCount(); ++column) {
      // Each header's tooltip repeats its full text, so a column cut short still shows its whole
      // caption.
      EXPECT_EQ(header->toolTip(column), header->text(column));
    }
  }
  // The first filter of the open dialog accepts .pbf files.
  EXPECT_TRUE(Find<QFileDialog>("opdlgFormats")->nameFilters().first().contains("*.pbf"));
}

TEST_F(FormatListTest, DeactivateUnchecksEveryRow) {
  // A is active and B is not.
  Start({"formats=" + WriteList({{"A"}, {"B", true, false}})});
  EXPECT_TRUE(Find<QToolButton>("sbDeactivateFormats")->isEnabled());
  Click("sbDeactivateFormats");
  auto* formats = Find<QTreeWidget>("lvFormats");
  EXPECT_EQ(formats->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(formats->topLevelItem(1)->checkState(0), Qt::Unchecked);
  // With no row active, there is nothing left to deactivate.
  EXPECT_FALSE(Find<QToolButton>("sbDeactivateFormats")->isEnabled());
  // Unchecking rows changes the list, so it can be saved.
  EXPECT_TRUE(Find<QToolButton>("sbFormatSave")->isEnabled());
}

TEST_F(FormatListTest, ExitPublishesTheActiveRowsForTheContextMenu) {
  const std::string menuKey = std::string(kApplicationKey) + "\\Context Menu";
  MachineStore store(MachineStore::DefaultPath());
  // Adds a stale entry at \0 before start-up, so the test can show that the export removes old
  // entries.
  ASSERT_TRUE(store.Modify([&](MachineStoreDocument& document) {
    return document.CreateKey(menuKey + "\\0");  // left from an earlier export
  }));
  // The inactive "Off" row sits at index 0.
  Start({"formats=" + WriteList({{"Off", true, false}, {"Web"}, {"Print"}})});
  Exit();

  MachineStoreDocument published = store.Snapshot();
  // Index 0 is gone: the stale key is removed and the inactive row gets no entry. Web and Print
  // keep their list indexes 1 and 2.
  EXPECT_FALSE(published.KeyExists(menuKey + "\\0"));
  EXPECT_EQ(published.ReadString(menuKey + "\\1", "").value_or(""), "Convert to Web; about Web");
  EXPECT_EQ(published.ReadString(menuKey + "\\2", "Configuration File").value_or(""),
            Formats() + "contextmenu.2.pbl");
  // The inactive row gets no list file.
  EXPECT_FALSE(fs::exists(Formats() + "contextmenu.0.pbl"));
  pxb::IniDocument entry;
  ASSERT_TRUE(entry.Load(Formats() + "contextmenu.1.pbl"));
  // The per-row list holds one entry, which points at that row's .pbf.
  EXPECT_EQ(entry.ReadInteger("Formats", "Entry Count", -1), 1);
  EXPECT_EQ(entry.ReadString("0", "PXB File", ""), Home() + "Web.pbf");
}

}  // namespace
}  // namespace pxb::apptest
