// One row of pixbrook-batch's option table: its names, whether it takes a value, how it changes
// the command line and its line in --help. Each group of options keeps its rows in a file of its
// own; batchcommandline.cpp lists the groups, so a new group is one table and one line there.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct BatchCommandLine;

struct BatchOption {
  enum class Value { kNone, kRequired, kOptional };

  const char* name;       // "--resize"
  const char* shortName;  // "-o", or nullptr
  Value value;
  const char* valueName;  // "WxH" as --help shows it; nullptr without a value
  const char* help;       // one or more lines; "\n" starts a new one
  // Changes the command line; "" when the value was taken, otherwise why it was refused, naming
  // the option and the value. A flag gets "".
  std::string (*apply)(BatchCommandLine& line, std::string_view value);
  // For an optional value: whether the next argument is one (and not a source).
  bool (*acceptsValue)(std::string_view argument) = nullptr;
};

// The groups of rows, in the order --help lists them.
std::span<const BatchOption> GeneralBatchOptions();
std::span<const BatchOption> InlineBatchOptions();
