// The standard plugin through its three exports and the self-description requests, as the host
// and option editors use them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "pluginhost/plugininterface.h"
#include "stdfx/stdfx_library.h"

namespace stdfx_test {
namespace {

using namespace pxb::plugin;
using ns_qorlib::qor_Image64bitRGB;

// The raw exports of the loaded copy, for the cases the wrapper smooths over.
struct Exports {
  // RTLD_NOLOAD only finds a copy that StandardPlugin::Get() has already loaded; the library is
  // never loaded a second time here.
  Exports() {
    void* module = dlopen(StandardPlugin::Get().LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr);
    count = reinterpret_cast<GetExportedFunctionCountFn>(dlsym(module, kExportCount));
    name = reinterpret_cast<GetExportedFunctionNameFn>(dlsym(module, kExportName));
    pointer = reinterpret_cast<GetExportedFunctionPointerFn>(dlsym(module, kExportPointer));
    // The looked-up pointers remain usable because the plugin keeps its own handle to the library
    // open.
    dlclose(module);  // only drops the reference taken here
  }
  GetExportedFunctionCountFn count;
  GetExportedFunctionNameFn name;
  GetExportedFunctionPointerFn pointer;
};

// Index i of the export table must give the name at position i of this list.
constexpr const char* kTableOrder[] = {
    "Info - GetInformation", "Load - Load Bitmap",  "Save - Save Bitmap",   "Process - Resize",
    "Process - Rotate",      "Process - Grayscale", "Process - Brightness", "Process - Overimpose",
    "Process - Frame",       "Process - Crop"};

TEST(StdfxExportsTest, TenFunctionsInTableOrder) {
  Exports exports;
  ASSERT_EQ(exports.count(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    char buffer[kNameBufferSize] = {};
    // The name export answers 0 even when it stores a name, while the pointer export answers 1 on
    // success; each is held to its own value.
    EXPECT_EQ(exports.name(i, buffer), 0);
    EXPECT_STREQ(buffer, kTableOrder[i]);
    PluginFunction entry = nullptr;
    EXPECT_EQ(exports.pointer(i, &entry), 1);
    EXPECT_NE(entry, nullptr);
  }
}

TEST(StdfxExportsTest, IndexOutOfRangeStoresNothing) {
  Exports exports;
  // 10 is one past the last index; -1 and 1000 are also out of range.
  for (int32_t index : {10, -1, 1000}) {
    char buffer[kNameBufferSize];
    // Filling the buffer with 'Z' makes any write show, even a lone terminator.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(exports.name(index, buffer), 0);
    EXPECT_EQ(buffer[0], 'Z') << index;
    // The address of exports serves as a non-null marker that no export equals, so any store into
    // entry is caught.
    auto sentinel = reinterpret_cast<PluginFunction>(&exports);
    PluginFunction entry = sentinel;
    EXPECT_EQ(exports.pointer(index, &entry), 0);
    EXPECT_EQ(entry, sentinel) << index;
  }
}

// ---- self-description

struct Documented {
  // One expected parameter record; type and direction are compared as raw numbers against the
  // table.
  const char* name;
  int32_t type;
  int32_t direction;
  const char* description;
};

struct DescriptionCase {
  const char* function;
  const char* shortName;
  const char* description;
  std::vector<Documented> parameters;
};
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.function; }

// These records are shared by several functions and appear in the same position in each of their
// tables.
const Documented kReturn = {"Return Value", 5, 2, "Used to signalize an error"};
const Documented kSource = {"Source Image", 1002, 1, "Pointer to the source image object"};
const Documented kDestination = {"Destination Image", 1002, 2,
                                 "Pointer to the destination image object"};
const std::vector<Documented> kBitmapParameters = {
    kReturn,
    {"Filename", 9, 1, "Filename including complete path"},
    {"Image object", 1002, 2, "Pointer to the image object"},
    {"Option File", 9, 1, "Name of the configuration file (including path)"}};

// The processing functions share the same four records and differ only in the description of the
// option file.
std::vector<Documented> Processing(const char* optionDescription) {
  return {kReturn, kSource, kDestination, {"Options file", 9, 1, optionDescription}};
}

const DescriptionCase kDescriptionCases[] = {
    {"Info - GetInformation",
     "Plugin Information",
     "Documents the library functionality. Returns the version of the library and the supported "
     "file formats",
     {kReturn,
      {"Version", 5, 2, "Coded version number of the plugin"},
      {"Supported Extensions", 10, 2, "Supported extensions separated by \";\""},
      {"Supported Formats", 10, 2, "Human readable description of the supported extensions"}}},
    {"Load - Load Bitmap", "Load BMP", "Loads a bitmap image", kBitmapParameters},
    {"Save - Save Bitmap", "Save BMP", "Saves a bitmap image", kBitmapParameters},
    {"Process - Resize", "Resize", "Resizes an image",
     Processing("Option file for the resize operation")},
    {"Process - Rotate", "Rotate", "Rotates an image",
     Processing("Option file for the rotate operation")},
    {"Process - Grayscale", "Grayscale", "Converts an image to grayscale",
     Processing("Configuration file")},
    {"Process - Brightness", "Brightness Contrast", "Adjusts the brightness/contrast of an image",
     Processing("Configuration file")},
    {"Process - Frame", "Frame Image", "Adds a colored frame to the image",
     Processing("Configuration file")},
    {"Process - Crop", "Crop",
     "Crops an image to a rectangle or to the largest centred area of an aspect ratio",
     Processing("Option file for the crop operation")},
    // Documents an overlay entry that its ordinary call does not take.
    {"Process - Overimpose",
     "Overlay Image",
     "Overimposes an image onto another",
     {kReturn,
      kSource,
      kDestination,
      {"Overlay Image", 1002, 1, "Pointer to the image to overlay"},
      {"Options file", 9, 1, "Configuration file"}}},
};

class SelfDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(SelfDescriptionTest, AnswersDescribeCountAndDocument) {
  const DescriptionCase& c = GetParam();
  PluginFunction function = StandardPlugin::Get().Function(c.function);
  ASSERT_NE(function, nullptr);

