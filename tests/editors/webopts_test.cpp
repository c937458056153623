// webopts' windows through their widgets: what they show for a file, what Save writes, what
// Discard leaves, and that every window fits the screen in the four languages.
#include "editors/webopts/webopts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>

#include "editors/webopts/Heif_options.h"
#include "editors/webopts/Webp_options.h"
#include "tests/common/window_fit.h"
#include "tests/editors/editor_window_support.h"
#include "translation/qor_translator.h"

namespace {

using pxbtest::Click;
using pxbtest::FileText;
using pxbtest::RunWindow;
using pxbtest::WriteBytes;

// The windows' texts come from the language files of the build tree, in English.
void LoadLanguages() {
  // LoadLanguageFiles fills one result per language. They are not checked here; the fit test
  // checks Current() instead.
  int results[ns_qorlib::qor_LanguageCount];
  // AppDirectory is PXB_APP_DIR when that is set, otherwise the build's application tree.
  ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(),
                               pxbtest::AppDirectory().toUtf8().constData(), results);
  // The title and label checks below compare English texts, so English is selected after loading.
  ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish);
}

// Languages are loaded once per suite. Each test then gets its own temporary directory and options
// file.
class WebOptions : public testing::Test {
 protected:
  static void SetUpTestSuite() { LoadLanguages(); }
  QString File() const { return dir_.filePath("options.ini"); }
  QTemporaryDir dir_;
};

// The file has only a [GUI] section. Save appends [Save - WebP] at the end after a blank line and
// writes all three keys with the defaults Quality 80, Lossless 0 and Effort 4.
TEST_F(WebOptions, WebpWindowWithoutTheSectionShowsDefaultsAndSaveWritesEveryKey) {
  WriteBytes(File(), "[GUI]\r\nLanguage=0\r\n");
  int code = RunWindow<TfrmWebpOptions>(webopts::Program(), "Save - WebP", File(),
                                        [](TfrmWebpOptions* w) {
                                          EXPECT_EQ(w->windowTitle(), "Configure Save WebP Options");
                                          EXPECT_EQ(w->tbQuality->value(), 80);
                                          // The label mirrors the slider's value as text.
                                          EXPECT_EQ(w->lblQualityValue->text(), "80");
                                          EXPECT_FALSE(w->ckLossless->isChecked());
                                          EXPECT_EQ(w->seEffort->value(), 4);
                                          Click(w->btnSave);
                                        });
  EXPECT_EQ(code, pxb::editors::kSaved);
  EXPECT_EQ(FileText(File()),
            "[GUI]\r\nLanguage=0\r\n\r\n[Save - WebP]\r\nQuality=80\r\nLossless=0\r\nEffort=4\r\n");
}

TEST_F(WebOptions, WebpWindowShowsStoredValuesAndWritesTheChangedOnes) {
  // A number past the end shows as the end, as the saver takes it.
  WriteBytes(File(), "[Save - WebP]\r\nQuality=35\r\nLossless=1\r\nEffort=60\r\nNote=kept\r\n");
  // Effort=60 shows as 6, the spin box's end. Rewritten keys stay in place and Note=kept stays
  // after them.
  int code = RunWindow<TfrmWebpOptions>(webopts::Program(), "Save - WebP", File(),
                                        [](TfrmWebpOptions* w) {
                                          EXPECT_EQ(w->tbQuality->value(), 35);
                                          EXPECT_TRUE(w->ckLossless->isChecked());
                                          EXPECT_EQ(w->seEffort->value(), 6);
                                          // The label follows at once, without running the event
                                          // loop, as the check on the next line needs.
                                          w->tbQuality->setValue(90);
                                          EXPECT_EQ(w->lblQualityValue->text(), "90");
                                          // The click turns Lossless off, from the stored 1, so
                                          // Save writes Lossless=0.
                                          Click(w->ckLossless);
                                          w->seEffort->setValue(2);
                                          Click(w->btnSave);
                                        });
  EXPECT_EQ(code, pxb::editors::kSaved);
  EXPECT_EQ(FileText(File()),
            "[Save - WebP]\r\nQuality=90\r\nLossless=0\r\nEffort=2\r\nNote=kept\r\n");
}

