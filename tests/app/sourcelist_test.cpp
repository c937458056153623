// The source list: list files, the folder scan with its history, drops and removal.
#include <dirent.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "app_test_support.h"
#include "outputformat/Outputformat.h"
#include "platform/inifile.h"

namespace pxb::apptest {
namespace {

// Fixture for the source list tests: it writes quiet settings before any test body runs, reads the
// list back as paths relative to Home(), and drives the folder dialog and drag and drop the way a
// user would.
class SourceListTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // This runs after AppTest::SetUp, so every test begins from these settings unless it
    // overwrites the settings file before calling Start.
    WriteQuietSettings();
  }

  // Joins column 2, the folder with its trailing slash, to column 0, the file name, and then cuts
  // off the Home() prefix. For example, with Home() "/h/" the row "/h/pics/" plus "a.bmp" becomes
  // "/h/pics/a.bmp", and mid(3) leaves "pics/a.bmp".
  QStringList Rows() {
    QStringList rows;
    auto* list = Find<QTreeWidget>("lvFiles");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      rows << (row->text(2) + row->text(0)).mid(static_cast<int>(Home().size()));
    }
    return rows;
  }

  // "Add folder" with the given folder, filter (empty: all images) and recursion.
  void AddFolder(const std::string& folder, const QString& filter, bool recursive) {
    // The handler is registered before the button click because the click opens the dialog
    // modally; the handler then fills in the open dialog and submits it.
    WhenModalAppears([=](QWidget* modal) {
      modal->findChild<QComboBox*>("cmbDir")->setCurrentText(QString::fromStdString(folder));
      // An empty filter leaves ckFilter and the patterns as the dialog shows them. A non-empty
      // filter first unchecks ckFilter and then types the patterns into cmbExtensions.
      if (!filter.isEmpty()) {
        modal->findChild<QCheckBox*>("ckFilter")->setChecked(false);
        modal->findChild<QComboBox*>("cmbExtensions")->setCurrentText(filter);
      }
      // Recursion is set every time, so a call with false turns off what an earlier call turned
      // on.
      modal->findChild<QCheckBox*>("ckRecurse")->setChecked(recursive);
      modal->findChild<QPushButton*>("btnAdd")->click();
    });
    Find<QToolButton>("tbDirectories")->click();
  }

  void Drop(const QStringList& paths) {
    // Both events point at this one QMimeData. sendEvent delivers each event before it returns, so
    // the data is deleted only after the drop has been handled.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
      urls << QUrl::fromLocalFile(QString::fromStdString(Home()) + path);
    data->setUrls(urls);
    // As a file manager does: the drag enters the window, then the files are let go.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    // The drop is sent only if the window accepted the drag. The ASSERT leaves only this helper,
    // not the calling test.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    delete data;
  }
};

// chosen is the name typed into the save dialog, relative to Home(); written is the file the list
// is expected to land in.
struct SaveNameCase {
  const char* chosen;
  const char* written;
};

class SaveListNameTest : public SourceListTest, public testing::WithParamInterface<SaveNameCase> {};

// The list gets ".pbl" unless its name already ends in exactly that.
TEST_P(SaveListNameTest, AppendsPblUnlessTheNameEndsInIt) {
  // A one-line list loaded through "files=" gives the save button a row to write.
  WriteBitmap(Home() + "pics/a.bmp", 2, 2);
  WriteFile(Home() + "start.pbl", Home() + "pics/a.bmp\r\n");
  Start({"files=" + Home() + "start.pbl"});

  ChooseInNextFileDialog(Home() + GetParam().chosen);
  Find<QToolButton>("tbSaveList")->click();

  // The saved list holds the picture's full path followed by CR LF.
  EXPECT_EQ(ReadFile(Home() + GetParam().written), Home() + "pics/a.bmp\r\n");
}