  const char* shortName = nullptr;
  const char* description = nullptr;
  // Entry 0 is unused; the request code goes in the first type, and both strings come back through
  // pointers to the caller's pointers.
  void* describe[] = {nullptr, &shortName, &description};
  const int32_t describeTypes[] = {kRequestDescribe, kTypeStringOut, kTypeStringOut};
  function(describe, describeTypes, 3);
  EXPECT_STREQ(shortName, c.shortName);
  EXPECT_STREQ(description, c.description);

  int32_t count = -1;
  void* countBlock[] = {nullptr, &count};
  const int32_t countTypes[] = {kRequestCount, kTypeInteger};
  // The count request stores the number of parameter records into the integer entry.
  function(countBlock, countTypes, 2);
  ASSERT_EQ(count, static_cast<int32_t>(c.parameters.size()));

  // One record more than documented, to see that nothing beyond the count is written.
  std::vector<ParameterDocumentation> table(c.parameters.size() + 1);
  // Every byte starts as 0x5A, so fields left unwritten keep the pattern and are easy to spot.
  std::memset(table.data(), 0x5A, table.size() * sizeof(ParameterDocumentation));
  ParameterDocumentation* tableAddress = table.data();
  // The block holds the address of a pointer to the table, not the table itself.
  void* document[] = {nullptr, &tableAddress};
  const int32_t documentTypes[] = {kRequestDocument, kTypeDocumentTable};
  function(document, documentTypes, 2);
  for (size_t i = 0; i < c.parameters.size(); ++i) {
    const ParameterDocumentation& record = table[i];
    EXPECT_STREQ(record.name, c.parameters[i].name) << i;
    EXPECT_STREQ(record.description, c.parameters[i].description) << i;
    EXPECT_EQ(record.type, c.parameters[i].type) << i;
    EXPECT_EQ(record.direction, c.parameters[i].direction) << i;
    // Index 128 lies past every expected name, so a zero there shows the whole record was cleared,
    // not just the string copied.
    EXPECT_EQ(record.name[128], '\0');  // zero-filled record
    EXPECT_EQ(record.padding[0], '\0');
  }
  // The spare record still holds the fill pattern, so nothing was written past the reported count.
  EXPECT_EQ(table.back().type, 0x5A5A5A5A);
}

INSTANTIATE_TEST_SUITE_P(Functions, SelfDescriptionTest, ::testing::ValuesIn(kDescriptionCases));

// ---- the extensions request

struct ExtensionsAnswer {
  int32_t handled;
  int32_t status;
  int32_t size;
  std::string buffer;
};

ExtensionsAnswer AskExtensions(const char* function, int32_t bufferSize, bool reservedSet) {
  // The buffer holds 255 '#' characters and then a terminator, so an untouched buffer reads back
  // as 255 '#'.
  std::vector<char> buffer(256, '#');
  buffer.back() = '\0';
  // status starts at -7, so a function that ignores the request leaves it visible. size carries
  // the buffer capacity in and the needed size out.
  ExtensionsAnswer answer{0, -7, bufferSize, ""};
  int32_t reserved = 0;
  // The reserved third entry is null unless reservedSet is true.
  void* block[] = {nullptr, &answer.status, reservedSet ? &reserved : nullptr, buffer.data(),
                   &answer.size};
  const int32_t types[] = {kRequestExtensions, kTypeInteger, kTypeUnused, kTypeString,
                           kTypeInteger};
  answer.handled = StandardPlugin::Get().Function(function)(block, types, 5);
  answer.buffer = buffer.data();
  return answer;
}

TEST(ExtensionsRequestTest, BitmapFunctionsCopyTheirPatternsWhenTheyFit) {
  for (const char* function : {"Load - Load Bitmap", "Save - Save Bitmap"}) {
    ExtensionsAnswer answer = AskExtensions(function, 256, false);
    EXPECT_EQ(answer.status, 0) << function;
    // "*.bmp;" is six characters plus the terminator, so the needed size is 7.
    EXPECT_EQ(answer.size, 7);
    EXPECT_EQ(answer.buffer, "*.bmp;");

    // A capacity of exactly 7 still fits, so the pattern is copied.
    answer = AskExtensions(function, 7, false);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.buffer, "*.bmp;");
  }
}

TEST(ExtensionsRequestTest, SmallBufferGetsTheNeededSizeAndNoBytes) {
  ExtensionsAnswer answer = AskExtensions("Load - Load Bitmap", 4, false);
  // Capacity 4 is less than 7, so the status is 1, the needed size comes back, and no byte is
  // copied.
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.size, 7);
  EXPECT_EQ(answer.buffer, std::string(255, '#'));
}

