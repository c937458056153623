#include "conversion/listfiles.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/qor_stringlist.h"
#include "outputformat/Outputformat.h"
#include "platform/atomicfile.h"
#include "platform/filesystem.h"
#include "platform/inifile.h"

namespace {

// Source lists hold paths; anything far larger than a very long list is not one.
constexpr std::streamoff kMaxListFileBytes = 64 << 20;

bool ReadWhole(const std::string& path, std::string* content) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  std::streamoff size = file.tellg();
  if (size < 0 || size > kMaxListFileBytes) return false;
  file.seekg(0);
  content->resize(static_cast<size_t>(size));
  return static_cast<bool>(file.read(content->data(), size));
}

int Collect(const char* path, void* userData) {
  static_cast<std::vector<std::string>*>(userData)->push_back(path);
  return 0;
}

// The folders the scan of `folder` enters or tries to enter that cannot be listed, each real
// folder once: the folder walk enters a folder only the first time it meets it (links and bind
// mounts give one folder many names) and never goes up to the folder itself or above it.
void FindUnreadableFolders(const std::string& folder, std::vector<std::string>* unreadable) {
  std::set<pxb::FileIdentity> seen;
  if (char* real = realpath(folder.c_str(), nullptr)) {
    std::string level = real;
    free(real);
    for (;;) {
      if (auto id = pxb::IdentityOf(level)) seen.insert(*id);
      size_t slash = level.find_last_of('/');
      if (level == "/" || slash == std::string::npos) break;
      level = slash == 0 ? "/" : level.substr(0, slash);
    }
  }
  std::vector<std::string> met{folder};
  ns_qorlib::WalkDirectory(folder.c_str(), "*", &Collect, true, ns_qorlib::qor_AttributeDirectory,
                           ns_qorlib::qor_AttributeDirectory, &met);
  for (size_t i = 0; i < met.size(); ++i) {
    auto id = pxb::IdentityOf(met[i]);
    if (id && !seen.insert(*id).second && i > 0) continue;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(met[i].c_str()), &closedir);
    if (!dir) unreadable->push_back(met[i] + ": " + std::strerror(errno));
  }
}

}  // namespace

bool ReadSourceListFile(const std::string& path, std::vector<std::string>* files,
                        std::vector<std::string>* missing) {
  files->clear();
  std::string content;
  if (!pxb::IsRegularFile(path) || !ReadWhole(path, &content)) return false;
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\f')) {
      line.pop_back();
    }
    if (pxb::IsRegularFile(line) && access(line.c_str(), R_OK) == 0) {
      files->push_back(line);
    } else if (missing != nullptr && !line.empty()) {
      missing->push_back(line);
    }
    start = end + 1;
  }
  return true;
}

bool WriteSourceListFile(const std::string& path, const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += file + "\r\n";
  return pxb::WriteFileAtomically(path, text);
}

bool ReadFormatListFile(const std::string& path, std::vector<PXBFormatListEntry>* entries,
                        std::vector<std::string>* problems) {
  entries->clear();
  if (!pxb::IsRegularFile(path)) return false;
  pxb::IniDocument list;
  if (!list.Load(path)) return false;
  int32_t count = list.ReadInteger("Formats", "Entry Count", 0);
  // Every numbered section below the count, in number order: a list with gaps still loads the
  // rows it has, and a huge count costs nothing beyond the sections the file holds.
  std::vector<std::pair<int32_t, std::string>> rows;
  for (const std::string& section : list.Sections()) {
    if (section.empty() || section.size() > 9 ||
        section.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    int32_t number = std::stoi(section);
    if (number < count) rows.emplace_back(number, section);
  }
  std::sort(rows.begin(), rows.end());
  for (const auto& [number, section] : rows) {
    PXBFormatListEntry entry;
    entry.definitionPath = list.ReadString(section, "PXB File", "");
    if (entry.definitionPath.empty() || !pxb::IsRegularFile(entry.definitionPath)) {
      if (problems != nullptr) {
        problems->push_back(path + ", entry " + section + ": " +
                            (entry.definitionPath.empty()
                                 ? std::string("no \"PXB File\"")
                                 : "no such format file " + entry.definitionPath));
      }
      continue;
    }
    entry.name = list.ReadString(section, "Format", "");
    entry.shortDescription = list.ReadString(section, "Short Description", "");
    entry.outputPath = list.ReadString(section, "Output Path", "");
    entry.active = list.ReadBool(section, "Active", false);
    PXBOutputFormat definition;
    definition.Load(entry.definitionPath.c_str());
    entry.uploadToPicasa = definition.PicasaUpload() != 0;
    entry.uploadToFacebook = definition.FacebookUpload() != 0;
    entries->push_back(std::move(entry));
  }
  return true;
}

bool WriteFormatListFile(const std::string& path, const std::vector<PXBFormatListEntry>& entries) {
  pxb::IniDocument list;  // a fresh file: rows of an earlier, longer list must not survive
  list.WriteInteger("Formats", "Entry Count", static_cast<int64_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string section = std::to_string(i);
    list.WriteString(section, "Format", entries[i].name);
    list.WriteString(section, "Short Description", entries[i].shortDescription);
    list.WriteString(section, "Output Path", entries[i].outputPath);
    list.WriteString(section, "PXB File", entries[i].definitionPath);
    list.WriteBool(section, "Active", entries[i].active);
  }
  return list.Save(path);
}

std::vector<std::string> ScanFolder(const std::string& folder, const std::string& extensionList,
                                    std::vector<std::string>* unreadable) {
  // Two libraries may announce the same pattern; each file is reported once.
  std::string patterns;
  std::vector<std::string> seen;
  std::stringstream pieces(extensionList);
  for (std::string piece; std::getline(pieces, piece, ';');) {
    if (piece.empty() || pieces.eof()) continue;  // a piece without ";" is no pattern
    bool known = false;
    for (const std::string& s : seen) known = known || s == piece;
    if (known) continue;
    seen.push_back(piece);
    patterns += piece + ";";
  }
  std::vector<std::string> files;
  ns_qorlib::FindFiles(folder.c_str(), patterns.c_str(), &Collect, true, &files);
  if (unreadable != nullptr) FindUnreadableFolders(folder, unreadable);
  return files;
}