// The check is case sensitive and looks only at the end of the name. "plain" gains ".pbl",
// "upper.PBL" and "notes.txt" gain it after their own extension, and "kept.pbl" is left as it is.
INSTANTIATE_TEST_SUITE_P(Names, SaveListNameTest,
                         testing::Values(SaveNameCase{"plain", "plain.pbl"},
                                         SaveNameCase{"upper.PBL", "upper.PBL.pbl"},
                                         SaveNameCase{"notes.txt", "notes.txt.pbl"},
                                         SaveNameCase{"kept.pbl", "kept.pbl"}),
                         [](const testing::TestParamInfo<SaveNameCase>& info) {
                           return TestName(info.param.chosen);
                         });

TEST_F(SourceListTest, LoadButtonTakesLinesAsTheyAre) {
  WriteBitmap(Home() + "pics/a.bmp", 2, 2);
  WriteBitmap(Home() + "pics/b.bmp", 2, 2);
  // LF, CR and CR LF line ends; the blank-ended line names no file as it stands.
  WriteFile(Home() + "mixed.pbl",
            Home() + "pics/a.bmp\n" + Home() + "pics/b.bmp  \r" + Home() + "pics/b.bmp\r\n");
  Start();

  // Each load adds a.bmp from the LF line and b.bmp from the CR LF line. The CR line keeps its two
  // trailing blanks, so it names no file.
  ChooseInNextFileDialog(Home() + "mixed.pbl");
  Find<QToolButton>("tbLoadList")->click();
  // The same list again: duplicates are kept.
  ChooseInNextFileDialog(Home() + "mixed.pbl");
  Find<QToolButton>("tbLoadList")->click();

  EXPECT_EQ(Rows(), QStringList({"pics/a.bmp", "pics/b.bmp", "pics/a.bmp", "pics/b.bmp"}));
  // The status text starts with the row count, 4 here, taken after both loads.
  EXPECT_EQ(StatusText(window_.get()), "4" + Text(31) + "0" + Text(32));
  // A hovered menu item without a tip clears Qt's own status message; the count stays.
  window_->miFileAdd->showStatusText(window_.get());
  EXPECT_EQ(StatusText(window_.get()), "4" + Text(31) + "0" + Text(32));
}

// Lists the subfolders of a folder in the order the file system gives them.
std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name[0] != '.' && fs::is_directory(folder + "/" + name)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Expected order: the scanned folder's own matches come first, then each direct subfolder's
// pictures in the order readdir gives, and deep/d.bmp comes last. That is why the expected list is
// built from Subfolders instead of being written out.
TEST_F(SourceListTest, FolderScanVisitsAllSubfoldersOfAFolderBeforeGoingDeeper) {
  WriteBitmap(Home() + "tree/r.bmp", 2, 2);
  WriteBitmap(Home() + "tree/p/p.bmp", 2, 2);
  WriteBitmap(Home() + "tree/p/deep/d.bmp", 2, 2);
  WriteBitmap(Home() + "tree/q/q.bmp", 2, 2);
  WriteBitmap(Home() + "tree/q/skipped.png", 2, 2);
  Start();

  // "*.png" lacks its ";" and is no pattern; r.bmp matches two patterns and comes twice.
  AddFolder(Home() + "tree", "*.bmp;r*;*.png", true);

  std::vector<std::string> order = Subfolders(Home() + "tree");
  // The order can only be checked if p and q are the only subfolders.
  ASSERT_EQ(order.size(), 2u);
  QStringList expected{"tree/r.bmp", "tree/r.bmp"};
  for (const std::string& sub : order) {
    expected << QString::fromStdString("tree/" + sub + "/" + sub + ".bmp");
  }
  expected << "tree/p/deep/d.bmp";
  EXPECT_EQ(Rows(), expected);

  // Without recursion only the folder itself is searched.
  AddFolder(Home() + "tree/p", "", false);
  // The first five rows come from the recursive scan. The non-recursive scan adds p.bmp only,
  // without deep/d.bmp.
  EXPECT_EQ(Rows().mid(5), QStringList({"tree/p/p.bmp"}));
}

