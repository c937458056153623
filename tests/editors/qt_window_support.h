// What the window tests share: a QApplication on Qt's offscreen platform, answering modal dialogs
// that the code under test opens, file helpers and the application tree of the build.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace pxbtest {

class QtEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Runs `action` on the next modal window whose class inherits `className` (checked every 10 ms,
// for at most 10 s), once. The modal window's own event loop gives the timer its turn.
inline void OnNextModal(const char* className, std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  auto deadline = std::make_shared<int>(1000);
  QObject::connect(timer, &QTimer::timeout, [timer, className, action, deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->inherits(className) && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    } else if (--*deadline == 0) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no " << className << " was shown";
    }
  });
  timer->start(10);
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Clicks a button the way a user does; a check box on its box, since its label may end well
// before the widget does.
inline void Click(QAbstractButton* button) {
  const QPoint where = qobject_cast<QCheckBox*>(button) != nullptr ? QPoint(6, button->height() / 2)
                                                                   : button->rect().center();
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, where);
}

// The file's bytes as text, so that failures print readably.
inline std::string FileText(const QString& path) { return ReadBytes(path).toStdString(); }

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

// The application tree of the build: programs and language files, editors in plugins/.
inline QString AppDirectory() {
  const char* fromEnvironment = std::getenv("PXB_APP_DIR");
  return QString::fromLocal8Bit(fromEnvironment != nullptr ? fromEnvironment : PXB_APP_DIR_BUILD);
}

}  // namespace pxbtest
