/*
 * Google login dialog with account and password fields and a captcha row that stays hidden until
 * ShowCaptcha. ShowCaptcha adds a browser view for the captcha image once and makes the dialog
 * wider. Both buttons close the dialog through done, which saves the three field texts when it is
 * accepted. ReadBack then gives those saved values, but only after an accept.
 */
#include "upload/ui/GoogleLogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>
#include <algorithm>

#include "upload/ui/UploadTexts.h"

namespace {

constexpr int kFieldWidth = 220;

}  // namespace

TfrmGoogleLogin::TfrmGoogleLogin(QWidget* owner, PXBTextLookup text) : QDialog(owner) {
  // Looks up a text by its number through the given lookup.
  auto tr = [&text](int number) { return UploadText(text, number); };
  setWindowTitle(tr(kTextGoogleLoginTitle));
  setModal(true);
  if (owner != nullptr) setLayoutDirection(owner->window()->layoutDirection());
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr(kTextGoogleAccount), this), 0, 0);
  edAccount = new QLineEdit(this);
  edAccount->setMinimumWidth(kFieldWidth);
  grid->addWidget(edAccount, 0, 1);
  grid->addWidget(new QLabel(tr(kTextGooglePassword), this), 1, 0);
  edPassword = new QLineEdit(this);
  edPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(edPassword, 1, 1);
  lblCaptcha = new QLabel(tr(kTextCaptcha), this);
  edCaptcha = new QLineEdit(this);
  edCaptcha->setPlaceholderText(tr(kTextCaptchaHint));
  // The hint is the field's only explanation, so the field shows all of it.
  edCaptcha->setMinimumWidth(std::max(
      kFieldWidth, edCaptcha->fontMetrics().horizontalAdvance(edCaptcha->placeholderText()) + 16));
  grid->addWidget(lblCaptcha, 2, 0);
  grid->addWidget(edCaptcha, 2, 1);
  // The captcha row takes space only after ShowCaptcha.
  lblCaptcha->hide();
  edCaptcha->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnLogin = new QPushButton(tr(kTextGoogleLogin), this);
  btnLogin->setDefault(true);
  btnCancel = new QPushButton(tr(kTextGoogleCancel), this);
  buttons->addWidget(btnLogin);
  buttons->addWidget(btnCancel);
  // The fields stay together at the top when the captcha makes the dialog taller.
  grid->setRowStretch(3, 1);
  grid->addLayout(buttons, 4, 0, 1, 2);
  connect(btnLogin, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGoogleLogin::SetAccount(const QString& account, const QString& password) {
  edAccount->setText(account);
  edPassword->setText(password);
}

void TfrmGoogleLogin::ShowCaptcha(const QString& answer, const QUrl& address) {
  edCaptcha->setText(answer);
  lblCaptcha->show();
  edCaptcha->show();
  // The view is made once and placed in column 2 across rows 0 to 3; a later captcha only loads a
  // new address.
  if (wbCaptcha == nullptr) {
    wbCaptcha = new QWebEngineView(this);
    wbCaptcha->setFixedSize(300, 150);
    static_cast<QGridLayout*>(layout())->addWidget(wbCaptcha, 0, 2, 4, 1);
  }
  // 629 pixels, or more where a language's labels need it.
  resize(std::max(629, minimumSizeHint().width()), height());
  wbCaptcha->load(address);
}

bool TfrmGoogleLogin::ReadBack(GoogleLoginAnswer* answer) const {
  // After a reject, `answer_` may still hold an earlier accept's values; `accepted_` keeps them
  // from being returned.
  if (!accepted_) return false;
  *answer = answer_;
  return true;
}

void TfrmGoogleLogin::done(int result) {
  // Both buttons and closing the window pass through here, so `accepted_` always reflects the last
  // close.
  accepted_ = result == QDialog::Accepted;
  if (accepted_) {
    // The texts are copied before QDialog::done, so ReadBack works after the dialog has closed.
    answer_.account = edAccount->text().toStdString();
    answer_.password = edPassword->text().toStdString();
    answer_.captchaAnswer = edCaptcha->text().toStdString();
  }
  QDialog::done(result);
}
