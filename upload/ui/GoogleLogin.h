// The Google login dialog: account name and password, and a captcha when the service asks for
// one. The upload worker reads its answer after it has closed, from values taken at closing, so
// no control is touched off the user-interface thread.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "upload/UploadThread.h"
#include "upload/ui/UploadTexts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;

class TfrmGoogleLogin : public QDialog {
  Q_OBJECT

 public:
  TfrmGoogleLogin(QWidget* owner, PXBTextLookup text);

  void SetAccount(const QString& account, const QString& password);
  // Shows the captcha label and field with `answer`, widens the dialog and loads the captcha.
  void ShowCaptcha(const QString& answer, const QUrl& address);
  // After the dialog has closed: with Login, the three fields; false and nothing copied else.
  bool ReadBack(GoogleLoginAnswer* answer) const;

  void done(int result) override;

  QLineEdit* edAccount;
  QLineEdit* edPassword;
  QLabel* lblCaptcha;
  QLineEdit* edCaptcha;
  // Made on the first captcha only: a browser is not started for an ordinary login.
  QWebEngineView* wbCaptcha = nullptr;
  QPushButton* btnLogin;
  QPushButton* btnCancel;

 private:
  bool accepted_ = false;
  GoogleLoginAnswer answer_;
};
