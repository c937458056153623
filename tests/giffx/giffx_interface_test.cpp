// The library's exports and the self-description of its three functions.
#include <string>
#include <vector>

#include "tests/giffx/giffx_test_support.h"

namespace giffx_test {
namespace {

using pxb::plugin::ParameterDocumentation;

// Checks all three export entry points: the count is 3, indexes 0 to 2 give the expected names and
// non-null functions, and indexes -1 and 3 write nothing.
TEST(GiffxExports, ListThreeFunctionsInOrderAndNothingBeyond) {
  auto& library = GiffxLibrary::Get();
  // The count symbol is checked before it is called; error() gives the loader's message if it is
  // missing.
  ASSERT_NE(library.Symbol(pxb::plugin::kExportCount), nullptr) << library.error();
  auto count = reinterpret_cast<pxb::plugin::GetExportedFunctionCountFn>(
      library.Symbol(pxb::plugin::kExportCount));
  auto name = reinterpret_cast<pxb::plugin::GetExportedFunctionNameFn>(
      library.Symbol(pxb::plugin::kExportName));
  auto pointer = reinterpret_cast<pxb::plugin::GetExportedFunctionPointerFn>(
      library.Symbol(pxb::plugin::kExportPointer));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(pointer, nullptr);
  ASSERT_EQ(count(), 3);

  const char* expected[] = {"Info - GetInformation", "Load - Load GIF", "Save - Save GIF"};
  for (int32_t i = 0; i < 3; ++i) {
    // A zero-filled buffer, so any name shorter than 256 bytes ends in a terminator.
    char buffer[256] = {};
    // The name call returns 0 for valid indexes and for out-of-range ones alike, so only the
    // buffer's content tells them apart.
    EXPECT_EQ(name(i, buffer), 0);
    EXPECT_STREQ(buffer, expected[i]);
    PluginFunction entry = nullptr;
    EXPECT_EQ(pointer(i, &entry), 1);
    EXPECT_NE(entry, nullptr);
  }
  for (int32_t outside : {-1, 3}) {
    // Only the first byte is 'x' and the rest are zero; an untouched 'x' shows that nothing was
    // written.
    char buffer[256] = {'x'};
    EXPECT_EQ(name(outside, buffer), 0);
    EXPECT_EQ(buffer[0], 'x') << "index " << outside << " wrote a name";
    // The sentinel is only compared and never called; an unchanged entry shows the out-of-range
    // call left it alone.
    auto sentinel = reinterpret_cast<PluginFunction>(&expected);
    PluginFunction entry = sentinel;
    EXPECT_EQ(pointer(outside, &entry), 0);
    EXPECT_EQ(entry, sentinel);
  }
}

TEST(GiffxInformation, ReportsVersionAndDescription) {
  PluginFunction info = GiffxLibrary::Get().Function("Info - GetInformation");
  ASSERT_NE(info, nullptr);
  // Preset to kUntouched, so a 0 afterwards proves the function wrote the result slot.
  int32_t result = kUntouched;
  int32_t version = 0;
  const char* formats = nullptr;
  void* values[] = {&result, &version, &formats};
  // Type 5 is used for the int32_t slots and 10 for the const char* slot.
  const int32_t types[] = {5, 5, 10};
  info(values, types, 3);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(version, 0x00090100);  // 0.9.1.0, one byte per part
  ASSERT_NE(formats, nullptr);
  EXPECT_STREQ(formats, "GIF Support Plugin");
}

struct DocumentedFunction {
  const char* displayName;
  const char* shortName;
  const char* description;
  // These are the four fields of each table entry that the test below compares.
  std::vector<ParameterDocumentation> parameters;  // name, description, type, direction
  const char* extensions;                          // null: the request is not answered
};

ParameterDocumentation Record(const char* name, const char* description, int32_t type,
                              int32_t direction) {
  // Zero-initialised, so a name or description shorter than its limit keeps its terminator.
  // strncpy copies at most 128 and 1024 bytes.
  ParameterDocumentation record{};
  std::strncpy(record.name, name, 128);
  std::strncpy(record.description, description, 1024);
  record.type = type;
  record.direction = direction;
  return record;
}

std::vector<DocumentedFunction> DocumentedFunctions() {
  // The return value comes first in every function's parameter table.
  const auto returnValue = Record("Return Value", "Used to signalize an error", 5, 2);
  // Load and Save document the same four parameters. Both paths are direction 1, and the return
  // value and the image are direction 2.
  const std::vector<ParameterDocumentation> fileParameters = {
      returnValue, Record("Filename", "Filename including complete path", 9, 1),
      Record("Image object", "Pointer to the image object", 1002, 2),
      Record("Option File", "Name of the configuration file (including path)", 9, 1)};
  return {
      {"Info - GetInformation",
       "Get Information",
       "Documents the library functionality. Returns the version of the library.",
       {returnValue, Record("Version", "Coded version number of the plugin", 5, 2),
        Record("Supported Formats", "Human readable description of the plugin", 10, 2)},
       nullptr},
      {"Load - Load GIF", "Load GIF", "Loads a GIF image", fileParameters, "*.gif;"},
      {"Save - Save GIF", "Save GIF", "Saves a GIF image", fileParameters, "*.gif;"},
  };
}

// Each case is one export, identified by its display name.
class GiffxSelfDescription : public ::testing::TestWithParam<DocumentedFunction> {};

// Sends four requests, each marked by the type code in the first slot with a null value there:
// name and description (32000), parameter count (32002), parameter table (32001) and extensions
// (32004).
TEST_P(GiffxSelfDescription, AnswersDescribeCountDocumentAndExtensions) {
  const DocumentedFunction& expected = GetParam();
  PluginFunction function = GiffxLibrary::Get().Function(expected.displayName);
  ASSERT_NE(function, nullptr);

  const char* shortName = nullptr;
  const char* description = nullptr;
  {
    void* values[] = {nullptr, &shortName, &description};
    const int32_t types[] = {32000, 10, 10};
    EXPECT_EQ(function(values, types, 3), 0);
  }
  ASSERT_NE(shortName, nullptr);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(shortName, expected.shortName);
  EXPECT_STREQ(description, expected.description);

  int32_t count = 0;
  {
    void* values[] = {nullptr, &count};
    const int32_t types[] = {32002, 5};
    EXPECT_EQ(function(values, types, 2), 0);
  }
  // ASSERT, so the table compared below has exactly as many entries as expected.
  ASSERT_EQ(count, static_cast<int32_t>(expected.parameters.size()));

  // The caller allocates count entries, and the function fills them through the pointer passed
  // with type 32003.
  std::vector<ParameterDocumentation> table(static_cast<size_t>(count));
  ParameterDocumentation* tablePointer = table.data();
  {
    void* values[] = {nullptr, &tablePointer};
    const int32_t types[] = {32001, 32003};
    EXPECT_EQ(function(values, types, 2), 0);
  }
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(expected.parameters[i].name);
    EXPECT_STREQ(table[i].name, expected.parameters[i].name);
    EXPECT_STREQ(table[i].description, expected.parameters[i].description);
    EXPECT_EQ(table[i].type, expected.parameters[i].type);
    EXPECT_EQ(table[i].direction, expected.parameters[i].direction);
  }

