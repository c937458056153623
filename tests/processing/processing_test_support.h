// Shared by the processing editor's tests: the plugins of the application tree, sample pictures
// written as PNG, and reading back what a format holds.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <string>

#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "pluginhost/pluginregistry.h"

namespace pxbtest {

inline std::string AppDirectory() {
  const char* directory = std::getenv("PXB_APP_DIR");
  return directory != nullptr ? directory : PXB_APP_DIR_BUILD;
}

// Scanned once: every test reads it only.
inline const PXBPluginRegistry& Plugins() {
  static PXBPluginRegistry* registry = [] {
    auto* r = new PXBPluginRegistry;
    r->Scan((AppDirectory() + "/plugins").c_str(), nullptr, "");
    return r;
  }();
  return *registry;
}

// A PNG of width x height whose pixels the function colours.
inline std::string WritePicture(const QTemporaryDir& dir, const char* name, int width, int height,
                                const std::function<QColor(int x, int y)>& color) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixelColor(x, y, color(x, y));
  }
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path.toStdString();
}

// The option section of the format's operation with that index, or an empty document.
inline pxb::IniDocument OperationOptions(const std::string& definition, int32_t index) {
  PXBOutputFormat format;
  format.Load(definition.c_str());
  const PXBOperation* operation = format.FindOperation(index);
  return operation == nullptr ? pxb::IniDocument()
                              : pxb::IniDocument::Parse(operation->OptionTextBlock());
}

// 8-bit red, green and blue of a picture pixel.
inline QColor Color8(uint64_t pixel) {
  return QColor(ns_qorlib::qor_PixelRed(pixel) >> 8, ns_qorlib::qor_PixelGreen(pixel) >> 8,
                ns_qorlib::qor_PixelBlue(pixel) >> 8);
}

}  // namespace pxbtest
