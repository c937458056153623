// Shared by the screenshot programs of the preview window and the live view: the texts,
// the plugins of the application tree and saving a window as PNG.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <string>

#include "pluginhost/pluginregistry.h"
#include "tests/common/screenshot_language.h"
#include "translation/qor_translator.h"

namespace pxbshot {

// The texts of the screenshot language.
inline void LoadLanguage() {
  SelectScreenshotLanguage(ns_qorlib::Translator(), PXB_SCREENSHOT_APP_DIR);
}

inline void ScanPlugins(PXBPluginRegistry& registry) {
  registry.Scan(PXB_SCREENSHOT_APP_DIR "/plugins", nullptr, "");
}

// The sample picture of the application tree.
inline std::string SamplePicture() { return PXB_SCREENSHOT_APP_DIR "/settings/butterfly.jpg"; }

inline bool Save(QWidget& window, const std::string& folder, const char* name, int settleMs) {
  QTest::qWait(settleMs);
  std::string path = folder + "/" + name;
  if (!window.grab().save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace pxbshot
