/*
 * Shows the service's login page in an embedded browser that uses its own named profile. The page
 * loads the first time the dialog is shown. After each completed load, NavigationCompleted
 * classifies the address: a failure page rejects the dialog, and a success page whose address
 * holds a readable session stores it and accepts. Any other page leaves the dialog open.
 */
#include "upload/ui/FBLogin.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

TfrmFBLogin::TfrmFBLogin(QWidget* owner, const UploadSettings& settings,
                         const QString& storagePath, PXBTextLookup text)
    : QDialog(owner), webHost_(settings.facebookWebHost), apiKey_(settings.facebookApiKey) {
  setWindowTitle(UploadText(text, kTextFacebookLoginTitle));
  setModal(true);
  if (owner != nullptr) setLayoutDirection(owner->window()->layoutDirection());
  resize(640, 560);
  // A named profile keeps its cookies in our own folder, never in a shared browser profile.
  profile_ = new QWebEngineProfile(QStringLiteral("PixbrookFacebookLogin"), this);
  if (!storagePath.isEmpty()) {
    profile_->setPersistentStoragePath(storagePath);
    profile_->setCachePath(storagePath + QStringLiteral("/cache"));
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  wbLogin = new QWebEngineView(this);
  // The page is owned by the view, so deleting wbLogin also deletes the page.
  wbLogin->setPage(new QWebEnginePage(profile_, wbLogin));
  layout->addWidget(wbLogin, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 8, 8, 8);
  buttons->addStretch();
  btnCancel = new QPushButton(UploadText(text, kTextFacebookCancel), this);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The load result is ignored; the dialog decides only from the address the view ends on.
  connect(wbLogin, &QWebEngineView::loadFinished, this,
          [this](bool) { NavigationCompleted(wbLogin->url()); });
}

// The page must go before its profile, or the profile's storage is left open.
TfrmFBLogin::~TfrmFBLogin() { delete wbLogin; }

void TfrmFBLogin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // `loaded_` keeps a second showing of the dialog from loading the page again.
  if (!loaded_) LoadLoginPage();
}

void TfrmFBLogin::LoadLoginPage() {
  loaded_ = true;
  wbLogin->load(QUrl(QString::fromStdString(FacebookLoginAddress(webHost_, apiKey_))));
}

void TfrmFBLogin::NavigationCompleted(const QUrl& address) {
  // Once a session has been taken, later navigations and navigations of a hidden dialog change
  // nothing.
  if (!isVisible() || success_) return;
  std::string encoded = address.toEncoded().toStdString();
  switch (ClassifyFacebookPage(webHost_, encoded)) {
    case FacebookPage::kFailure:
      reject();
      return;
    case FacebookPage::kSuccess: {
      // The session is read from the percent-decoded address, while the page is classified by the
      // encoded one.
      std::optional<FacebookLoginSession> read = ReadFacebookSession(PercentDecode(encoded));
      // Entries out of their order leave the dialog open; the user can only cancel.
      if (!read) return;
      session_ = {read->sessionKey, read->secret};
      success_ = true;
      accept();
      return;
    }
    case FacebookPage::kLoginPage:
    case FacebookPage::kOther:
      return;
  }
}
