// The upload window and its login dialogs fit a 1024 x 768 screen in each of the four languages,
// with nothing cut off, every text translated, and Arabic laid out right to left. They take the
// language's direction from their owner, the main window.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <cstdlib>
#include <string>

#include "tests/common/window_fit.h"
#include "translation/qor_translator.h"
#include "translation/ui/uitranslator.h"
#include "upload/ui/FBLogin.h"
#include "upload/ui/GoogleLogin.h"
#include "upload/ui/Upload.h"
#include "upload_window_support.h"

namespace {

using pxbtest::JoinFaults;
using pxbtest::LayoutFaults;

std::string TextOf(int number) { return ns_qorlib::Translator().Text(number).CStr(); }

class UploadWindowFit : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    const char* appDirectory = std::getenv("PXB_APP_DIR");
    int results[ns_qorlib::qor_LanguageCount];
    ns_qorlib::LoadLanguageFiles(ns_qorlib::Translator(),
                                 appDirectory != nullptr ? appDirectory : PXB_APP_DIR_BUILD,
                                 results);
  }
  void SetUp() override {
    ns_qorlib::Translator().Select(GetParam());
    ASSERT_NE(ns_qorlib::Translator().Current(), nullptr) << "no language file in the build tree";
    pxb::ui::ApplyLanguageDirection(&owner_);
  }
  void TearDown() override { ns_qorlib::Translator().Select(ns_qorlib::qor_LanguageEnglish); }

  // Fits, reads in the language's direction, and shows no empty caption or button.
  void ExpectFits(QWidget* window, const std::string& what) {
    EXPECT_EQ(JoinFaults(LayoutFaults(window)), "") << what;
    EXPECT_EQ(window->layoutDirection(), GetParam() == 3 ? Qt::RightToLeft : Qt::LeftToRight)
        << what;
    EXPECT_FALSE(window->windowTitle().isEmpty()) << what;
    // A hint inside an empty field is the field's only explanation: it shows whole.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
      if (!field->isVisible() || field->placeholderText().isEmpty()) continue;
      const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText()) + 8;
      EXPECT_GE(field->width(), needed) << what << ": " << field->placeholderText().toStdString();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (button->isVisible()) {
        EXPECT_FALSE(button->text().isEmpty()) << what;
      }
    }
  }

  QWidget owner_;
};

TEST_P(UploadWindowFit, UploadWindowsFitRunningAndWithFailures) {
  for (int service : {TfrmUpload::kServicePicasa, TfrmUpload::kServiceFacebook}) {
    TfrmUpload window(&owner_, service, UploadSettings(), &TextOf);
    window.show();
    ExpectFits(&window, "service " + std::to_string(service));
    // The texts of a finished window that shows what failed, with one long line.
    window.lblProgress->setText(QString::fromStdString(TextOf(kTextNotAllUploaded)));
    window.btnCancel->setText(QString::fromStdString(TextOf(kTextUploadClose)));
    UploadFailure failure{"/home/ann/out/harbour.jpg", UploadProblem::kServiceError, 102,
                          "Session key invalid"};
    window.memoFailures->appendPlainText(window.FailureLine(failure));
    window.memoFailures->show();
    ExpectFits(&window, "finished, service " + std::to_string(service));
  }
}

TEST_P(UploadWindowFit, GoogleLoginFitsWithAndWithoutItsCaptcha) {
  TfrmGoogleLogin dialog(&owner_, &TextOf);
  dialog.SetAccount("ann@example.com", "");
  dialog.show();
  ExpectFits(&dialog, "login");
  SKIP_BROWSER_UNDER_SANITIZER();
  dialog.ShowCaptcha("", QUrl("about:blank"));
  ExpectFits(&dialog, "captcha");
  EXPECT_FALSE(dialog.edCaptcha->placeholderText().isEmpty());
}

TEST_P(UploadWindowFit, FacebookLoginFits) {
  SKIP_BROWSER_UNDER_SANITIZER();
  UploadSettings settings;
  // Nothing listens there: the browser shows its error page, and no request leaves the machine.
  settings.facebookWebHost = "127.0.0.1:9";
  TfrmFBLogin dialog(&owner_, settings, {}, &TextOf);
  dialog.show();
  ExpectFits(&dialog, "facebook");
  dialog.reject();
}

std::string LanguageName(const testing::TestParamInfo<int>& info) {
  const char* names[] = {"English", "Romanian", "German", "Arabic"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Languages, UploadWindowFit, testing::Values(0, 1, 2, 3), LanguageName);

}  // namespace