// A change followed by Discard returns kNotSaved and leaves the stored bytes as they were.
TEST_F(WebOptions, DiscardLeavesTheFileAsItWas) {
  const QByteArray before = "[Save - AVIF]\r\nQuality=70\r\n";
  WriteBytes(File(), before);
  // The AVIF section opens TfrmHeifOptions, the window the HEIC section also uses.
  int code = RunWindow<TfrmHeifOptions>(webopts::Program(), "Save - AVIF", File(),
                                        [](TfrmHeifOptions* w) {
                                          w->tbQuality->setValue(10);
                                          Click(w->btnDiscard);
                                        });
  EXPECT_EQ(code, pxb::editors::kNotSaved);
  EXPECT_EQ(FileText(File()), before.toStdString());
}

// One window class serves both savers. The section selects the title and the second bit-depth
// item, which is 12 bits for AVIF and 10 for HEIC.
struct HeifCase {
  const char* section;
  const char* title;
  const char* deepItem;  // the second bit-depth item
  const char* deepBits;
};

const HeifCase kHeifCases[] = {
    {"Save - AVIF", "Configure Save AVIF Options", "12 bits", "12"},
    {"Save - HEIC", "Configure Save HEIC Options", "10 bits", "10"},
};

class HeifWindow : public WebOptions, public testing::WithParamInterface<HeifCase> {};

TEST_P(HeifWindow, ShowsStoredValuesAndWritesTheChosenOnes) {
  const HeifCase& c = GetParam();
  // Chroma=444 selects index 1 and Bit Depth=8 selects index 0, as checked below.
  WriteBytes(File(), QByteArray("[") + c.section +
                         "]\r\nQuality=40\r\nSpeed=3\r\nChroma=444\r\nBit Depth=8\r\n");
  int code = RunWindow<TfrmHeifOptions>(webopts::Program(), c.section, File(),
                                        [&c](TfrmHeifOptions* w) {
                                          EXPECT_EQ(w->windowTitle(), c.title);
                                          EXPECT_EQ(w->tbQuality->value(), 40);
                                          EXPECT_EQ(w->seSpeed->value(), 3);
                                          EXPECT_EQ(w->cmbChroma->currentIndex(), 1);
                                          EXPECT_EQ(w->cmbBitDepth->currentIndex(), 0);
                                          EXPECT_EQ(w->cmbBitDepth->itemText(1), c.deepItem);
                                          EXPECT_TRUE(w->cmbChroma->isEnabled());
                                          // Index 0 is written as Chroma=420. It stays written
                                          // even though Lossless then disables the list.
                                          w->cmbChroma->setCurrentIndex(0);
                                          w->cmbBitDepth->setCurrentIndex(1);
                                          // Lossless is absent from the stored file, so Save
                                          // appends it after the other keys.
                                          Click(w->ckLossless);
                                          // Lossless files are 4:4:4 whatever the list says.
                                          EXPECT_FALSE(w->cmbChroma->isEnabled());
                                          Click(w->btnSave);
                                        });
  EXPECT_EQ(code, pxb::editors::kSaved);
  EXPECT_EQ(FileText(File()), std::string("[") + c.section +
                                  "]\r\nQuality=40\r\nSpeed=3\r\nChroma=420\r\nBit Depth=" +
                                  c.deepBits + "\r\nLossless=1\r\n");
}

