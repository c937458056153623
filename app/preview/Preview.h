// The preview window: a small stay-on-top window showing the source file that has the focus in
// the source list, loaded by the plugin loader for its extension and subsampled to fit.
//
// Integration: app/CMakeLists.txt needs `add_subdirectory(preview)`; link the main program with
// the target `pxbpreviewui`. The main window creates one TfrmPreview at start, hands it the
// plugin registry at the end of the start sequence (SetPluginRegistry), drives it from the source
// list through a PXBPreviewUpdater (previewupdater.h), and keeps the `Preview` geometry of
// pixbrook.ini with ReadPreviewGeometry / ApplyGeometry and Geometry / WritePreviewGeometry.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>
#include <string>

class PXBImageView;
class PXBPluginRegistry;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace pxb {
class IniDocument;
}

// Position and size of the preview window as pixbrook.ini keeps them (section "Preview").
struct PXBPreviewGeometry {
  int top = 0;
  int left = 0;
  int width = 254;
  int height = 253;
  // Whether the settings held a position; without one the window opens beside the main window.
  bool positioned = false;
};

// Missing keys give the defaults above.
PXBPreviewGeometry ReadPreviewGeometry(const pxb::IniDocument& settings);
void WritePreviewGeometry(pxb::IniDocument* settings, const PXBPreviewGeometry& geometry);

class TfrmPreview : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmPreview(QWidget* parent = nullptr);
  ~TfrmPreview() override;

  // The loaders come from registry (read-only and shared with the workers); the load options of
  // settings/loadoptions.ini are handed to them. Before this call every load reports that no
  // plugin can open the file.
  void SetPluginRegistry(const PXBPluginRegistry* registry, std::string loadOptionsPath);

  // Captions and hints of the three buttons in the current language.
  void TranslateButtons();
  // What the main window's preview button does when pressed: translate, show, remember that the
  // window was shown in this run (so its geometry is saved at exit).
  void ShowPreview();
  bool WasShown() const { return wasShown_; }

  void SetStatusText(const QString& text);
  // No picture and the "no preview" text.
  void ClearPreview();
  // Loads the file at path and shows it subsampled to the window. A camera raw file is shown from
  // its embedded thumbnail. On failure the previous picture stays and the status tells why.
  bool LoadPreview(const QString& path);

  // Applies stored geometry; a window that would reach past the bottom (right) edge of a screen of
  // screenSize opens at the top (left).
  void ApplyGeometry(const PXBPreviewGeometry& geometry, QSize screenSize);
  PXBPreviewGeometry Geometry() const;
  // Until the window has a position of its own (from the settings or from being shown), it opens
  // beside owner: to its right, else to its left, else over its right edge below the menu bar;
  // always inside screen.
  bool HasPosition() const { return positioned_ || wasShown_; }
  void PlaceBeside(const QRect& owner, const QRect& screen);

  PXBImageView* imgPreview = nullptr;
  QToolBar* tbPreviewBar = nullptr;
  QToolButton* tbOnTop = nullptr;
  QToolButton* tbKeepRatio = nullptr;
  QToolButton* tbClose = nullptr;
  QStatusBar* sbPreview = nullptr;

 signals:
  // The window was hidden by its close button, the window manager or the program; the main
  // window releases its preview button.
  void PreviewHidden();
  // After every load, with its outcome.
  void PreviewLoaded(const QString& path, bool succeeded);

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void OnTopToggled(bool down);
  void KeepRatioToggled(bool down);
  bool LoadPreviewFile(const std::string& path, bool allowThumbnail);

  const PXBPluginRegistry* registry_ = nullptr;
  std::string loadOptionsPath_;
  bool wasShown_ = false;
  bool positioned_ = false;
  bool changingStyle_ = false;
};
