// One plugin library through its wrapper, and the guarded calling routine of the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/qor_image.h"
#include "pluginhost/plugin_folder.h"
#include "pluginhost/plugincall.h"
#include "pluginhost/stdfuncdll.h"

namespace {

using pxb::testing::BuiltPlugin;
using StandardFunctionDLL::StdFuncDLL;

// Builds the path of a test fixture library, so "codec" becomes
// "<PXB_FIXTURE_PLUGIN_DIR>/fixture_codec.so".
std::string Fixture(const std::string& name) {
  return std::string(PXB_FIXTURE_PLUGIN_DIR) + "/fixture_" + name + ".so";
}

TEST(StdFuncDLLTest, UnusableFilesLeaveTheWrapperEmpty) {
  // Covers a path that does not exist, two fixture libraries that Load rejects, and the fixture
  // directory itself rather than a file.
  for (const std::string& path : {std::string("/nonexistent/stdfx.so"), Fixture("missingexport"),
                                  Fixture("badcount"), std::string(PXB_FIXTURE_PLUGIN_DIR)}) {
    StdFuncDLL library;
    EXPECT_FALSE(library.Load(path.c_str())) << path;
    EXPECT_FALSE(library.Usable());
    EXPECT_EQ(library.Count(), 0);
    EXPECT_EQ(library.FindFunction("Process - Never Registered"), nullptr);
    // An empty wrapper reports -1 as its last loader index, not 0.
    EXPECT_EQ(library.LastLoader(), -1);
  }
}

TEST(StdFuncDLLTest, FindsFunctionsByExactNameAndTheLastLoader) {
  StdFuncDLL library;
  ASSERT_TRUE(library.Load(BuiltPlugin("stdfx.so").c_str()));
  EXPECT_EQ(library.Count(), 10);
  EXPECT_EQ(library.LastLoader(), 1);
  // FindFunction matches the whole name byte for byte, so the shorter and longer names below both
  // give null.
  EXPECT_EQ(library.FindFunction("Save - Save Bitmap"), library.FunctionPointer(2));
  EXPECT_NE(library.FunctionPointer(2), library.FunctionPointer(1));
  EXPECT_EQ(library.FindFunction("Save - Save"), nullptr);
  EXPECT_EQ(library.FindFunction("Save - Save Bitmap2"), nullptr);
  // Index 10 is one past the last of the 10 functions, so it yields null.
  EXPECT_EQ(library.FunctionPointer(10), nullptr);
  char name[pxb::plugin::kNameBufferSize];
  EXPECT_TRUE(library.FunctionName(8, name));
  EXPECT_STREQ(name, "Process - Frame");
  EXPECT_TRUE(library.FunctionName(9, name));
  EXPECT_STREQ(name, "Process - Crop");
  // An index out of range returns false but still writes an empty string into the buffer.
  EXPECT_FALSE(library.FunctionName(10, name));
  EXPECT_STREQ(name, "");

  StdFuncDLL codec;
  ASSERT_TRUE(codec.Load(Fixture("codec").c_str()));
  EXPECT_EQ(codec.LastLoader(), 2);  // "Load - Codec" follows "Load - Codec Preview"
}

TEST(PluginCallTest, AnExceptionInsideThePluginIsAFailedCall) {
  StdFuncDLL library;
  ASSERT_TRUE(library.Load(Fixture("throwing").c_str()));
  ns_qorlib::qor_Image64bitRGB image;
  pxb::plugin::CallOutcome outcome =
      pxb::plugin::CallLoad(library.FindFunction("Load - Throwing"), "/x.thr", &image, "");
  EXPECT_TRUE(outcome.threw);
  EXPECT_FALSE(outcome.Succeeded()) << "the result slot still holds the preset 0";

  // A null entry is not called at all and reports -1 as its result.
  outcome = pxb::plugin::CallLoad(nullptr, "/x.thr", &image, "");
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(outcome.result, -1);
}

}  // namespace
