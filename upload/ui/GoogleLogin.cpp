#include "upload/ui/GoogleLogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>

#include "upload/ui/UploadTexts.h"

TfrmGoogleLogin::TfrmGoogleLogin(QWidget* owner, PXBTextLookup text) : QDialog(owner) {
  auto tr = [&text](int number) { return UploadText(text, number); };
  setWindowTitle(tr(kTextGoogleLoginTitle));
  setModal(true);
  if (owner != nullptr) setLayoutDirection(owner->window()->layoutDirection());
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr(kTextGoogleAccount), this), 0, 0);
  edAccount = new QLineEdit(this);
  grid->addWidget(edAccount, 0, 1);
  grid->addWidget(new QLabel(tr(kTextGooglePassword), this), 1, 0);
  edPassword = new QLineEdit(this);
  edPassword->setEchoMode(QLineEdit::Password);
  grid->addWidget(edPassword, 1, 1);
  lblCaptcha = new QLabel(tr(kTextCaptcha), this);
  edCaptcha = new QLineEdit(this);
  edCaptcha->setPlaceholderText(tr(kTextCaptchaHint));
  grid->addWidget(lblCaptcha, 2, 0);
  grid->addWidget(edCaptcha, 2, 1);
  lblCaptcha->hide();
  edCaptcha->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnLogin = new QPushButton(tr(kTextGoogleLogin), this);
  btnLogin->setDefault(true);
  btnCancel = new QPushButton(tr(kTextGoogleCancel), this);
  buttons->addWidget(btnLogin);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 3, 0, 1, 2);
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
  if (wbCaptcha == nullptr) {
    wbCaptcha = new QWebEngineView(this);
    wbCaptcha->setFixedSize(300, 150);
    static_cast<QGridLayout*>(layout())->addWidget(wbCaptcha, 0, 2, 3, 1);
  }
  resize(629, height());
  wbCaptcha->load(address);
}

bool TfrmGoogleLogin::ReadBack(GoogleLoginAnswer* answer) const {
  if (!accepted_) return false;
  *answer = answer_;
  return true;
}

void TfrmGoogleLogin::done(int result) {
  accepted_ = result == QDialog::Accepted;
  if (accepted_) {
    answer_.account = edAccount->text().toStdString();
    answer_.password = edPassword->text().toStdString();
    answer_.captchaAnswer = edCaptcha->text().toStdString();
  }
  QDialog::done(result);
}