TEST_F(SourceListTest, FolderHistoryKeepsTenAndWritesEveryEntry) {
  // Ten entries, Item 0 to Item 9, fill the history, so the added folder becomes an eleventh
  // entry.
  std::string history = "[Options]\r\nCheck For Updates=0\r\n[Directory History]\r\n";
  for (int i = 0; i < 10; ++i) {
    fs::create_directories(Home() + "f" + std::to_string(i));
    history += "Item " + std::to_string(i) + "=" + Home() + "f" + std::to_string(i) + "\r\n";
  }
  WriteFile(SettingsFile(), history);
  fs::create_directories(Home() + "Eleventh");
  Start();

  AddFolder(Home() + "Eleventh", "", true);
  pxb::IniDocument settings;
  settings.Load(SettingsFile());
  // The empty default makes a missing Item 10 fail the comparison instead of matching by chance.
  EXPECT_EQ(settings.ReadString("Directory History", "Item 10", ""), Home() + "Eleventh");

  // The next dialog offers the first ten only.
  int offered = -1;
  WhenModalAppears([&](QWidget* modal) {
    offered = modal->findChild<QComboBox*>("cmbDir")->count();
    modal->findChild<QPushButton*>("btnCancel")->click();
  });
  Find<QToolButton>("tbDirectories")->click();
  EXPECT_EQ(offered, 10);
}

