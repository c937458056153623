// The editor programs through their command lines: the argument counts that show no window.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/editors/qt_window_support.h"

namespace {

using pxbtest::FileText;
using pxbtest::ReadBytes;
using pxbtest::WriteBytes;

// A program that hangs (shows a window nobody closes) is ended after a minute; `timeout` then
// reports 124, which no case expects.
int RunEditorProgram(const char* program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "60",
                                   (pxbtest::AppDirectory() + "/plugins/" + program).toStdString()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return pxb::RunAndWait(argv);
}

struct InterfaceCase {
  const char* program;
  const char* description;
};

// Names the case in test output.
void PrintTo(const InterfaceCase& c, std::ostream* os) { *os << c.program; }

const InterfaceCase kInterfaceCases[] = {
    {"jpgopts",
     "[Interface]\r\nFunction Count=2\r\nFunction 0=Load - JPEG\r\nFunction 1=Save - JPEG\r\n"},
    {"sizeopts", "[Interface]\r\nFunction Count=1\r\nFunction 0=Process - Resize\r\n"},
    {"rawopts", "[Interface]\r\nFunction Count=1\r\nFunction 0=Load - Raw\r\n"},
};

class InterfaceDescription : public testing::TestWithParam<InterfaceCase> {};

TEST_P(InterfaceDescription, OneArgumentWritesTheFunctionsWithoutAWindow) {
  QTemporaryDir dir;
  const QString file = dir.filePath("interface.ini");
  EXPECT_EQ(RunEditorProgram(GetParam().program, {file.toStdString()}), 0);
  EXPECT_EQ(FileText(file), GetParam().description);
}

TEST_P(InterfaceDescription, ReplacesOnlyTheInterfaceSection) {
  QTemporaryDir dir;
  const QString file = dir.filePath("interface.ini");
  WriteBytes(file,
             "; kept\r\n[Interface]\r\nFunction Count=9\r\nFunction 8=Old\r\n[Other]\r\nA=1\r\n");
  EXPECT_EQ(RunEditorProgram(GetParam().program, {file.toStdString()}), 0);
  const QByteArray text = ReadBytes(file);
  EXPECT_TRUE(text.startsWith("; kept\r\n[Interface]\r\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("Function 0=")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("[Other]\r\nA=1\r\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("Function Count=9")) << text.toStdString();
}

TEST_P(InterfaceDescription, AnUnwritableFileIsReportedByTheExitCode) {
  QTemporaryDir dir;
  EXPECT_EQ(
      RunEditorProgram(GetParam().program, {dir.filePath("missing/interface.ini").toStdString()}),
      1);
}

INSTANTIATE_TEST_SUITE_P(Editors, InterfaceDescription, testing::ValuesIn(kInterfaceCases),
                         [](const auto& info) { return std::string(info.param.program); });

struct QuietCase {
  const char* name;
  const char* program;
  const char* section;
  int arguments;  // how many of: the section, a file, one more
  int exitCode;
};

// Names the case in test output.
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

const QuietCase kQuietCases[] = {
    // Other argument counts do nothing and end with 0.
    {"JpegNoArguments", "jpgopts", "Save - JPEG", 0, 0},
    {"JpegThreeArguments", "jpgopts", "Save - JPEG", 3, 0},
    {"ResizeThreeArguments", "sizeopts", "Process - Resize", 3, 0},
    {"RawThreeArguments", "rawopts", "Load - Raw", 3, 0},
    // A section the editor does not edit shows no window and reports nothing saved.
    {"JpegUnknownSection", "jpgopts", "Save - PNG", 2, 1},
    {"ResizeUnknownSection", "sizeopts", "Save - JPEG", 2, 1},
    {"RawUnknownSection", "rawopts", "Load - JPEG", 2, 1},
};

class QuietArguments : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietArguments, TouchNoFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("options.ini");
  const std::vector<std::string> all = {GetParam().section, file.toStdString(), "extra"};
  const std::vector<std::string> arguments(all.begin(), all.begin() + GetParam().arguments);
  EXPECT_EQ(RunEditorProgram(GetParam().program, arguments), GetParam().exitCode);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editors, QuietArguments, testing::ValuesIn(kQuietCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
