// The option editors' windows fit a 1024 x 768 screen in each of the four languages, with nothing
// cut off.
#include "tests/common/window_fit.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "editors/jpgopts/jpgopts.h"
#include "editors/rawopts/Raw_options.h"
#include "editors/sizeopts/Resize_options.h"
#include "tests/editors/qt_window_support.h"
#include "translation/qor_translator.h"

namespace {

using pxbtest::JoinFaults;
using pxbtest::LayoutFaults;

// Loads the language files once per suite, and each test selects one language. TearDown restores
// English so later suites see English texts.
class EditorFitTest : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    int results[ns_qorlib::qor_LanguageCount];
    ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(),
                                 pxbtest::AppDirectory().toUtf8().constData(), results);
  }
  void TearDown() override { ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish); }
};

TEST_P(EditorFitTest, EveryEditorWindowFits) {
  ns_qorlib::Translator().Select(GetParam());
  ASSERT_NE(ns_qorlib::Translator().Current(), nullptr) << "no language file in the build tree";
  QTemporaryDir work;
  const QString file = work.filePath("options.ini");
  // Written with QFile and closed before any window opens, so the options are on disk when the
  // windows read them.
  QFile options(file);
  ASSERT_TRUE(options.open(QIODevice::WriteOnly));
  options.write("[Save - JPEG]\r\nQuality=85\r\nProgressive=1\r\n");
  options.close();

  // Pairs an editor program with the section that selects one of its windows.
  struct Window {
    const pxb::editors::EditorProgram& (*program)();
    const char* section;
  };
  // jpgopts has two windows, for loading and for saving, and all four windows share one options
  // file.
  const Window windows[] = {{&jpgopts::Program, "Load - JPEG"},
                            {&jpgopts::Program, "Save - JPEG"},
                            {&sizeopts::Program, "Process - Resize"},
                            {&rawopts::Program, "Load - Raw"}};
  for (const Window& w : windows) {
    std::unique_ptr<QWidget> window(w.program().createWindow(QString::fromLatin1(w.section), file));
    ASSERT_NE(window, nullptr) << w.section;
    window->show();
    // Each window is shown so its layout is computed. The joined fault text must be empty, and the
    // section names the failing window.
    EXPECT_EQ(JoinFaults(LayoutFaults(window.get())), "") << w.section;
  }
}

std::string LanguageName(const testing::TestParamInfo<int>& info) {
  const char* names[] = {"English", "Romanian", "German", "Arabic"};
  return names[info.param];
}

// The parameter is passed to Select as the language number; LanguageName only labels the cases.
INSTANTIATE_TEST_SUITE_P(Languages, EditorFitTest, testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
