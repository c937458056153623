// A plugin for the engine tests: it records every call it gets into the log file named by its
// option section, so the tests can see what the workers did and in which order.
//
// "Load - Probe" reads "*.probe" files holding "<width>x<height>", or "fail" (result 5), or
// "throw" (an exception). The processing functions fill the destination with one colour; the
// saver writes "<output path without extension>.probeout".
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/inifile.h"
#include "pluginhost/plugininterface.h"

using namespace pxb::plugin;
using ns_qorlib::qor_Image;

namespace {

// Reads the [Probe] Log key from the operation's option file on every call and records nothing
// when it is absent. The file is opened in append mode for each line.
void Record(const char* optionFile, const std::string& line) {
  pxb::IniDocument options;
  options.Load(optionFile);
  std::string log = options.ReadString("Probe", "Log", "");
  if (log.empty()) return;
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t ignored = write(fd, text.data(), text.size());  // one write: lines never interleave
  (void)ignored;
  close(fd);
}

std::string Size(const qor_Image* image) {
  return std::to_string(image->Width()) + "x" + std::to_string(image->Height());
}

// The kernel thread id, so tests can tell which worker thread saved or closed.
std::string Thread() { return std::to_string(syscall(SYS_gettid)); }

int32_t Load(void** values, const int32_t*, int32_t) {
  const char* path = static_cast<const char*>(values[1]);
  auto* image = static_cast<qor_Image*>(values[2]);
  std::ifstream file(path);
  std::string content;
  // Only the first whitespace-separated word of the file is used.
  file >> content;
  if (content == "fail") return 5;
  if (content == "throw") throw std::runtime_error("probe");
  unsigned width = 0, height = 0;
  if (std::sscanf(content.c_str(), "%ux%u", &width, &height) != 2) return 2;
  // SetSize takes rows first, so height comes before width here.
  if (!image->SetSize(height, width)) return 3;
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) image->SetPixel(r, c, ns_qorlib::qor_MakePixel8(1, 2, 3));
  }
  // Every loaded picture carries orientation value 6, whatever the file says.
  int32_t orientation = 6;
  image->SetInfo(ns_qorlib::qor_InfoOrientation, &orientation, 4, -1);
  return 0;
}

// Logs the step name, both sizes, both image addresses (so tests can see whether the host reused a
// buffer) and the destination's info item count. It then fills the destination without changing
// its size, so the recorded dst size is whatever the host prepared.
int32_t Process(const char* name, void** values) {
  auto* destination = static_cast<qor_Image*>(values[1]);
  auto* source = static_cast<const qor_Image*>(values[2]);
  const char* optionFile = static_cast<const char*>(values[3]);
  Record(optionFile, std::string("process ") + name + " src=" + Size(source) + " dst=" +
                         Size(destination) + " srcid=" + std::to_string(reinterpret_cast<uintptr_t>(source)) +
                         " dstid=" + std::to_string(reinterpret_cast<uintptr_t>(destination)) +
                         " items=" + std::to_string(destination->InfoCount()));
  for (uint32_t r = 0; r < destination->Height(); ++r) {
    for (uint32_t c = 0; c < destination->Width(); ++c) destination->SetPixel(r, c, 42);
  }
  return 0;
}

int32_t ProcessA(void** values, const int32_t*, int32_t) { return Process("A", values); }
int32_t ProcessResize(void** values, const int32_t*, int32_t) { return Process("Resize", values); }

int32_t Save(void** values, const int32_t*, int32_t) {
  std::string path = static_cast<const char*>(values[1]);
  auto* image = static_cast<qor_Image*>(values[2]);
  const char* optionFile = static_cast<const char*>(values[3]);
  pxb::IniDocument options;
  options.Load(optionFile);
  // An empty path is the closing call: it is recorded with thread and tag, and nothing is written.
  if (path.empty()) {
    Record(optionFile, "close thread=" + Thread() + " tag=" + options.ReadString("Probe", "Tag", ""));
    return 0;
  }
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // The extension is cut only when the last dot follows the last slash. "/o/pic.jpg" becomes
  // "/o/pic.probeout", but "/o/a.b/pic" becomes "/o/a.b/pic.probeout".
  std::string written =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                               : path) +
      ".probeout";
  image->SetInfoText(ns_qorlib::qor_InfoWrittenPath, written.c_str());
  // A collecting save keeps the picture for the closing call, as the host tells it to.
  uint32_t size = 0;
  const void* mode = image->GetInfo(pxb::plugin::kInfoOutputMode, &size);
  // The picture counts as collecting only when the output-mode item is exactly four bytes and
  // holds 1; it then reports the "image/none" MIME type.
  bool collecting = size == 4 && *static_cast<const int32_t*>(mode) == 1;
  image->SetInfoText(ns_qorlib::qor_InfoMimeType,
                     collecting ? "image/none"
                                : options.ReadString("Probe", "Mime", "image/probe").c_str());
  // The written file holds just "<width>x<height>", which the tests read back.
  std::ofstream(written) << Size(image);
  Record(optionFile, "save " + written + " size=" + Size(image) + " thread=" + Thread() +
                         " tag=" + options.ReadString("Probe", "Tag", ""));
  // The [Probe] Result key, 0 by default, lets a test make the save return a chosen result.
  return options.ReadInteger("Probe", "Result", 0);
}

constexpr ParameterDeclaration kParameters[] = {kReturnValueParameter};

// Load and save declare the file patterns they handle; the two processing functions give nullptr.
constexpr FunctionDeclaration kLoadDeclaration = {
    "Load - Probe", "Probe", "Loads probe files", kLoadCall, 4, false, kParameters, 1, "*.probe;"};
constexpr FunctionDeclaration kProcessDeclaration = {
    "Process - A", "A", "Records", kProcessCall, 4, false, kParameters, 1, nullptr};
constexpr FunctionDeclaration kResizeDeclaration = {
    "Process - Resize", "Resize", "Records", kProcessCall, 4, false, kParameters, 1, nullptr};
constexpr FunctionDeclaration kSaveDeclaration = {
    "Save - Probe", "Probe", "Saves probe files", kSaveCall, 4, false, kParameters, 1, "*.probeout;"};

// Each exported entry hands its raw arguments to Dispatch together with its own declaration and
// implementation.
int32_t PXB_STDCALL LoadEntry(void** v, const int32_t* t, int32_t c) {
  return Dispatch(kLoadDeclaration, &Load, v, t, c);
}
int32_t PXB_STDCALL ProcessEntry(void** v, const int32_t* t, int32_t c) {
  return Dispatch(kProcessDeclaration, &ProcessA, v, t, c);
}
int32_t PXB_STDCALL ResizeEntry(void** v, const int32_t* t, int32_t c) {
  return Dispatch(kResizeDeclaration, &ProcessResize, v, t, c);
}
int32_t PXB_STDCALL SaveEntry(void** v, const int32_t* t, int32_t c) {
  return Dispatch(kSaveDeclaration, &Save, v, t, c);
}

// The table pairs each declaration with its entry point and is exported by the macro below.
const FunctionTableEntry kTable[] = {{&kLoadDeclaration, &LoadEntry},
                                     {&kProcessDeclaration, &ProcessEntry},
                                     {&kResizeDeclaration, &ResizeEntry},
                                     {&kSaveDeclaration, &SaveEntry}};

}  // namespace

PXB_DEFINE_PLUGIN_EXPORTS(kTable)