  int32_t status = kUntouched;
  char buffer[256] = {};
  // The size slot carries the buffer's capacity in, and the extension text's length comes back in
  // it.
  int32_t size = sizeof buffer;
  void* values[] = {nullptr, &status, nullptr, buffer, &size};
  const int32_t types[] = {32004, 5, 3, 9, 5};
  // The answer's meaning depends on the function: Info does not answer this request.
  int32_t answer = function(values, types, 5);
  if (expected.extensions == nullptr) {
    // An unanswered request returns -1 and leaves the status slot at kUntouched.
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(status, kUntouched);
  } else {
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(buffer, expected.extensions);
    // "*.gif;" is 6 characters, so the returned size of 7 counts the terminator.
    EXPECT_EQ(size, 7);
  }
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, GiffxSelfDescription,
                         ::testing::ValuesIn(DocumentedFunctions()), [](const auto& info) {
                           // Spaces are removed to make valid test names, so "Get Information"
                           // becomes GetInformation and "Load GIF" becomes LoadGIF.
                           std::string name = info.param.shortName;
                           std::erase(name, ' ');
                           return name;
                         });

// Blocks that are neither the ordinary call nor a request leave the result slot and the image
// alone.
struct RefusedBlock {
  const char* what;
  // Only the first four type codes vary per case. The fifth is always 9 and is read only when
  // count is 5.
  int32_t types[4];
  // The count passed to the function, which may be fewer or more than the four types given.
  int32_t count;
  // When set, the path slot holds null instead of the target path.
  bool nullPath;
};

// The ordinary call has 4 entries typed 5, 9, 1002, 9 with a non-null path. Each case changes
// exactly one of these.
constexpr RefusedBlock kRefusedBlocks[] = {
    {"three entries", {5, 9, 1002, 9}, 3, false},
    {"five entries", {5, 9, 1002, 9}, 5, false},
    {"image where the path belongs", {5, 1002, 1002, 9}, 4, false},
    {"null path", {5, 9, 1002, 9}, 4, true},
};

class GiffxRefusedBlocks : public ::testing::TestWithParam<RefusedBlock> {};

// Both functions must return -1, leave the result and the image untouched, and create no file in
// the directory.
TEST_P(GiffxRefusedBlocks, LoadAndSaveDoNothing) {
  const RefusedBlock& block = GetParam();
  pxb::testing::ScopedTempDir dir;
  const std::string target = dir.File("picture.gif");
  for (const char* name : {"Load - Load GIF", "Save - Save GIF"}) {
    SCOPED_TRACE(name);
    PluginFunction function = GiffxLibrary::Get().Function(name);
    ASSERT_NE(function, nullptr);
    qor_Image64bitRGB image;
    // The image must still be 3 wide afterwards, so it is checked as not reloaded or resized.
    FillImage(image, 2, 3, Rgb(1, 2, 3));
    int32_t result = kUntouched;
    const std::string optionFile = dir.File("options.pbfex");
    void* values[] = {&result, block.nullPath ? nullptr : const_cast<char*>(target.c_str()), &image,
                      const_cast<char*>(optionFile.c_str()), nullptr};
    // Copied into 5 slots, so the "five entries" case finds a type for its extra entry.
    int32_t types[5] = {block.types[0], block.types[1], block.types[2], block.types[3], 9};
    EXPECT_EQ(function(values, types, block.count), -1);
    EXPECT_EQ(result, kUntouched);
    EXPECT_EQ(image.Width(), 3u);
    // -1 from FindInfo means the image carries no written-path entry, so Save recorded nothing.
    EXPECT_EQ(image.FindInfo(ns_qorlib::qor_InfoWrittenPath), -1);
  }
  // Neither picture.gif nor options.pbfex may have been created.
  EXPECT_TRUE(pxb::testing::ListDirectory(dir.path()).empty());
}

// No name generator is given, so the cases are numbered 0 to 3 in test output.
INSTANTIATE_TEST_SUITE_P(Blocks, GiffxRefusedBlocks, ::testing::ValuesIn(kRefusedBlocks));

}  // namespace
}  // namespace giffx_test
