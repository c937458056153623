// The Nautilus side: a menu provider that turns the selection into the plain C++ menu of
// menumodel.h and runs the chosen entry through runcommand.h. Nautilus loads this library from
// its extension folder and calls the three nautilus_module_* functions below, nothing else.
#include <gio/gio.h>
#include <glib-object.h>
#include <gtk/gtk.h>

// The header declares the module entry points outside its extern "C" block; GLib's headers are
// already in, so only Nautilus's own declarations fall under this one.
extern "C" {
#include <nautilus-extension.h>
}

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contextmenu/menumodel.h"
#include "contextmenu/runcommand.h"
#include "platform/machinestore.h"

#define PXB_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using pxb::MachineStore;
using pxb::contextmenu::MenuEntry;
using pxb::contextmenu::SelectedFile;

// Errors are logged under this domain too, so they reach the journal (and tests) when no window
// can show them.
constexpr char kLogDomain[] = "Pixbrook";

GType g_providerType = 0;

// What one menu item runs; owned by the item's "activate" handler. The items of one menu share
// the selection, which can be thousands of paths.
struct Activation {
  MenuEntry entry;
  std::shared_ptr<const std::vector<std::string>> selection;
};

// The file manager's window the user just right-clicked in, so the message opens over it.
GtkWindow* ActiveWindow() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    g_autoptr(GtkWindow) window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // Still held by GTK's list of toplevels after our reference goes.
    if (gtk_window_is_active(window)) return window;
  }
  return nullptr;
}

void ShowError(const std::string& text) {
  g_log(kLogDomain, G_LOG_LEVEL_WARNING, "%s", text.c_str());
  if (!gtk_is_initialized()) return;
  // A toplevel belongs to GTK's window list until the response destroys it.
  GtkWidget* dialog = gtk_message_dialog_new(
      ActiveWindow(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_window_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

void OnActivate(NautilusMenuItem*, gpointer data) {
  const auto* activation = static_cast<const Activation*>(data);
  MachineStore store(MachineStore::DefaultPath());
  std::string error =
      pxb::contextmenu::RunMenuCommand(activation->entry, *activation->selection, store);
  if (!error.empty()) ShowError(error);
}

void FreeActivation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

// Files without a local path (a remote folder not mounted through FUSE) cannot be handed over.
std::vector<SelectedFile> LocalSelection(GList* files) {
  std::vector<SelectedFile> selection;
  for (GList* node = files; node != nullptr; node = node->next) {
    auto* info = NAUTILUS_FILE_INFO(node->data);
    g_autoptr(GFile) location = nautilus_file_info_get_location(info);
    g_autofree char* path = location != nullptr ? g_file_get_path(location) : nullptr;
    if (path == nullptr || *path == '\0') continue;
    g_autofree char* mimeType = nautilus_file_info_get_mime_type(info);
    selection.push_back(SelectedFile{path, mimeType != nullptr ? mimeType : ""});
  }
  return selection;
}

GList* GetFileItems(NautilusMenuProvider*, GList* files) {
  std::vector<SelectedFile> selection = LocalSelection(files);
  std::vector<MenuEntry> entries = pxb::contextmenu::MenuForSelection(
      MachineStore(MachineStore::DefaultPath()).Snapshot(), selection);
  if (entries.empty()) return nullptr;

  auto paths = std::make_shared<std::vector<std::string>>();
  for (SelectedFile& file : selection) paths->push_back(std::move(file.path));

  g_autoptr(NautilusMenu) submenu = nautilus_menu_new();
  for (size_t i = 0; i < entries.size(); ++i) {
    g_autofree char* name = g_strdup_printf("Pixbrook::Entry%zu", i);
    g_autoptr(NautilusMenuItem) item =
        nautilus_menu_item_new(name, entries[i].text.c_str(), entries[i].tip.c_str(), nullptr);
    g_signal_connect_data(item, "activate", G_CALLBACK(OnActivate),
                          new Activation{std::move(entries[i]), paths}, FreeActivation,
                          GConnectFlags(0));
    nautilus_menu_append_item(submenu, item);
  }
  g_autoptr(NautilusMenuItem) top = nautilus_menu_item_new(
      "Pixbrook::Convert", pxb::contextmenu::kSubmenuText, pxb::contextmenu::kSubmenuTip, nullptr);
  nautilus_menu_item_set_submenu(top, submenu);
  return g_list_append(nullptr, g_steal_pointer(&top));
}

void InitMenuProvider(gpointer iface, gpointer) {
  static_cast<NautilusMenuProviderInterface*>(iface)->get_file_items = GetFileItems;
}

}  // namespace

PXB_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module) {
  // A plain GObject that implements the menu provider: no state, no class or instance data.
  const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                          sizeof(GObject),      0,       nullptr, nullptr};
  g_providerType = g_type_module_register_type(module, G_TYPE_OBJECT, "PixbrookMenuProvider", &info,
                                               GTypeFlags(0));
  const GInterfaceInfo menuProvider = {InitMenuProvider, nullptr, nullptr};
  g_type_module_add_interface(module, g_providerType, NAUTILUS_TYPE_MENU_PROVIDER, &menuProvider);
}

PXB_MODULE_EXPORT void nautilus_module_shutdown() {}

PXB_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* count) {
  *types = &g_providerType;
  *count = 1;
}
