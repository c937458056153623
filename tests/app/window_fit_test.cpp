// Every window of the main program fits a 1024 x 768 screen in each of the four languages, and no
// caption, choice or tab is cut off.
#include "tests/common/window_fit.h"

#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <string>

#include "app/About.h"
#include "app/Directoryscanprogress.h"
#include "app/Selectdirectory.h"
#include "app/Startuplogo.h"
#include "app/preview/Preview.h"
#include "app/runcontrol.h"
#include "app/sourcelist.h"
#include "app_test_support.h"

namespace pxb::apptest {
namespace {

using pxbtest::JoinFaults;
using pxbtest::LayoutFaults;

class WindowFitTest : public AppTest, public testing::WithParamInterface<int> {
 protected:
  // A new user's window in the language, with a few sources and two formats.
  TfrmMain* StartInLanguage() {
    // A remembered folder far longer than the screen is wide.
    WriteQuietSettings("[Layout]\r\nLanguage=" + std::to_string(GetParam()) +
                       "\r\n[Directory History]\r\nItem 0=/home/ann/" + std::string(300, 'p') +
                       "\r\n");
    std::string sources;
    for (const char* name : {"harbour.bmp", "meadow.bmp"}) {
      WriteBitmap(Home() + "pictures/" + name, 8, 8);
      sources += Home() + "pictures/" + name + "\r\n";
    }
    WriteFile(Home() + "sources.pbl", sources);
    return Start({"files=" + Home() + "sources.pbl"});
  }
};

TEST_P(WindowFitTest, MainWindowPagesFit) {
  TfrmMain* window = StartInLanguage();
  for (int page = 0; page < window->pgMain->count(); ++page) {
    window->pgMain->setTabVisible(page, true);
    window->pgMain->setCurrentIndex(page);
    EXPECT_EQ(JoinFaults(LayoutFaults(window)), "") << "page " << page;
  }
}

TEST_P(WindowFitTest, DialogsOfTheMainWindowFit) {
  TfrmMain* window = StartInLanguage();

  TfrmAbout about(window);
  about.show();
  EXPECT_EQ(JoinFaults(LayoutFaults(&about)), "");

  TfrmLogo logo(window);
  logo.show();
  logo.SetTitle(Text(198) + "2.5.3.5");
  for (int n : {199, 200}) logo.AddLine(Text(n));
  EXPECT_EQ(JoinFaults(LayoutFaults(&logo)), "");

  // The filter box holds the whole list of readable extensions.
  QString extensions;
  for (int i = 0; i < 40; ++i) extensions += QStringLiteral("*.ext%1;").arg(i);
  TfrmSelectDir select(window, SettingsFile(), extensions);
  select.show();
  EXPECT_EQ(JoinFaults(LayoutFaults(&select)), "");

  TfrmDirScan scan(window);
  scan.show();
  EXPECT_EQ(JoinFaults(LayoutFaults(&scan)), "");

  window->SourceList()->tbPreview->click();
  EXPECT_EQ(JoinFaults(LayoutFaults(window->Preview())), "");
}

std::string LanguageName(const testing::TestParamInfo<int>& info) {
  const char* names[] = {"English", "Romanian", "German", "Arabic"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowFitTest, testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
}  // namespace pxb::apptest
