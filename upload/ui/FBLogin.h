// The Facebook login dialog: the service's own login page in an embedded browser. Every
// completed navigation is classified; the success page's address carries the session.
#pragma once

#include <QDialog>
#include <QString>

#include "upload/FacebookProtocol.h"
#include "upload/UploadSettings.h"
#include "upload/UploadThread.h"
#include "upload/ui/UploadTexts.h"

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
class QUrl;

class TfrmFBLogin : public QDialog {
  Q_OBJECT

 public:
  // `storagePath` is the browser's own folder (cookies, cache) under Pixbrook's data folder.
  TfrmFBLogin(QWidget* owner, const UploadSettings& settings, const QString& storagePath,
              PXBTextLookup text);
  ~TfrmFBLogin() override;

  // Loads the login page; showing the dialog does it too.
  void LoadLoginPage();
  // What the dialog does with a completed navigation to `address` (as the browser encodes it).
  void NavigationCompleted(const QUrl& address);

  bool Success() const { return success_; }
  // Key and secret of a successful login ("" otherwise).
  FacebookSession Session() const { return session_; }

  QWebEngineView* wbLogin;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const std::string webHost_;
  const std::string apiKey_;
  QWebEngineProfile* profile_;
  bool loaded_ = false;
  bool success_ = false;
  FacebookSession session_;
};
