// sizeopts' and rawopts' windows through their widgets: the values they show for a file, what
// Save writes, and that Default Values followed by Discard leaves the file alone.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>

#include "editors/jpgopts/Save_options.h"
#include "editors/jpgopts/jpgopts.h"
#include "editors/rawopts/Raw_options.h"
#include "editors/sizeopts/Resize_options.h"
#include "tests/editors/editor_window_support.h"

namespace {

using pxbtest::FileText;
using pxbtest::ReadBytes;
using pxbtest::RunWindow;
using pxbtest::WriteBytes;

using pxbtest::Click;

// Each test gets its own temporary directory, which QTemporaryDir removes when the fixture is
// destroyed, so no options file carries over between tests.
class EditorFile : public testing::Test {
 protected:
  // The same path on every call; the file exists only once a test writes it with WriteBytes.
  QString File() const { return dir_.filePath("options.ini"); }
  QTemporaryDir dir_;
};

using ResizeOptions = EditorFile;

// Opens sizeopts' window for the "Process - Resize" section of the file and runs the action on it;
// the returned code is 0 after Save and 1 after Discard, as the tests below expect.
int RunResize(const QString& file, std::function<void(TfrmResizeOptions*)> action) {
  return RunWindow<TfrmResizeOptions>(sizeopts::Program(), "Process - Resize", file, action);
}

int RunRaw(const QString& file, std::function<void(TfrmRawOptions*)> action) {
  return RunWindow<TfrmRawOptions>(rawopts::Program(), "Load - Raw", file, action);
}

// Neighbouring sections and an unrelated key in the target section must survive byte for byte.
// Save only appends its two keys at the end of [Process - Resize], before [GUI], keeping CRLF line
// endings.
TEST_F(ResizeOptions, WithoutTheKeysShowsCubicAndLinearAndSaveWritesOnlyThem) {
  WriteBytes(File(),
             "[Prepare - Process - Resize]\r\nWidth=800\r\n[Process - Resize]\r\n"
             "Note=kept\r\n[GUI]\r\nLanguage=1\r\n");
  int code = RunResize(File(), [](TfrmResizeOptions* w) {
    EXPECT_EQ(w->windowTitle(), "Configure Resize Options");
    EXPECT_EQ(w->cmbShrink->currentText(), "Cubic Interpolation");
    EXPECT_EQ(w->cmbEnlarge->currentText(), "Linear Interpolation");
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  // The list position is what gets written: Cubic Interpolation as Shrink Algorithm=2 and Linear
  // Interpolation as Enlarge Algorithm=1.
  EXPECT_EQ(FileText(File()),
            "[Prepare - Process - Resize]\r\nWidth=800\r\n[Process - Resize]\r\nNote=kept\r\n"
            "Shrink Algorithm=2\r\nEnlarge Algorithm=1\r\n[GUI]\r\nLanguage=1\r\n");
}

// A stored pair of algorithm numbers and the combo indexes the window must show for it.
struct StoredAlgorithms {
  const char* name;
  int shrink;
  int enlarge;
  int shownShrink;  // -1: no selection
  int shownEnlarge;
};

// Names the case in test output.
void PrintTo(const StoredAlgorithms& c, std::ostream* os) { *os << c.name; }

// By these cases the shrink list takes 0 to 4 and the enlarge list takes 0 to 2. For example,
// Shrink=9 with Enlarge=2 shows no shrink item and enlarge item 2.
const StoredAlgorithms kStoredAlgorithms[] = {
    {"InRange", 4, 0, 4, 0},
    {"LastEntries", 4, 2, 4, 2},
    // Values outside the lists select nothing, and Save writes -1 for them.
    {"OutOfRange", 5, -3, -1, -1},
    {"ShrinkOnlyOutOfRange", 9, 2, -1, 2},
};

// Reuses EditorFile's temporary directory and adds one StoredAlgorithms case per test.
class ResizeStored : public ResizeOptions, public testing::WithParamInterface<StoredAlgorithms> {};

TEST_P(ResizeStored, AreShownAndSavedBack) {
  const StoredAlgorithms& c = GetParam();
  // Enlarge comes before Shrink here, and the expected text keeps that order, so Save rewrites the
  // keys where they stand. toLatin1 gives the QByteArray that WriteBytes takes.
  WriteBytes(File(), QStringLiteral("[Process - Resize]\r\nEnlarge Algorithm=%1\r\n"
                                    "Shrink Algorithm=%2\r\n")
                         .arg(c.enlarge)
                         .arg(c.shrink)
                         .toLatin1());
  int code = RunResize(File(), [&c](TfrmResizeOptions* w) {
    EXPECT_EQ(w->cmbShrink->currentIndex(), c.shownShrink);
    EXPECT_EQ(w->cmbEnlarge->currentIndex(), c.shownEnlarge);
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  // The written numbers are the shown indexes. For OutOfRange, Enlarge=-3 and Shrink=5 come back
  // as Enlarge=-1 and Shrink=-1.
  EXPECT_EQ(FileText(File()), QStringLiteral("[Process - Resize]\r\nEnlarge Algorithm=%1\r\n"
                                             "Shrink Algorithm=%2\r\n")
                                  .arg(c.shownEnlarge)
                                  .arg(c.shownShrink)
                                  .toStdString());
}

// The name generator names each case after its name field, as in
// Lists/ResizeStored.AreShownAndSavedBack/InRange.
INSTANTIATE_TEST_SUITE_P(Lists, ResizeStored, testing::ValuesIn(kStoredAlgorithms),
                         [](const auto& info) { return std::string(info.param.name); });

using RawOptions = EditorFile;

// The preview keys Only Thumbnail and JPEG Output stay first. The five option keys are appended
// after them inside [Load - Raw], and [Load - JPEG] is left as it was.
TEST_F(RawOptions, WithoutTheKeysShowsTheLoaderDefaultsAndKeepsThePreviewKeys) {
  WriteBytes(File(),
             "[Load - Raw]\r\nOnly Thumbnail=1\r\nJPEG Output=/tmp/t.jpg\r\n[Load - JPEG]\r\n"
             "DCT=fast\r\n");
  int code = RunRaw(File(), [](TfrmRawOptions* w) {
    EXPECT_EQ(w->windowTitle(), "Configure Raw Camera Options");
    EXPECT_TRUE(w->ckCameraWhiteBalance->isChecked());
    EXPECT_TRUE(w->ckAutoBrightness->isChecked());
    EXPECT_FALSE(w->ckHalfSize->isChecked());
    EXPECT_EQ(w->cmbInterpolation->currentText(), "AHD");
    EXPECT_EQ(w->cmbHighlightMode->currentText(), "Clip");
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  // AHD is written as Interpolation=3 and Clip as Highlight Mode=0.
  EXPECT_EQ(FileText(File()),
            "[Load - Raw]\r\nOnly Thumbnail=1\r\nJPEG Output=/tmp/t.jpg\r\n"
            "Camera White Balance=1\r\nAuto Brightness=1\r\nHalf Size=0\r\nInterpolation=3\r\n"
            "Highlight Mode=0\r\n[Load - JPEG]\r\nDCT=fast\r\n");
}

// Existing keys are rewritten in place. Auto Brightness is absent, so it shows its default,
// checked; after the click it is appended last, as 0.
TEST_F(RawOptions, StoredValuesAreShownAndChangesSaved) {
  WriteBytes(File(),
             "[Load - Raw]\r\nCamera White Balance=0\r\nHalf Size=1\r\nInterpolation=12\r\n"
             "Highlight Mode=5\r\n");
  int code = RunRaw(File(), [](TfrmRawOptions* w) {
    EXPECT_FALSE(w->ckCameraWhiteBalance->isChecked());
    EXPECT_TRUE(w->ckHalfSize->isChecked());
    // A demosaicing number the loader does not know: no selection, and Save keeps it.
    EXPECT_EQ(w->cmbInterpolation->currentIndex(), -1);
    // A stored Highlight Mode of 5 selects the item that names level 5.
    EXPECT_EQ(w->cmbHighlightMode->currentText(), "Rebuild (level 5)");
    Click(w->ckAutoBrightness);
    // Setting the index directly, with no click, still reaches Save: the item at index 2 is
    // written as Highlight Mode=2.
    w->cmbHighlightMode->setCurrentIndex(2);
    Click(w->btnSave);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(File()),
            "[Load - Raw]\r\nCamera White Balance=0\r\nHalf Size=1\r\nInterpolation=12\r\n"
            "Highlight Mode=2\r\nAuto Brightness=0\r\n");
}

// Default Values then Discard, in every editor with a Default Values button.
struct DiscardCase {
  // Used both as the test name suffix and by PrintTo.
  const char* name;
  // Returns the editor program that owns the window.
  const pxb::editors::EditorProgram& (*program)();
  // Selects which of the program's windows opens and which section the tests compare.
  const char* section;
  // The whole file before the run, holding only that editor's section, so a byte comparison
  // catches any write.
  const char* stored;
};

// Names the case in test output.
void PrintTo(const DiscardCase& c, std::ostream* os) { *os << c.name; }

// These are the three editors whose windows share OptionEditorWindow's Default Values, Save and
// Discard buttons.
const DiscardCase kDiscardCases[] = {
    {"Jpeg", &jpgopts::Program, "Save - JPEG", "[Save - JPEG]\r\nQuality=95\r\nOptimized=1\r\n"},
    {"Resize", &sizeopts::Program, "Process - Resize",
     "[Process - Resize]\r\nEnlarge Algorithm=0\r\nShrink Algorithm=4\r\n"},
    {"Raw", &rawopts::Program, "Load - Raw",
     "[Load - Raw]\r\nCamera White Balance=0\r\nInterpolation=0\r\nHighlight Mode=9\r\n"},
};

// Combines EditorFile's temporary directory with one DiscardCase per test.
class DefaultValuesThenDiscard : public EditorFile,
                                 public testing::WithParamInterface<DiscardCase> {};

// Default Values changes only the widgets. Discard must then return 1 and leave the file
// byte-identical.
TEST_P(DefaultValuesThenDiscard, LeavesTheFileUnchanged) {
  WriteBytes(File(), GetParam().stored);
  // Typed as the shared base class, so one lambda reaches the buttons of all three editors.
  int code = RunWindow<pxb::editors::OptionEditorWindow>(
      GetParam().program(), GetParam().section, File(), [](pxb::editors::OptionEditorWindow* w) {
        Click(w->btnDefaultValues);
        Click(w->btnDiscard);
      });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(FileText(File()), GetParam().stored);
}

// And Default Values followed by Save writes the defaults.
TEST_P(DefaultValuesThenDiscard, DefaultValuesThenSaveWritesTheDefaults) {
  // The stored file holds values that Default Values must replace.
  WriteBytes(File(), GetParam().stored);
  QByteArray expected;
  // The defaults as a file without the section gets them.
  {
    QTemporaryDir empty;
    const QString fresh = empty.filePath("fresh.ini");
    // The return code is not checked here. Only the written file matters: Save on a file with no
    // section writes the defaults.
    RunWindow<pxb::editors::OptionEditorWindow>(
        GetParam().program(), GetParam().section, fresh,
        [](pxb::editors::OptionEditorWindow* w) { Click(w->btnSave); });
    expected = ReadBytes(fresh);
  }
  int code = RunWindow<pxb::editors::OptionEditorWindow>(
      GetParam().program(), GetParam().section, File(), [](pxb::editors::OptionEditorWindow* w) {
        Click(w->btnDefaultValues);
        Click(w->btnSave);
      });
  EXPECT_EQ(code, 0);
  pxb::IniDocument saved;
  // Parses the defaults from the saved bytes rather than from a file.
  pxb::IniDocument defaults = pxb::IniDocument::Parse(expected.toStdString());
  ASSERT_TRUE(saved.Load(File().toStdString()));
  // Compared key by key, not by bytes, because the stored file has other keys and another order.
  // The fallbacks "?" and "!" differ, so a key missing from the saved file can never match.
  for (const std::string& key : defaults.Keys(GetParam().section)) {
    EXPECT_EQ(saved.ReadString(GetParam().section, key, "?"),
              defaults.ReadString(GetParam().section, key, "!"))
        << key;
  }
}

// Names each case after its name field: Jpeg, Resize or Raw.
INSTANTIATE_TEST_SUITE_P(Editors, DefaultValuesThenDiscard, testing::ValuesIn(kDiscardCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
