/*
 * Writes the --json results file and checks beforehand that it can be placed. Worker results are
 * merged per path, and then one entry is emitted for each source in the given order, so every
 * source is listed whether it was reached or not. Strings go through JsonString, which escapes
 * quotes, backslashes and control bytes and replaces bytes that are not UTF-8.
 */
#include "batch/batchresults.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "batch/batchshard.h"
#include "conversion/conversionrun.h"
#include "conversion/outputname.h"

namespace {

// Length of the UTF-8 sequence starting at `at`, or 0 when the bytes there are not one.
size_t Utf8Length(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // The lead byte gives the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx four; a
  // continuation byte or any other lead gives 0. The size test keeps a sequence cut off at the end
  // of the text from being read past it.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                  : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms and surrogates are no UTF-8 either.
  if (length == 2 && lead < 0xC2) return 0;
  if (length == 3 && lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (length == 3 && lead == 0xED && byte(at + 1) >= 0xA0) return 0;
  if (length == 4 && (lead > 0xF4 || (lead == 0xF0 && byte(at + 1) < 0x90) ||
                      (lead == 0xF4 && byte(at + 1) >= 0x90))) {
    return 0;
  }
  return length;
}

// When a source's results merge, the higher rank wins: failed over damaged over converted over
// anything else.
int Rank(const std::string& status) {
  if (status == "failed") return 3;
  if (status == "damaged") return 2;
  if (status == "converted") return 1;
  return 0;  // "skipped"
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++at;
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++at;
    } else if (size_t length = Utf8Length(text, at); length != 0) {
      out.append(text, at, length);
      at += length;
    } else {
      // Each byte that starts no valid sequence is replaced on its own, so two stray bytes give
      // two U+FFFD.
      out += "\\ufffd";
      ++at;
    }
  }
  return out + "\"";
}

std::string ResultsJson(const std::vector<PXBSourceFile>& sources,
                        const std::vector<PXBSourceResult>& results, const ShardSpec* shard,
                        bool cancelled) {
  // A source converted by two workers (one for the collecting formats) reports twice.
  std::map<std::string, PXBSourceResult> merged;
  for (const PXBSourceResult& result : results) {
    // The first result of a path is stored whole. Later ones add their outputs and replace status
    // and reason only with a strictly higher rank, so an equal rank keeps the first reason.
    auto [entry, fresh] = merged.try_emplace(result.path, result);
    if (fresh) continue;
    PXBSourceResult& kept = entry->second;
    kept.outputs.insert(kept.outputs.end(), result.outputs.begin(), result.outputs.end());
    if (Rank(result.status) > Rank(kept.status)) {
      kept.status = result.status;
      kept.reason = result.reason;
    }
  }
  std::string json = "{\n  \"shard\": ";
  json += shard == nullptr ? std::string("null")
                           : JsonString(std::to_string(shard->index) + "/" +
                                        std::to_string(shard->count));
  json += ",\n  \"results\": [";
  for (size_t i = 0; i < sources.size(); ++i) {
    const PXBSourceFile& source = sources[i];
    std::string path = std::string(source.directory.CStr()) + source.name.CStr();
    PXBSourceResult result;
    auto found = merged.find(path);
    if (found != merged.end()) {
      result = found->second;
    } else {
      result.status = "not converted";
      result.reason = cancelled ? "the run was stopped before this picture" : "not reached";
    }
    json += i == 0 ? "\n" : ",\n";
    json += "    {\"path\": " + JsonString(path);
    json += ", \"relative\": " + JsonString(ShardKey(source));
    json += ", \"outputs\": [";
    for (size_t o = 0; o < result.outputs.size(); ++o) {
      json += (o == 0 ? "" : ", ") + JsonString(result.outputs[o]);
    }
    json += "], \"status\": " + JsonString(result.status);
    json += ", \"reason\": " + JsonString(result.reason) + "}";
  }
  // With no sources the array closes on the same line, giving "results": [].
  json += sources.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

std::string CheckResultsPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // The folder keeps its trailing slash: "out/r.json" checks "out/", "/r.json" checks "/", and a
  // bare "r.json" checks ".".
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "--json " + path + ": no such folder " + folder;
  }
  // Only a folder already standing at the path itself is refused; an existing file there passes.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "--json " + path + ": is a folder";
  return "";
}
