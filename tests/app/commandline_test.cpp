/*
 * Runs PXBCommandLine::Parse over a table of argument lists. Each case names the expected files
 * list, formats list, options file, three switch flags and leftover paths, and every one of those
 * fields is compared. Because every field is checked, a case that expects no switches also proves
 * that none was set by accident.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Field order follows the aggregate initialisers below: label, arguments, the three texts, the
// three flags, then the paths left over.
struct CommandLineCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string files, formats, options;
  bool registerExt, clearExt, forget;
  std::vector<std::string> paths;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ReadsEachArgumentOnItsOwn) {
  const CommandLineCase& c = GetParam();
  PXBCommandLine line = PXBCommandLine::Parse(c.arguments);
  EXPECT_EQ(line.filesList, c.files);
  EXPECT_EQ(line.formatsList, c.formats);
  EXPECT_EQ(line.optionsFile, c.options);
  EXPECT_EQ(line.registerExtensions, c.registerExt);
  EXPECT_EQ(line.clearExtensions, c.clearExt);
  EXPECT_EQ(line.forgetSettings, c.forget);
  EXPECT_EQ(line.paths, c.paths);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        // Prefixes match in any case; the value is the rest as received, blanks included.
        CommandLineCase{"capitals",
                        {"FILES=/tmp/my list.pbl", "Formats=/f.pbl", "oPtIoNs=o.ini"},
                        "/tmp/my list.pbl",
                        "/f.pbl",
                        "o.ini",
                        false,
                        false,
                        false,
                        {}},
        // A later argument of one kind replaces the earlier one.
        CommandLineCase{
            "later wins", {"files=a.pbl", "files=b.pbl"}, "b.pbl", "", "", false, false, false, {}},
        // Switches are whole arguments in any case; anything appended makes them a path.
        CommandLineCase{"switches",
                        {"/RegisterExt", "/CLEAREXT", "/forgetsettings"},
                        "",
                        "",
                        "",
                        true,
                        true,
                        true,
                        {}},
        CommandLineCase{"switch with a tail",
                        {"/registerext2", "/forgetsettings=1"},
                        "",
                        "",
                        "",
                        false,
                        false,
                        false,
                        {"/registerext2", "/forgetsettings=1"}},
        // An empty value is still the argument of its kind.
        CommandLineCase{"empty value",
                        {"files=", "/home/u/pic.jpg"},
                        "",
                        "",
                        "",
                        false,
                        false,
                        false,
                        {"/home/u/pic.jpg"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      // Google Test accepts only letters, digits and underscores in test names, so "later wins"
      // becomes "later_wins".
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