TEST(ExtensionsRequestTest, NonNullReservedEntryIsRefused) {
  ExtensionsAnswer answer = AskExtensions("Save - Save Bitmap", 256, true);
  // A non-null reserved entry leaves both size and buffer as they were.
  EXPECT_EQ(answer.status, 65537);
  EXPECT_EQ(answer.size, 256);
  EXPECT_EQ(answer.buffer, std::string(255, '#'));
}

TEST(ExtensionsRequestTest, OtherFunctionsDoNotAnswerIt) {
  for (const char* function :
       {"Info - GetInformation", "Process - Resize", "Process - Overimpose"}) {
    ExtensionsAnswer answer = AskExtensions(function, 256, false);
    // A status still at -7 shows these functions never wrote to the extensions block.
    EXPECT_EQ(answer.status, -7) << function;
    EXPECT_EQ(answer.size, 256);
  }
}

// ---- ordinary calls

TEST(InformationCallTest, ReportsVersionAndFormats) {
  int32_t result = 77, version = 0;
  const char* extensions = nullptr;
  const char* formats = nullptr;
  // The ordinary call has no request code, so the first entry is the result.
  void* block[] = {&result, &version, &extensions, &formats};
  const int32_t types[] = {kTypeInteger, kTypeInteger, kTypeStringOut, kTypeStringOut};
  PluginFunction info = StandardPlugin::Get().Function("Info - GetInformation");
  info(block, types, 4);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(version, 0x04020000);
  EXPECT_STREQ(extensions, "*.bmp");
  EXPECT_STREQ(formats, "Bitmap");

  result = 77;
  version = 0;
  info(block, types, 3);  // the block must match exactly
  // Both values keep their preset values because a three-entry block does not match the four-entry
  // call.
  EXPECT_EQ(result, 77);
  EXPECT_EQ(version, 0);
}