TEST_F(SourceListTest, MissingFolderIsRefusedAndTheDialogStays) {
  Start();
  bool refused = false;
  // Three modal handlers are nested: one for the Add dialog, one for the refusal box raised by
  // btnAdd, and one for the Add dialog again after the box closes. Each handler is registered
  // before the click that raises its window.
  WhenModalAppears([&](QWidget* modal) {
    modal->findChild<QComboBox*>("cmbDir")->setCurrentText(
        QString::fromStdString(Home() + "no-such-folder"));
    WhenModalAppears([&, modal](QWidget* box) {
      // refused is only true when the second modal window is a different widget from the Add
      // dialog.
      refused = box != modal;
      ClickButton(box, "OK");
      // This is registered before OK closes the box, so the Add dialog, which stays open, is
      // caught again and cancelled.
      WhenModalAppears(
          [](QWidget* again) { again->findChild<QPushButton*>("btnCancel")->click(); });
    });
    modal->findChild<QPushButton*>("btnAdd")->click();
  });
  Find<QToolButton>("tbDirectories")->click();
  EXPECT_TRUE(refused);
  // Cancelling after the refusal must add nothing.
  EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(SourceListTest, DropsAddFoldersPicturesAndListFiles) {
  WriteBitmap(Home() + "drop/folder/sub/in.bmp", 2, 2);
  WriteBitmap(Home() + "drop/CAPS.BMP", 2, 2);
  WriteBitmap(Home() + "drop/listed.bmp", 2, 2);
  WriteFile(Home() + "drop/list.txt", Home() + "drop/listed.bmp\r\n");
  WriteFile(Home() + "drop/notes.xyz", "not a picture");
  WriteFile(Home() + "drop/nodot", "not a picture");
  TfrmMain* window = Start();
  // Another tab is selected first so the test can show that the drop switches back to tab 0.
  window->pgMain->setCurrentIndex(2);

  Drop({"drop/folder", "drop/CAPS.BMP", "drop/list.txt", "drop/notes.xyz", "drop/nodot"});

  // The folder is scanned down into sub, the upper-case extension is accepted, list.txt is read as
  // a list, and both files that are not pictures are left out.
  EXPECT_EQ(Rows(), QStringList({"drop/folder/sub/in.bmp", "drop/CAPS.BMP", "drop/listed.bmp"}));
  EXPECT_EQ(window->pgMain->currentIndex(), 0);
}

TEST_F(SourceListTest, RemovalAsksFirst) {
  for (const char* name : {"a", "b", "c"}) WriteBitmap(Home() + "pics/" + name + ".bmp", 2, 2);
  WriteFile(Home() + "three.pbl",
            Home() + "pics/a.bmp\r\n" + Home() + "pics/b.bmp\r\n" + Home() + "pics/c.bmp\r\n");
  Start({"files=" + Home() + "three.pbl"});
  auto* list = Find<QTreeWidget>("lvFiles");
  // Row 1, b.bmp, is made current so that removal has a target.
  list->setCurrentItem(list->topLevelItem(1));

  WhenModalAppears([](QWidget* box) { ClickButton(box, "No"); });
  Find<QToolButton>("tbDelete")->click();
  // Answering No leaves all three rows.
  EXPECT_EQ(Rows().size(), 3);

  WhenModalAppears([](QWidget* box) { ClickButton(box, "Yes"); });
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(list, &del);
  EXPECT_EQ(Rows(), QStringList({"pics/a.bmp", "pics/c.bmp"}));
  // With b.bmp gone, tbDelete is disabled after the removal, and the status count drops to 2.
  EXPECT_FALSE(Find<QToolButton>("tbDelete")->isEnabled());
  EXPECT_EQ(StatusText(window_.get()), "2" + Text(31) + "0" + Text(32));

  WhenModalAppears([](QWidget* box) { ClickButton(box, "Yes"); });
  Find<QToolButton>("tbClearAll")->click();
  EXPECT_TRUE(Rows().isEmpty());
  // Clearing the list disables both clearing and saving, since there is nothing left to act on.
  EXPECT_FALSE(Find<QToolButton>("tbClearAll")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>("tbSaveList")->isEnabled());
}

TEST_F(SourceListTest, RemovingSeveralRowsKeepsTheOthersInOrder) {
  std::string list;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    WriteBitmap(Home() + "pics/" + name + ".bmp", 2, 2);
    list += Home() + "pics/" + name + ".bmp\r\n";
  }
  WriteFile(Home() + "five.pbl", list);
  Start({"files=" + Home() + "five.pbl"});
  auto* rows = Find<QTreeWidget>("lvFiles");
  rows->setCurrentItem(rows->topLevelItem(2));
  // Rows 0, 2 and 3, which are a, c and d, are selected together, and row 2 is also current.
  for (int i : {0, 2, 3}) rows->topLevelItem(i)->setSelected(true);

  WhenModalAppears([](QWidget* box) { ClickButton(box, "Yes"); });
  Find<QToolButton>("tbDelete")->click();
  // The two rows left over, b and e, keep their original order.
  EXPECT_EQ(Rows(), QStringList({"pics/b.bmp", "pics/e.bmp"}));
  EXPECT_EQ(StatusText(window_.get()), "2" + Text(31) + "0" + Text(32));
}

// Pictures, folders and list files handed over on the command line keep their order.
TEST_F(SourceListTest, CommandLinePathsKeepTheirOrder) {
  for (const char* name : {"a", "b", "c", "listed", "folder/in"}) {
    WriteBitmap(Home() + "args/" + name + ".bmp", 2, 2);
  }
  WriteFile(Home() + "args/list.txt", Home() + "args/listed.bmp\r\n");
  // The folder stands second and list.txt fourth, so their rows must appear at those same places.
  Start({Home() + "args/a.bmp", Home() + "args/folder", Home() + "args/b.bmp",
         Home() + "args/list.txt", Home() + "args/c.bmp"});
  EXPECT_EQ(Rows(), QStringList({"args/a.bmp", "args/folder/in.bmp", "args/b.bmp",
                                 "args/listed.bmp", "args/c.bmp"}));
}

