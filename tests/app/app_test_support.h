// Shared pieces of the window tests: a fresh writable home per test, small picture files, and
// helpers that wait for the window or answer its dialogs as a user would.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "translation/ui/uitranslator.h"

namespace pxb::apptest {

namespace fs = std::filesystem;

// The application tree with the language files, the plugins and the program.
inline std::string AppDirectory() {
  const char* fromEnvironment = std::getenv("PXB_APP_DIR");
  std::string directory = fromEnvironment != nullptr ? fromEnvironment : PXB_APP_DIR_BUILD;
  if (directory.back() != '/') directory += '/';
  return directory;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A 24-bit bitmap of one colour.
inline void WriteBitmap(const std::string& path, int width, int height, uint8_t red = 200) {
  int stride = (width * 3 + 3) & ~3;
  uint32_t imageBytes = static_cast<uint32_t>(stride * height);
  std::string bytes(54 + imageBytes, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + imageBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, imageBytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
      bytes[at] = 40;
      bytes[at + 1] = static_cast<char>(x * 255 / (width > 1 ? width - 1 : 1));
      bytes[at + 2] = static_cast<char>(red);
    }
  }
  WriteFile(path, bytes);
}

// Runs the event loop until `done` holds; false when it did not within the limit. The limit only
// guards against a hang, it measures nothing.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Does `action` with the next modal window once it is up (message boxes, file dialogs, ...).
inline void WhenModalAppears(std::function<void(QWidget*)> action) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, action = std::move(action)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    action(modal);
  });
  poll->start();
}

// Types `path` into the next file dialog's name field and accepts it, as a user would.
inline void ChooseInNextFileDialog(const std::string& path,
                                   std::function<void(QFileDialog*)> check = nullptr) {
  WhenModalAppears([path, check](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    if (check) check(dialog);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
  });
}

// Clicks the button of a message box whose text is `caption` ("&Yes", "&No", ...).
inline void ClickButton(QWidget* window, const QString& caption) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->text().remove('&') == QString(caption).remove('&')) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << caption.toStdString();
}

// A parameter text as a test name: letters and digits kept, anything else "_".
inline std::string TestName(std::string text) {
  for (char& ch : text) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return text;
}

inline QString Text(int number) { return pxb::ui::Text(number); }

// What the status bar's main line says ("Ready", the file count, ...).
inline QString StatusText(const QWidget* window) {
  auto* line = window->findChild<QLabel*>(QStringLiteral("lblStatusText"));
  return line != nullptr ? line->text() : QStringLiteral("<no status line>");
}

// A writable home of its own for every test, so settings, lists and the machine store start empty
// and the real home is never touched. The power layer runs a recorder instead of the machine's.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pxb-app-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    home_ = std::string(name.data()) + "/";
    setenv("PIXBROOK_HOME", (home_ + "home").c_str(), 1);
    setenv("PIXBROOK_STORE", (home_ + "store/machine-store.ini").c_str(), 1);
    // The maintenance runs write the Dolphin service menu below it.
    setenv("XDG_DATA_HOME", (home_ + "data").c_str(), 1);
    SetPowerAnswer(0);
  }

  void TearDown() override {
    window_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::string Home() const { return home_; }
  std::string Settings() const { return home_ + "home/settings/"; }
  std::string Formats() const { return home_ + "home/formats/"; }
  std::string SettingsFile() const { return Settings() + "pixbrook.ini"; }
  std::string PowerRecord() const { return home_ + "power.txt"; }

  // The stand-in for shutting down or hibernating: records its argument, answers with `code`.
  void SetPowerAnswer(int code) {
    std::string script = home_ + "power.sh";
    WriteFile(script, "#!/bin/sh\necho \"$1\" >> '" + PowerRecord() + "'\nexit " +
                          std::to_string(code) + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PIXBROOK_POWER_COMMAND", script.c_str(), 1);
  }

  // Settings that keep the monthly update check from reaching out during a test.
  void WriteQuietSettings(const std::string& extra = "") {
    WriteFile(SettingsFile(), "[Options]\r\nCheck For Updates=0\r\n" + extra);
  }

  // Opens the main window as the program does and waits for its start sequence.
  TfrmMain* Start(const std::vector<std::string>& arguments = {}) {
    window_ = std::make_unique<TfrmMain>(AppDirectory(), arguments);
    window_->show();
    EXPECT_TRUE(WaitUntil([&] { return window_->StartSequenceDone(); }));
    return window_.get();
  }

  // Closes the window as the System menu's Exit does.
  void Exit() {
    window_->close();
    window_.reset();
  }

  template <typename T>
  T* Find(const char* name) const {
    T* child = window_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  std::string home_;
  std::unique_ptr<TfrmMain> window_;
};

}  // namespace pxb::apptest
