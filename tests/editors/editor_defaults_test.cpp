// What each option editor saves for a file without its section reads, through the declaration the
// plugin function reads it with, as the declared defaults and without a refusal: editor and
// function agree on every default.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <ostream>

#include "editors/jpgopts/jpgopts.h"
#include "editors/rawopts/Raw_options.h"
#include "editors/sizeopts/Resize_options.h"
#include "plugins/options/jpeg_load_options.h"
#include "plugins/options/jpeg_save_options.h"
#include "plugins/options/raw_load_options.h"
#include "plugins/options/resize_options.h"
#include "tests/editors/editor_window_support.h"

namespace {

using pxbtest::Click;
using pxbtest::RunWindow;

// Empty when the file reads as the declared defaults, else what differs.
template <typename Options>
std::string DefaultsIn(const pxb::IniDocument& file) {
  Options read;
  std::string refused = read.Read(file);
  if (!refused.empty()) return refused;
  return read == Options{} ? "" : "the values differ from the declared defaults";
}

struct EditorCase {
  const char* name;
  const pxb::editors::EditorProgram& (*program)();
  const char* section;
  std::string (*defaultsIn)(const pxb::IniDocument& file);
};

void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

const EditorCase kEditorCases[] = {
    {"JpegSave", &jpgopts::Program, pxb::options::JpegSaveOptions::kSection,
     &DefaultsIn<pxb::options::JpegSaveOptions>},
    {"JpegLoad", &jpgopts::Program, pxb::options::JpegLoadOptions::kSection,
     &DefaultsIn<pxb::options::JpegLoadOptions>},
    {"Resize", &sizeopts::Program, pxb::options::ResizeOptions::kSection,
     &DefaultsIn<pxb::options::ResizeOptions>},
    {"Raw", &rawopts::Program, pxb::options::RawLoadOptions::kSection,
     &DefaultsIn<pxb::options::RawLoadOptions>},
};

class EditorDefaults : public testing::TestWithParam<EditorCase> {};

TEST_P(EditorDefaults, SavedForAFileWithoutTheSectionAreTheDeclaredDefaults) {
  QTemporaryDir dir;
  const QString file = dir.filePath("options.ini");
  int code = RunWindow<pxb::editors::OptionEditorWindow>(
      GetParam().program(), GetParam().section, file,
      [](pxb::editors::OptionEditorWindow* w) { Click(w->btnSave); });
  ASSERT_EQ(code, 0);
  pxb::IniDocument saved;
  ASSERT_TRUE(saved.Load(file.toStdString()));
  EXPECT_FALSE(saved.Keys(GetParam().section).empty());
  EXPECT_EQ(GetParam().defaultsIn(saved), "") << saved.Text();
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorDefaults, testing::ValuesIn(kEditorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
