// sizeopts' long side and shrink-only through its widgets: what the window shows for the prepare
// section of the file, and what Save, Default Values and Discard leave in it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "editors/sizeopts/Resize_options.h"
#include "tests/editors/editor_window_support.h"

namespace {

using pxbtest::Click;
using pxbtest::FileText;
using pxbtest::RunWindow;
using pxbtest::WriteBytes;

struct PrepareCase {
  const char* name;
  const char* stored;
  int shownLongSide;
  bool shownShrinkOnly;
  int longSide;  // set before Save
  bool shrinkOnly;
  const char* saved;  // the prepare section as saved
  // The file as the wizard writes it: the prepare section, if any, before the algorithms; a new
  // prepare section goes to the end, after a blank line.
  bool prepareFirst;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

constexpr char kAlgorithms[] =
    "[Process - Resize]\r\nShrink Algorithm=2\r\nEnlarge Algorithm=1\r\n";

const PrepareCase kPrepareCases[] = {
    // New keys join the prepare section the wizard wrote, after its keys.
    {"SetOnAFormatWithoutThem", "[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\n", 0,
     false, 1024, true,
     "[Prepare - Process - Resize]\r\nWidth=800\r\nHeight=0\r\nLong Side=1024\r\nShrink Only=1\r\n",
     true},
    // Switched off, they are written as off; never there and still off, they stay away.
    {"SwitchedOff", "[Prepare - Process - Resize]\r\nLong Side=640\r\nShrink Only=1\r\n", 640, true,
     0, false, "[Prepare - Process - Resize]\r\nLong Side=0\r\nShrink Only=0\r\n", true},
    {"LeftOffStaysAway", "[Prepare - Process - Resize]\r\nWidth=50\r\n", 0, false, 0, false,
     "[Prepare - Process - Resize]\r\nWidth=50\r\n", true},
    {"OnlyShrinkOnly", "", 0, false, 0, true, "[Prepare - Process - Resize]\r\nShrink Only=1\r\n",
     false},
    // A stored side beyond the list's range shows its nearest end.
    {"NegativeShowsZero", "[Prepare - Process - Resize]\r\nLong Side=-7\r\n", 0, false, 300, false,
     "[Prepare - Process - Resize]\r\nLong Side=300\r\n", true},
};

class SizeoptsPrepare : public testing::TestWithParam<PrepareCase> {
 protected:
  QString File() const { return dir_.filePath("options.ini"); }
  QTemporaryDir dir_;
};

TEST_P(SizeoptsPrepare, ShowsAndSavesTheKeys) {
  const PrepareCase& c = GetParam();
  WriteBytes(File(), (std::string(c.stored) + kAlgorithms).c_str());
  int code = RunWindow<TfrmResizeOptions>(
      sizeopts::Program(), "Process - Resize", File(), [&c](TfrmResizeOptions* w) {
        EXPECT_EQ(w->udLongSide->value(), c.shownLongSide);
        EXPECT_EQ(w->ckShrinkOnly->isChecked(), c.shownShrinkOnly);
        w->udLongSide->setValue(c.longSide);
        w->ckShrinkOnly->setChecked(c.shrinkOnly);
        Click(w->btnSave);
      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(File()), c.prepareFirst ? std::string(c.saved) + kAlgorithms
                                             : std::string(kAlgorithms) + "\r\n" + c.saved);
}

INSTANTIATE_TEST_SUITE_P(Keys, SizeoptsPrepare, testing::ValuesIn(kPrepareCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SizeoptsPrepareDefaults, DefaultValuesSwitchBothOffAndDiscardWritesNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath("options.ini");
  const char* stored = "[Prepare - Process - Resize]\r\nLong Side=640\r\nShrink Only=1\r\n";
  WriteBytes(file, stored);
  int code = RunWindow<TfrmResizeOptions>(sizeopts::Program(), "Process - Resize", file,
                                          [](TfrmResizeOptions* w) {
                                            Click(w->btnDefaultValues);
                                            EXPECT_EQ(w->udLongSide->value(), 0);
                                            EXPECT_FALSE(w->ckShrinkOnly->isChecked());
                                            Click(w->btnDiscard);
                                          });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(FileText(file), stored);
}


// Shrink On Load: on unless the file says otherwise; written once switched off, and then kept.
TEST(SizeoptsShrinkOnLoad, OnByDefaultWrittenWhenSwitchedOff) {
  QTemporaryDir dir;
  const QString file = dir.filePath("options.ini");
  WriteBytes(file, kAlgorithms);
  int code = RunWindow<TfrmResizeOptions>(sizeopts::Program(), "Process - Resize", file,
                                          [](TfrmResizeOptions* w) {
                                            EXPECT_TRUE(w->ckShrinkOnLoad->isChecked());
                                            Click(w->btnSave);
                                          });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(file), kAlgorithms);
  code = RunWindow<TfrmResizeOptions>(sizeopts::Program(), "Process - Resize", file,
                                      [](TfrmResizeOptions* w) {
                                        w->ckShrinkOnLoad->setChecked(false);
                                        Click(w->btnSave);
                                      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(file), std::string(kAlgorithms) + "Shrink On Load=0\r\n");
  code = RunWindow<TfrmResizeOptions>(sizeopts::Program(), "Process - Resize", file,
                                      [](TfrmResizeOptions* w) {
                                        EXPECT_FALSE(w->ckShrinkOnLoad->isChecked());
                                        Click(w->btnDefaultValues);
                                        EXPECT_TRUE(w->ckShrinkOnLoad->isChecked());
                                        Click(w->btnSave);
                                      });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FileText(file), std::string(kAlgorithms) + "Shrink On Load=1\r\n");
}

}  // namespace
