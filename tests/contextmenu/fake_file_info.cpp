/*
 * Builds a GObject type that stands in for the file objects Nautilus passes to a menu provider,
 * holding one path and one MIME type. FakeFileInfoType registers the type once, on first use:
 * InitClass hooks finalization and InitFileInfo fills the NautilusFileInfo interface table.
 * NewFakeFileInfo then makes an instance and stores copies of both strings. Every interface method
 * answers from those two strings alone, and Finalize frees them before chaining to the parent's
 * finalize.
 */
#include "fake_file_info.h"

#include <gio/gio.h>

namespace pxb::contextmenutest {
namespace {

// parent must stay the first member, because Self and Finalize reinterpret a GObject pointer as a
// pointer to this struct.
struct FakeFileInfo {
  GObject parent;
  char* path;
  char* mimeType;
};

// Set by InitClass, which GLib runs before the first instance exists, so Finalize can always chain
// up through it.
GObjectClass* g_parentClass = nullptr;

FakeFileInfo* Self(NautilusFileInfo* info) { return reinterpret_cast<FakeFileInfo*>(info); }

void Finalize(GObject* object) {
  auto* self = reinterpret_cast<FakeFileInfo*>(object);
  g_free(self->path);
  g_free(self->mimeType);
  g_parentClass->finalize(object);
}

void InitClass(gpointer klass, gpointer) {
  g_parentClass = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
  static_cast<GObjectClass*>(klass)->finalize = Finalize;
}

GFile* GetLocation(NautilusFileInfo* info) { return g_file_new_for_path(Self(info)->path); }
char* GetMimeType(NautilusFileInfo* info) { return g_strdup(Self(info)->mimeType); }
// Directory status comes from the MIME type alone, so a test marks a folder by passing
// "inode/directory"; the path is never looked at on disk.
gboolean IsDirectory(NautilusFileInfo* info) {
  return g_strcmp0(Self(info)->mimeType, "inode/directory") == 0;
}
char* GetUri(NautilusFileInfo* info) {
  return g_filename_to_uri(Self(info)->path, nullptr, nullptr);
}
char* GetName(NautilusFileInfo* info) { return g_path_get_basename(Self(info)->path); }
gboolean IsGone(NautilusFileInfo*) { return FALSE; }

void InitFileInfo(gpointer iface, gpointer) {
  auto* fileInfo = static_cast<NautilusFileInfoInterface*>(iface);
  fileInfo->get_location = GetLocation;
  fileInfo->get_mime_type = GetMimeType;
  fileInfo->is_directory = IsDirectory;
  fileInfo->get_uri = GetUri;
  fileInfo->get_name = GetName;
  fileInfo->is_gone = IsGone;
}

GType FakeFileInfoType() {
  // The function-local static runs the registration once per process; registering the type name
  // "PxbTestFileInfo" a second time would fail in GLib.
  static GType type = [] {
    const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, InitClass, nullptr, nullptr,
                            sizeof(FakeFileInfo), 0,       nullptr, nullptr};
    GType registered =
        g_type_register_static(G_TYPE_OBJECT, "PxbTestFileInfo", &info, GTypeFlags(0));
    const GInterfaceInfo fileInfo = {InitFileInfo, nullptr, nullptr};
    g_type_add_interface_static(registered, NAUTILUS_TYPE_FILE_INFO, &fileInfo);
    return registered;
  }();
  return type;
}

}  // namespace

NautilusFileInfo* NewFakeFileInfo(const std::string& path, const std::string& mimeType) {
  auto* self = static_cast<FakeFileInfo*>(g_object_new(FakeFileInfoType(), nullptr));
  // Copies, so the caller's strings may go away at once; Finalize frees them.
  self->path = g_strdup(path.c_str());
  self->mimeType = g_strdup(mimeType.c_str());
  return NAUTILUS_FILE_INFO(self);
}

}  // namespace pxb::contextmenutest
