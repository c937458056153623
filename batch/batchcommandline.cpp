/*
 * Turns pixbrook-batch's arguments into a BatchCommandLine and builds --help from the same option
 * tables. Parse looks each dashed argument up across the groups of kGroups, lets the row's apply
 * store the value or return a refusal, and stops at the first refusal with error set. Arguments
 * that no row matches are tried as the files=, formats= and options= prefixes and are otherwise
 * kept as sources.
 */
#include "batch/batchcommandline.h"

#include <strings.h>

#include <array>
#include <charconv>

#include "batch/batchoption.h"

namespace {

using Value = BatchOption::Value;

// "files=" and its kin match their prefix in any letter case, as the main program's do.
bool TakeValue(const std::string& argument, const char* prefix, std::string* value) {
  // The size test refuses a prefix longer than the argument before strncasecmp runs; "files="
  // alone matches with an empty value.
  size_t n = std::char_traits<char>::length(prefix);
  if (argument.size() < n || strncasecmp(argument.c_str(), prefix, n) != 0) return false;
  *value = argument.substr(n);
  return true;
}

std::string Help(BatchCommandLine& line, std::string_view) {
  line.help = true;
  return "";
}

std::string Quiet(BatchCommandLine& line, std::string_view) {
  line.quiet = true;
  return "";
}

std::string SingleProcessor(BatchCommandLine& line, std::string_view) {
  line.singleProcessor = true;
  return "";
}

// Appends, so each repeated --format adds one file in the order given.
std::string Format(BatchCommandLine& line, std::string_view value) {
  line.formatFiles.emplace_back(value);
  return "";
}

std::string Language(BatchCommandLine& line, std::string_view value) {
  int n = -1;
  // from_chars takes no sign or spaces, and end must reach the end of the value, so "2" passes
  // while "+2", "2x" and "" fail; the range check then drops -1 and anything above 3.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n < 0 || n > 3) {
    return "--language takes 0, 1, 2 or 3, not \"" + std::string(value) + "\"";
  }
  line.language = n;
  return "";
}

constexpr BatchOption kGeneralRows[] = {
    {"--format", nullptr, Value::kRequired, "FILE.pbf",
     "an output format definition; may be repeated", &Format},
    {"--single-processor", nullptr, Value::kNone, nullptr, "convert on one processor only",
     &SingleProcessor},
    {"--language", nullptr, Value::kRequired, "N", "0 English, 1 Romanian, 2 German, 3 Arabic",
     &Language},
    {"--quiet", "-q", Value::kNone, nullptr, "print only errors and the summary", &Quiet},
    {"--help", "-h", Value::kNone, nullptr, "show this text", &Help},
};

struct OptionGroup {
  const char* title;
  std::span<const BatchOption> (*rows)();
};

// Every option table, in the order --help shows them.
constexpr std::array<OptionGroup, 3> kGroups = {{
    {"Options:", &GeneralBatchOptions},
    {"Inline operations (their format runs beside any --format):",
     &InlineBatchOptions},
    {"Names, folders and clusters (for every format of the run):", &ScaleOutBatchOptions},
}};

// The first row whose long or short name equals the argument exactly wins, with groups searched in
// kGroups order; letter case matters here, unlike in TakeValue.
const BatchOption* FindOption(std::string_view name) {
  for (const OptionGroup& group : kGroups) {
    for (const BatchOption& row : group.rows()) {
      if (name == row.name || (row.shortName != nullptr && name == row.shortName)) return &row;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const BatchOption> GeneralBatchOptions() { return kGeneralRows; }

std::string BatchCommandLine::Usage() {
  std::string text =
      "Usage: pixbrook-batch [options] [FILE|FOLDER]... [files=LIST.pbl]\n"
      "                      [formats=LIST] [options=FILE]\n"
      "       pixbrook-batch -o DIR [operations] FILE|FOLDER...\n"
      "Converts every source image through every output format, on all processors.\n"
      "\n"
      "  FILE, FOLDER         source images; folders are searched with their subfolders\n"
      "  files=LIST.pbl       a source list file, one image path a line\n"
      "  formats=LIST         a format list file; its active formats run\n"
      "  options=FILE         an options file (Turn Off, Hibernate)\n";
  // Help text starts in column 24: "  -q, --quiet" is 13 characters and gets 11 spaces, names of
  // 24 or more push the help to the next line, and each "\n" inside the help is followed by the
  // same indent.
  for (const OptionGroup& group : kGroups) {
    text += std::string("\n") + group.title + "\n";
    for (const BatchOption& row : group.rows()) {
      std::string names = row.shortName != nullptr ? std::string(row.shortName) + ", " : "";
      names += row.name;
      if (row.valueName != nullptr) names += std::string(" ") + row.valueName;
      std::string line = "  " + names;
      line += line.size() < 24 ? std::string(24 - line.size(), ' ') : "\n" + std::string(24, ' ');
      for (const char* h = row.help; *h != '\0'; ++h) {
        line += *h;
        if (*h == '\n') line += std::string(24, ' ');
      }
      text += line + "\n";
    }
  }
  text +=
      "\n"
      "Values may also follow an equals sign: --resize=800x.\n"
      "Example: pixbrook-batch -o small --resize 800x --quality 85 *.jpg\n"
      "\n"
      "Exit status: 0 every image converted, 1 some conversions failed or a source could not\n"
      "be read, 2 bad usage (nothing is converted), 128 + N when signal N stopped the run.\n";
  return text;
}

BatchCommandLine BatchCommandLine::Parse(const std::vector<std::string>& arguments) {
  BatchCommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    std::string value;
    std::string name = a;
    bool attached = false;
    // Only long options carry "=VALUE", split at the first equals sign: "--resize=800x" gives
    // "--resize" and "800x", while "-o=dir" stays whole and is later refused as an unknown option.
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      name = a.substr(0, a.find('='));
      value = a.substr(a.find('=') + 1);
      attached = true;
    }
    // A lone "-" is never looked up and, matching no prefix either, ends up as a source.
    const BatchOption* row = a.size() > 1 && a[0] == '-' ? FindOption(name) : nullptr;
    if (row != nullptr) {
      if (row->value == Value::kNone && attached) {
        line.error = std::string(row->name) + " takes no value";
        return line;
      }
      // An unattached required value is the next argument whatever it looks like, so "--format -q"
      // takes "-q" as the file.
      if (row->value == Value::kRequired && !attached) {
        if (i + 1 >= arguments.size()) {
          line.error = a + " needs a value";
          return line;
        }
        value = arguments[++i];
      }
      // An optional value is taken only when the row's acceptsValue claims the next argument;
      // otherwise that argument is parsed on its own in the next pass.
      if (row->value == Value::kOptional && !attached && i + 1 < arguments.size() &&
          row->acceptsValue(arguments[i + 1])) {
        value = arguments[++i];
      }
      line.error = row->apply(line, value);
      if (!line.error.empty()) return line;
    } else if (TakeValue(a, "files=", &value)) {
      line.listFile = value;  // a later argument of a kind replaces an earlier one
    } else if (TakeValue(a, "formats=", &value)) {
      line.formatList = value;
    } else if (TakeValue(a, "options=", &value)) {
      line.optionsFile = value;
    } else if (a.size() > 1 && a[0] == '-') {
      line.error = "unknown option " + name;
      return line;
    } else if (!a.empty()) {
      line.sources.push_back(a);
    }
  }
  // No argument was refused by now, so error comes only from the inline recipe's Conflicts check.
  line.error = line.inlineFormat.Conflicts();
  return line;
}