// A block that is neither the ordinary call nor a known request does nothing at all.
struct MismatchCase {
  const char* name;
  std::vector<int32_t> types;
};
void PrintTo(const MismatchCase& c, std::ostream* out) { *out << c.name; }

// Each case differs from the ordinary block, which has an integer, two images and a string.
// unknown_request instead puts an unlisted code in the first type.
const MismatchCase kProcessMismatches[] = {
    {"three_entries", {kTypeInteger, kTypeImage, kTypeImage}},
    {"five_entries", {kTypeInteger, kTypeImage, kTypeImage, kTypeString, kTypeString}},
    {"option_file_as_image", {kTypeInteger, kTypeImage, kTypeImage, kTypeImage}},
    {"unknown_request", {32005, kTypeImage, kTypeImage, kTypeString}},
};

class ProcessMismatchTest : public ::testing::TestWithParam<std::tuple<const char*, MismatchCase>> {
};

TEST_P(ProcessMismatchTest, LeavesResultAndDestinationAlone) {
  const auto& [function, mismatch] = GetParam();
  qor_Image64bitRGB source, destination;
  ASSERT_TRUE(source.SetSize(4, 4));
  ASSERT_TRUE(destination.SetSize(2, 3));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) source.SetPixel(y, x, ns_qorlib::qor_MakePixel8(9, 9, 9));
  }
  for (uint32_t y = 0; y < 2; ++y) {
    // Every pixel gets a distinct value, so any rewrite of the destination shows.
    for (uint32_t x = 0; x < 3; ++x) destination.SetPixel(y, x, y * 3 + x);
  }
  int32_t result = 0;
  const char* options = "/formats/none.pbfex";
  // Five valid pointers let even the five-entry case read every entry it is given; both string
  // entries point to the same path.
  void* block[] = {&result, &destination, &source, const_cast<char*>(options),
                   const_cast<char*>(options)};
  StandardPlugin::Get().Function(function)(block, mismatch.types.data(),
                                           static_cast<int32_t>(mismatch.types.size()));
  EXPECT_EQ(result, 0);
  ASSERT_EQ(destination.Height(), 2u);
  ASSERT_EQ(destination.Width(), 3u);
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(destination.GetPixel(y, x), y * 3 + x);
  }
  // No information item, such as a failure reason, may be added to the destination either.
  EXPECT_EQ(destination.InfoCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ProcessMismatchTest,
    ::testing::Combine(::testing::Values("Process - Resize", "Process - Rotate",
                                         "Process - Grayscale", "Process - Brightness",
                                         "Process - Overimpose", "Process - Frame",
                                         "Process - Crop"),
                       ::testing::ValuesIn(kProcessMismatches)),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so the spaces and
      // dashes in the display names become underscores.
      std::string name = std::get<0>(info.param) + std::string("_") + std::get<1>(info.param).name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace stdfx_test
