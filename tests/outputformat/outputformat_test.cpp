/*
 * Exercises PXBOutputFormat and PXBOperation against real files in a fresh temporary folder per
 * test. A format definition is an INI document with a FormatData section, and each operation's
 * options sit in a separate option-text file that Save writes beside the definition as
 * <name>.ext.<n>.pbfex. Tests either write definitions by hand or build operations in memory, then
 * Load, Save and reload. They read the saved INI back through pxb::IniDocument to check key names,
 * ordering by operation index, option-file paths and encrypted credentials. Save's return codes
 * show which file could not be written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outputformat/Outputformat.h"
#include "platform/inifile.h"
#include "upload/Cryptservices.h"

namespace fs = std::filesystem;
using ns_qorlib::qor_String;

namespace {

class FormatTest : public testing::Test {
 protected:
  // mkdtemp fills in the trailing XXXXXX in place, so pattern becomes the folder path; the ASSERT
  // stops the test when no folder could be made.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/pxbfmtXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // remove_all also deletes the option files Save wrote beside the definitions.
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, const std::string& text) {
    // Binary mode keeps "\r\n" exactly as given, so the loader sees the line ends the test wrote;
    // the temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Returns the file byte for byte, or an empty string when it cannot be opened.
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
  }

  // Lists each operation's Index in the format's current storage order, which is how the tests
  // check ordering after Load and AddOrReplaceOperation.
  static std::vector<int32_t> Indices(const PXBOutputFormat& format) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < format.OperationCount(); ++i) out.push_back(format.Operation(i)->Index());
    return out;
  }

  std::string dir_;
};

// Operations written as 0, 1, 2 carry Parameter 1 values 65100, 1010 and 65010, and Load stores
// them sorted by that value as Index: 1010, 65010, 65100. Save then numbers them in that order, so
// the save step that was Operation 0 becomes Operation 2.
TEST_F(FormatTest, LoadOrdersOperationsByIndexAndSaveNumbersThemInThatOrder) {
  std::string pbf = Path("web.pbf");
  // The save step's option file; its text must reach the saved copy unchanged.
  Write(Path("a.pbfex"), "[Save - GIF]\r\nOutputMode=1\r\n");
  Write(pbf,
        "[FormatData]\r\nOutputDirectory=/out\r\nOperationCount=3\r\n"
        "Operation 0 Name=Save - Save Bitmap\r\nOperation 0 Parameter 0=" + Path("a.pbfex") +
            "\r\nOperation 0 Parameter 1=65100\r\n"
            "Operation 1 Name=Process - Brightness\r\nOperation 1 Parameter 1=1010\r\n"
            "Operation 2 Name=Process - Resize\r\nOperation 2 Parameter 1=65010\r\n");
  PXBOutputFormat format;
  ASSERT_EQ(format.Load(pbf.c_str()), 0);
  EXPECT_EQ(Indices(format), (std::vector<int32_t>{1010, 65010, 65100}));
  EXPECT_STREQ(format.OutputDirectory().CStr(), "/out");
  EXPECT_EQ(format.LogOverwrite(), 1);  // the default when the key is missing
  // After sorting, the save step sits at position 2, so its option text comes from a.pbfex.
  EXPECT_EQ(format.Operation(2)->OptionTextBlock(), "[Save - GIF]\r\nOutputMode=1\r\n");

  std::string copy = Path("copy.pbf");
  ASSERT_EQ(format.Save(copy.c_str()), PXBOutputFormat::kSaved);
  pxb::IniDocument ini;
  ini.Load(copy);
  EXPECT_EQ(ini.ReadString("FormatData", "Operation 0 Name", ""), "Process - Brightness");
  EXPECT_EQ(ini.ReadInteger("FormatData", "Operation 2 Parameter 1", 0), 65100);
  EXPECT_EQ(ini.ReadString("FormatData", "Operation 2 Parameter 0", ""), Path("copy.ext.2.pbfex"));
  EXPECT_EQ(Read(Path("copy.ext.2.pbfex")), "[Save - GIF]\r\nOutputMode=1\r\n");
  // Every operation gets an option file on Save, even one loaded without any, and the in-memory
  // operation then points at its new file.
  EXPECT_TRUE(fs::exists(Path("copy.ext.0.pbfex")));
  EXPECT_STREQ(format.Operation(0)->OptionFile().CStr(), Path("copy.ext.0.pbfex").c_str());
}

// Operation 1 has no Name, so loading stops there even though OperationCount says 3 and operation
// 2 is named.
TEST_F(FormatTest, EmptyNameEndsTheOperationLoop) {
  Write(Path("f.pbf"),
        "[FormatData]\nOperationCount=3\nOperation 0 Name=Process - Resize\n"
        "Operation 0 Parameter 1=65010\nOperation 2 Name=Process - Rotate\n");
  PXBOutputFormat format;
  format.Load(Path("f.pbf").c_str());
  EXPECT_EQ(format.OperationCount(), 1u);
}

TEST_F(FormatTest, GarbageOrMissingDefinitionLoadsAsEmptyFormat) {
  std::string garbage(5000, '\0');
  // Arbitrary binary bytes precede the section, so unparseable lines must be skipped rather than
  // end the load.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
  garbage += "\n[FormatData]\nOperationCount=2147483647\nOperation 0 Name=x\n";
  Write(Path("g.pbf"), garbage);
  PXBOutputFormat format;
  EXPECT_EQ(format.Load(Path("g.pbf").c_str()), 0);
  EXPECT_EQ(format.OperationCount(), 1u);  // the huge count stops at the first missing name
  // A missing file also returns 0 and resets the format: earlier operations are dropped and
  // OutputOperation is -1.
  EXPECT_EQ(format.Load(Path("missing.pbf").c_str()), 0);
  EXPECT_EQ(format.OperationCount(), 0u);
  EXPECT_EQ(format.OutputOperation(), -1);
}

// AddOrReplaceOperation returns 1 when it appends a new index and 0 when it replaces the operation
// with the same index in its place; Save writes by ascending index, so the reloaded order differs
// from the in-memory one.
TEST_F(FormatTest, AddOrReplaceKeepsPlaceAndSaveWritesIndexOrder) {
  PXBOutputFormat format;
  PXBOperation rotate(kOperationRotate, "Process - Rotate", "");
  rotate.AddSection("Process - Rotate");
  rotate.AddInt("Direction", 1);
  EXPECT_EQ(format.AddOrReplaceOperation(rotate), 1);
  PXBOperation save(kOperationSaveJpeg, "Save - Save JPEG", "");
  EXPECT_EQ(format.AddOrReplaceOperation(save), 1);
  PXBOperation grey(kOperationGrayscale, "Process - Grayscale", "");
  EXPECT_EQ(format.AddOrReplaceOperation(grey), 1);
  EXPECT_EQ(Indices(format), (std::vector<int32_t>{65020, 65102, 1040}));  // appended

  PXBOperation rotateAgain(kOperationRotate, "Process - Rotate", "");
  rotateAgain.AddSection("Process - Rotate");
  rotateAgain.AddInt("Direction", 3);
  EXPECT_EQ(format.AddOrReplaceOperation(rotateAgain), 0);
  EXPECT_EQ(format.Operation(0)->OptionTextBlock(), "[Process - Rotate]\r\nDirection=3\r\n");

  ASSERT_EQ(format.Save(Path("x.pbf").c_str()), 0);
  PXBOutputFormat back;
  back.Load(Path("x.pbf").c_str());
  EXPECT_EQ(Indices(back), (std::vector<int32_t>{1040, 65020, 65102}));
  EXPECT_EQ(back.FindOperation(kOperationRotate)->OptionTextBlock(),
            "[Process - Rotate]\r\nDirection=3\r\n");
  // 0 when an operation with that index was removed, -1 when none has it.
  EXPECT_EQ(format.RemoveOperation(kOperationGrayscale), 0);
  EXPECT_EQ(format.RemoveOperation(4242), -1);
}

// Each option line loses trailing spaces and tabs and ends in "\r\n". Bools become 1 and 0, and
// 0xFFFFFFFF is written as -1, the same 32 bits read as signed.
TEST_F(FormatTest, OptionTextLosesTrailingBlanksKeepsBlankAndLongLines) {
  PXBOperation op(kOperationOverimpose, "Process - Overimpose", "");
  op.AddSection("Process - Overimpose");
  op.AddValue("Text", "hello  \t");
  op.AddBool("Tile", true);
  op.AddBool("Bold", false);
  op.AddFloat("Opacity", 0.5);
  op.AddUnsigned("Color", 0xFFFFFFFFu);
  EXPECT_EQ(op.OptionTextBlock(),
            "[Process - Overimpose]\r\nText=hello\r\nTile=1\r\nBold=0\r\nOpacity=0.5\r\n"
            "Color=-1\r\n");

  // A 10000-character value rules out truncation of long lines; the blank line between A and B is
  // kept, and the final "B=2" gains a line end.
  std::string longValue(10000, 'w');
  Write(Path("o.pbfex"), "[S]\nA=" + longValue + "   \n\nB=2");
  PXBOperation loaded(1, "x", qor_String(Path("o.pbfex").c_str()));
  EXPECT_EQ(loaded.OptionTextBlock(), "[S]\r\nA=" + longValue + "\r\n\r\nB=2\r\n");
  // A missing option file yields empty option text rather than an error, and LoadOptionText("")
  // returns 1.
  PXBOperation missing(1, "x", qor_String(Path("none.pbfex").c_str()));
  EXPECT_EQ(missing.OptionText().Count(), 0u);
  EXPECT_EQ(missing.LoadOptionText(""), 1);
}

// Whether or not keys of the two removed operations linger from the first save, reload must honour
// the second save's count and yield one operation.
TEST_F(FormatTest, StaleKeysOfALongerFormatAreIgnored) {
  PXBOutputFormat format;
  for (int32_t index : {kOperationResize, kOperationRotate, kOperationSaveJpeg}) {
    format.AddOrReplaceOperation(PXBOperation(index, "Process - X", ""));
  }
  format.Save(Path("s.pbf").c_str());
  format.RemoveOperation(kOperationRotate);
  format.RemoveOperation(kOperationSaveJpeg);
  format.Save(Path("s.pbf").c_str());
  PXBOutputFormat back;
  back.Load(Path("s.pbf").c_str());
  EXPECT_EQ(back.OperationCount(), 1u);
}

// Save stores option-file paths as full paths under old/, yet after the folder is renamed the
// reload must still find the option text.
TEST_F(FormatTest, MovedFormatFolderStillFindsItsOptionFiles) {
  PXBOutputFormat format;
  PXBOperation rotate(kOperationRotate, "Process - Rotate", "");
  rotate.AddSection("Process - Rotate");
  rotate.AddInt("Direction", 2);
  format.AddOrReplaceOperation(rotate);
  fs::create_directory(Path("old"));
  format.Save(Path("old/f.pbf").c_str());
  fs::rename(Path("old"), Path("new"));
  PXBOutputFormat back;
  back.Load(Path("new/f.pbf").c_str());
  ASSERT_EQ(back.OperationCount(), 1u);
  EXPECT_EQ(back.Operation(0)->OptionTextBlock(), "[Process - Rotate]\r\nDirection=2\r\n");
}

// The password must not appear in the saved text, and two saves of the same format must give
// identical files. The 9-character password is stored as 18 hex digits, two per byte.
TEST_F(FormatTest, CredentialsAreEncryptedAndReadOnlyWithTheFlag) {
  PXBOutputFormat format;
  format.SetPicasaUpload(1, "someone@example.org", "p4ssw0rd!");
  format.SetFacebookUpload(1);
  ASSERT_EQ(format.Save(Path("c.pbf").c_str()), 0);
  std::string first = Read(Path("c.pbf"));
  EXPECT_EQ(first.find("p4ssw0rd"), std::string::npos);
  ASSERT_EQ(format.Save(Path("c.pbf").c_str()), 0);
  EXPECT_EQ(Read(Path("c.pbf")), first);  // identical text for identical saves

  pxb::IniDocument ini;
  ini.Load(Path("c.pbf"));
  std::string hex = ini.ReadString("PicassaOptions", "Password", "");
  EXPECT_EQ(hex.size(), 18u);
  // Upper-casing the hex digits must not change the decoded password.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ini.WriteString("PicassaOptions", "Password", hex);
  ini.Save(Path("c.pbf"));

  PXBOutputFormat back;
  back.Load(Path("c.pbf").c_str());
  EXPECT_STREQ(back.PicasaUser().CStr(), "someone@example.org");
  EXPECT_STREQ(back.PicasaPassword().CStr(), "p4ssw0rd!");  // upper-case digits read the same
  EXPECT_EQ(back.FacebookUpload(), 1);

  // With the upload flag off, reload leaves both user and password empty.
  ini.WriteInteger("PicassaOptions", "UploadToPicassa", 0);
  ini.Save(Path("c.pbf"));
  back.Load(Path("c.pbf").c_str());
  EXPECT_STREQ(back.PicasaUser().CStr(), "");
  EXPECT_STREQ(back.PicasaPassword().CStr(), "");
}

// A definition that cannot be created gives kDefinitionNotWritten. A folder in the place of option
// file 0 gives kOptionFileNotWritten, while the definition itself is still written.
TEST_F(FormatTest, SaveReportsWhatCouldNotBeWritten) {
  PXBOutputFormat format;
  format.AddOrReplaceOperation(PXBOperation(kOperationResize, "Process - Resize", ""));
  EXPECT_EQ(format.Save(Path("no/such/dir/f.pbf").c_str()), PXBOutputFormat::kDefinitionNotWritten);
  fs::create_directory(Path("f.ext.0.pbfex"));  // a directory where the option file goes
  EXPECT_EQ(format.Save(Path("f.pbf").c_str()), PXBOutputFormat::kOptionFileNotWritten);
  EXPECT_TRUE(fs::exists(Path("f.pbf")));
}

// Only a final extension is replaced: "/f.d/web" has none, so the dot in the folder name stays and
// ".ext.0.pbfex" is appended.
TEST(OptionFilePathTest, ReplacesTheDefinitionExtension) {
  EXPECT_EQ(PXBOutputFormat::OptionFilePath("/formats/web.pbf", 1), "/formats/web.ext.1.pbfex");
  EXPECT_EQ(PXBOutputFormat::OptionFilePath("/f.d/web", 0), "/f.d/web.ext.0.pbfex");
}

}  // namespace
