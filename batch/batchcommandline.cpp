#include "batch/batchcommandline.h"

#include <strings.h>

#include <charconv>

namespace {

// "files=" and its kin match their prefix in any letter case, as the main program's do.
bool TakeValue(const std::string& argument, const char* prefix, std::string* value) {
  size_t n = std::char_traits<char>::length(prefix);
  if (argument.size() < n || strncasecmp(argument.c_str(), prefix, n) != 0) return false;
  *value = argument.substr(n);
  return true;
}

}  // namespace

const char* BatchCommandLine::Usage() {
  return "Usage: pixbrook-batch [options] [FILE|FOLDER]... [files=LIST.pbl] [formats=LIST]"
         " [options=FILE]\n"
         "Converts every source image through every output format, on all processors.\n"
         "\n"
         "  FILE, FOLDER         source images; folders are searched with their subfolders\n"
         "  files=LIST.pbl       a source list file, one image path a line\n"
         "  formats=LIST         a format list file; its active formats run\n"
         "  options=FILE         an options file (Turn Off, Hibernate)\n"
         "  --format FILE.pbf    an output format definition; may be repeated\n"
         "  --single-processor   convert on one processor only\n"
         "  --language N         0 English, 1 Romanian, 2 German, 3 Arabic\n"
         "  --quiet              print only errors and the summary\n"
         "  --help               show this text\n"
         "\n"
         "Exit status: 0 every image converted, 1 some conversions failed, 2 bad usage.\n";
}

BatchCommandLine BatchCommandLine::Parse(const std::vector<std::string>& arguments) {
  BatchCommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    std::string value;
    if (a == "--help" || a == "-h") {
      line.help = true;
    } else if (a == "--quiet" || a == "-q") {
      line.quiet = true;
    } else if (a == "--single-processor") {
      line.singleProcessor = true;
    } else if (a == "--format" || a == "--language") {
      if (i + 1 >= arguments.size()) {
        line.error = a + " needs a value";
        return line;
      }
      const std::string& next = arguments[++i];
      if (a == "--format") {
        line.formatFiles.push_back(next);
      } else {
        int n = -1;
        auto [end, ec] = std::from_chars(next.data(), next.data() + next.size(), n);
        if (ec != std::errc() || end != next.data() + next.size() || n < 0 || n > 3) {
          line.error = "--language takes 0, 1, 2 or 3, not \"" + next + "\"";
          return line;
        }
        line.language = n;
      }
    } else if (TakeValue(a, "files=", &value)) {
      line.listFile = value;  // a later argument of a kind replaces an earlier one
    } else if (TakeValue(a, "formats=", &value)) {
      line.formatList = value;
    } else if (TakeValue(a, "options=", &value)) {
      line.optionsFile = value;
    } else if (a.size() > 1 && a[0] == '-') {
      line.error = "unknown option " + a;
      return line;
    } else if (!a.empty()) {
      line.sources.push_back(a);
    }
  }
  return line;
}