// Chroma=422 and Bit Depth=16 match no item, so both lists show -1. Save keeps the stored values
// and appends the missing keys with their defaults: Quality=60, Lossless=0, Speed=6.
TEST_P(HeifWindow, ValueTheSaverRefusesShowsNoChoiceAndStaysAsItWas) {
  const HeifCase& c = GetParam();
  WriteBytes(File(), QByteArray("[") + c.section + "]\r\nChroma=422\r\nBit Depth=16\r\n");
  int code = RunWindow<TfrmHeifOptions>(webopts::Program(), c.section, File(),
                                        [](TfrmHeifOptions* w) {
                                          EXPECT_EQ(w->cmbChroma->currentIndex(), -1);
                                          EXPECT_EQ(w->cmbBitDepth->currentIndex(), -1);
                                          Click(w->btnSave);
                                        });
  EXPECT_EQ(code, pxb::editors::kSaved);
  EXPECT_EQ(FileText(File()), std::string("[") + c.section +
                                  "]\r\nChroma=422\r\nBit Depth=16\r\nQuality=60\r\nLossless=0\r\n"
                                  "Speed=6\r\n");
}

TEST_P(HeifWindow, DefaultValuesButtonShowsTheSaversDefaults) {
  const HeifCase& c = GetParam();
  WriteBytes(File(), QByteArray("[") + c.section + "]\r\nQuality=5\r\nLossless=1\r\nSpeed=0\r\n");
  // Only the widgets are checked after Default Values; neither the return code nor the file is.
  RunWindow<TfrmHeifOptions>(webopts::Program(), c.section, File(), [](TfrmHeifOptions* w) {
    Click(w->btnDefaultValues);
    EXPECT_EQ(w->tbQuality->value(), 60);
    EXPECT_FALSE(w->ckLossless->isChecked());
    EXPECT_EQ(w->seSpeed->value(), 6);
    EXPECT_EQ(w->cmbChroma->currentIndex(), 0);
    EXPECT_EQ(w->cmbBitDepth->currentIndex(), 0);
  });
}

// section + 7 skips "Save - ", the first 7 characters, so the cases are named AVIF and HEIC.
INSTANTIATE_TEST_SUITE_P(Savers, HeifWindow, testing::ValuesIn(kHeifCases),
                         [](const auto& info) { return std::string(info.param.section + 7); });

// ---- layout in every language

class WebOptionsFit : public testing::TestWithParam<int> {
 protected:
  // TearDown selects English again, since the selection on Translator() stays in force for every
  // later test in the run.
  static void SetUpTestSuite() { LoadLanguages(); }
  void TearDown() override { ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish); }
};

TEST_P(WebOptionsFit, EveryWindowFits) {
  ns_qorlib::Translator().Select(GetParam());
  // A null Current() means the selected language's file was not found in the build tree.
  ASSERT_NE(ns_qorlib::Translator().Current(), nullptr) << "no language file in the build tree";
  QTemporaryDir work;
  const QString file = work.filePath("options.ini");
  // Only a WebP section exists, so the AVIF and HEIC windows open on a file without their section.
  WriteBytes(file, "[Save - WebP]\r\nQuality=85\r\n");
  for (const char* section : {"Save - WebP", "Save - AVIF", "Save - HEIC"}) {
    // The windows are created straight from the program, without RunWindow. The unique_ptr deletes
    // each one at the end of its iteration.
    std::unique_ptr<QWidget> window(
        webopts::Program().createWindow(QString::fromLatin1(section), file));
    ASSERT_NE(window, nullptr) << section;
    window->show();
    // Each window is shown first so its layout is computed; any fault LayoutFaults finds makes the
    // joined text non-empty.
    EXPECT_EQ(pxbtest::JoinFaults(pxbtest::LayoutFaults(window.get())), "") << section;
  }
}

std::string LanguageName(const testing::TestParamInfo<int>& info) {
  // The parameter indexes this array, so only the values 0 to 3 instantiated below are valid.
  const char* names[] = {"English", "Romanian", "German", "Arabic"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Languages, WebOptionsFit, testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