// Links between folders, up to the scanned folder or "/", are no way back into folders already
// scanned; links to pictures are followed; "\" is part of a folder's name.
TEST_F(SourceListTest, FolderScanTakesEachRealFolderOnce) {
  WriteBitmap(Home() + "scan/a/a.bmp", 2, 2);
  WriteBitmap(Home() + "scan/back\\slash/b.bmp", 2, 2);
  WriteBitmap(Home() + "elsewhere/linked.bmp", 2, 2);
  // to-b and to-a link the two subfolders to each other, again links back to the scanned folder,
  // and machine links to the root. Each real folder's picture must still appear once.
  fs::create_directory_symlink(Home() + "scan/back\\slash", Home() + "scan/a/to-b");
  fs::create_directory_symlink(Home() + "scan/a", Home() + "scan/back\\slash/to-a");
  fs::create_directory_symlink(Home() + "scan", Home() + "scan/a/again");
  fs::create_directory_symlink("/", Home() + "scan/machine");
  fs::create_symlink(Home() + "elsewhere/linked.bmp", Home() + "scan/linked.bmp");
  Start();

  AddFolder(Home() + "scan", "", true);
  QStringList rows = Rows();
  // Row order follows the file system, so the rows are sorted before they are compared.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, QStringList({"scan/a/a.bmp", "scan/back\\slash/b.bmp", "scan/linked.bmp"}));
}

// A name that is not valid UTF-8 is shown as well as it can be, but loaded, converted and saved
// in lists with its own bytes.
TEST_F(SourceListTest, NamesThatAreNotUtf8KeepTheirBytes) {
  const std::string odd = Home() + "pics/\xff\xfe.bmp";
  const std::string oddFolder = Home() + "pics/caf\xe9/in.bmp";  // a Latin-1 folder name
  WriteBitmap(odd, 4, 4);
  WriteBitmap(oddFolder, 4, 4);
  WriteFile(Home() + "odd.pbl", odd + "\r\n" + oddFolder + "\r\n");
  PXBOutputFormat format;
  format.SetOutputDirectory((Home() + "out").c_str());
  format.AddOrReplaceOperation(PXBOperation(kOperationSaveBitmap, "Save - Save Bitmap", ""));
  // The format saves bitmaps into out. Save returns 0 on success.
  ASSERT_EQ(format.Save((Home() + "bitmap.pbf").c_str()), 0);
  WriteFile(Home() + "formats.pbl",
            "[Formats]\r\nEntry Count=1\r\n[0]\r\nFormat=BMP\r\nOutput Path=" + Home() +
                "out\r\nPXB File=" + Home() + "bitmap.pbf\r\nActive=1\r\n");
  TfrmMain* window = Start({"files=" + Home() + "odd.pbl", "formats=" + Home() + "formats.pbl"});

  auto* list = Find<QTreeWidget>("lvFiles");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // The name is shown after fromUtf8 has converted its bytes as well as it can; the list row still
  // stands for the original bytes.
  EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8("\xff\xfe.bmp"));
  EXPECT_EQ(list->topLevelItem(1)->text(2), QString::fromUtf8((Home() + "pics/caf\xe9/").c_str()));

  ChooseInNextFileDialog(Home() + "saved.pbl");
  Find<QToolButton>("tbSaveList")->click();
  // The saved list must match the source bytes exactly, not the converted names shown in the rows.
  EXPECT_EQ(ReadFile(Home() + "saved.pbl"), odd + "\r\n" + oddFolder + "\r\n");

  window->pgMain->setCurrentWidget(window->tsConvert);
  Find<QToolButton>("sbStartConversion")->click();
  // The start button is enabled again only once the run has finished.
  ASSERT_TRUE(WaitUntil([&] { return Find<QToolButton>("sbStartConversion")->isEnabled(); }));
  // The output files keep the same bytes in their names as the source files.
  EXPECT_TRUE(fs::exists(Home() + "out/\xff\xfe.bmp"));
  EXPECT_TRUE(fs::exists(Home() + "out/in.bmp"));

  Exit();
  // Exit writes the last list with the raw bytes as well.
  EXPECT_EQ(ReadFile(Settings() + "Last List.pbl"), odd + "\r\n" + oddFolder + "\r\n");
}

}  // namespace
}  // namespace pxb::apptest
