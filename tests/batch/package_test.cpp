// The Debian package that `cpack -G DEB` builds from the build tree: its file list, its
// dependencies, and pixbrook-batch run from the unpacked package.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using testing::HasSubstr;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// Result of one shell command, with -1 as the exit code when the command could not be started or
// did not exit normally.
struct Output {
  int exitCode;
  std::string text;  // standard output and error together
};

// The whole command line goes to /bin/sh through popen, with stderr sent to the same pipe.
Output Shell(const std::string& command) {
  // If popen fails, the unique_ptr is null and pclose is never called on it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), &pclose);
  if (!pipe) return {-1, "cannot run " + command};
  std::string text;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) text.append(buffer.data(), n);
  // The pipe is released before pclose so that the unique_ptr does not close the stream a second
  // time; pclose returns the wait status of the shell.
  int status = pclose(pipe.release());
  // A command killed by a signal gives -1 rather than a made-up exit code.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Wraps the text in single quotes for the shell; each embedded quote closes the quoting, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One package for every test: building it stages the whole install.
class PackageTest : public testing::Test {
 protected:
  // Runs once before the suite; mkdtemp replaces the XXXXXX in place, which is why the pattern's
  // own buffer is passed.
  static void SetUpTestSuite() {
    std::string pattern = testing::TempDir() + "/pxbpackageXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      // problem_ is set on every path, so SetUp can always dereference it.
      problem_ = new std::string("cannot make a scratch folder");
      return;
    }
    dir_ = new std::string(pattern + "/");
    problem_ = new std::string(BuildAndUnpack());
  }

  // "" when the package was built and unpacked into dir_/root; otherwise what went wrong.
  static std::string BuildAndUnpack() {
    // Builds from the CPack configuration in the build tree, with the output directory under the
    // scratch folder.
    Output cpack = Shell("cpack -G DEB --config " +
                         Quote(std::string(PXB_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                         Quote(*dir_ + "package"));
    if (cpack.exitCode != 0) return "cpack failed:\n" + cpack.text;
    // If several .deb files are produced, the last one the iterator yields is kept.
    for (const fs::directory_entry& entry : fs::directory_iterator(*dir_ + "package")) {
      if (entry.path().extension() == ".deb") deb_ = new std::string(entry.path().string());
    }
    // deb_ is still null when no .deb file was found.
    if (deb_ == nullptr) return "no .deb in " + *dir_ + "package";
    // Extracts only the data archive, without running any maintainer scripts, into dir_/root.
    Output unpack = Shell("dpkg-deb -x " + Quote(*deb_) + " " + Quote(*dir_ + "root"));
    if (unpack.exitCode != 0) return "dpkg-deb -x failed:\n" + unpack.text;
    return "";
  }
  // Removes the scratch folder and frees the three strings, then resets the pointers so a later
  // suite starts from null.
  static void TearDownTestSuite() {
    if (dir_ != nullptr) fs::remove_all(*dir_);
    delete dir_;
    delete deb_;
    delete problem_;
    dir_ = nullptr;
    deb_ = nullptr;
    problem_ = nullptr;
  }
  // Every test stops here with the build or unpack message when the suite setup failed.
  void SetUp() override { ASSERT_EQ(*problem_, ""); }

  // Scratch folder with a trailing slash; null until SetUpTestSuite succeeds with mkdtemp.
  static std::string* dir_;
  // Path of the built .deb; null when cpack produced none.
  static std::string* deb_;
  // Empty string on success, otherwise the reason the package could not be prepared.
  static std::string* problem_;
};

std::string* PackageTest::dir_ = nullptr;
std::string* PackageTest::deb_ = nullptr;
std::string* PackageTest::problem_ = nullptr;

TEST_F(PackageTest, InstallsTheProgramsOnThePathAndTheManualPage) {
  // dpkg-deb -c lists the archive like tar -tv; each expected entry includes its leading space and
  // trailing newline so that a path cannot match as a prefix of a longer one.
  Output list = Shell("dpkg-deb -c " + Quote(*deb_));
  ASSERT_EQ(list.exitCode, 0) << list.text;
  // The two commands in /usr/bin must be relative links into /usr/lib/pixbrook, where the plugins
  // folder sits beside the binaries.
  for (const char* entry : {
           " ./usr/bin/pixbrook -> ../lib/pixbrook/pixbrook\n",
           " ./usr/bin/pixbrook-batch -> ../lib/pixbrook/pixbrook-batch\n",
           " ./usr/lib/pixbrook/pixbrook\n",
           " ./usr/lib/pixbrook/pixbrook-batch\n",
           " ./usr/lib/pixbrook/libqorcore.so\n",
           " ./usr/lib/pixbrook/libpxbtextwatermark.so\n",
           " ./usr/lib/pixbrook/libpxbheifdecode.so\n",
           " ./usr/lib/pixbrook/plugins/stdfx.so\n",
           " ./usr/lib/pixbrook/plugins/jpegfx.so\n",
           " ./usr/lib/pixbrook/plugins/pxb-rawdecode\n",
           " ./usr/lib/pixbrook/language_english.txt\n",
           " ./usr/share/man/man1/pixbrook-batch.1.gz\n",
           " ./usr/share/applications/pixbrook.desktop\n",
       }) {
    EXPECT_THAT(list.text, HasSubstr(entry));
  }
  // Nothing outside /usr, nothing of /usr/local, no tests or benchmarks.
  EXPECT_THAT(list.text, Not(HasSubstr(" ./etc/")));
  // Ensures no path was installed under /usr/local.
  EXPECT_THAT(list.text, Not(HasSubstr(" ./usr/local/")));
  // Test and benchmark targets are recognised only by these name fragments.
  EXPECT_THAT(list.text, Not(HasSubstr("_tests")));
  EXPECT_THAT(list.text, Not(HasSubstr("bench")));

  // The man page is read from the unpacked tree, not from the archive listing, so its compressed
  // content is checked too.
  Output page = Shell("gzip -dc " + Quote(*dir_ + "root/usr/share/man/man1/pixbrook-batch.1.gz"));
  EXPECT_EQ(page.exitCode, 0);
  EXPECT_THAT(page.text, testing::StartsWith(".TH PIXBROOK-BATCH 1"));
  std::ifstream desktop(*dir_ + "root/usr/share/applications/pixbrook.desktop");
  // Reads the whole desktop file into one string so the Exec line can be matched with the newlines
  // around it.
  std::string text((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("\nExec=/usr/bin/pixbrook %F\n"));  // the packaged link
}

TEST_F(PackageTest, DependsOnTheLibrariesTheProgramsLoad) {
  // Prints only the Depends field of the control file.
  Output depends = Shell("dpkg-deb -f " + Quote(*deb_) + " Depends");
  ASSERT_EQ(depends.exitCode, 0) << depends.text;
  // The window, the codecs, the raw decoder, the network client, the text watermark, and what
  // Qt and the watermark load without a link.
  for (const char* package : {"libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6",
                              "libjpeg62-turbo", "libpng16-16", "libtiff6", "libgif7", "libwebp7",
                              "libheif1", "libraw20", "libssl3", "libpangocairo-1.0-0",
                              "qt6-qpa-plugins", "fonts-dejavu-core"}) {
    std::string name;
    // Escapes '+' for the regular expression, so libstdc++6 becomes libstdc\+\+6.
    for (const char* c = package; *c != '\0'; ++c) name += *c == '+' ? std::string("\\+") : std::string(1, *c);
    // The package must start the field or follow ", ", and must be followed by a space (a version
    // constraint), a comma or the end of the line, so a name that only starts the same way does
    // not match.
    EXPECT_THAT(depends.text, testing::ContainsRegex("(^|, )" + name + "[ ,\n]")) << package;
  }
  // No development package may appear among the runtime dependencies.
  EXPECT_THAT(depends.text, Not(HasSubstr("-dev")));
  // The text is compared whole, including the newline that dpkg-deb prints after the field.
  EXPECT_THAT(Shell("dpkg-deb -f " + Quote(*deb_) + " Package").text, "pixbrook\n");
}

TEST_F(PackageTest, BatchRunsFromTheUnpackedPackage) {
  const std::string root = *dir_ + "root";
  // Points the program's home at the scratch folder so the run does not read or write the real
  // user's settings.
  const std::string env = "PIXBROOK_HOME=" + Quote(*dir_ + "home") + " ";
  // Runs through the /usr/bin link, so the program has to find its libraries and plugins from
  // where the link points.
  Output help = Shell(env + Quote(root + "/usr/bin/pixbrook-batch") + " --help");
  EXPECT_EQ(help.exitCode, 0) << help.text;
  EXPECT_THAT(help.text, HasSubstr("--resize SIZE"));

  // Its plugins load from beside it: a bitmap converted to PNG.
  std::string bitmap(54 + 4 * 12, '\x40');  // 4 x 4, rows of 12 bytes
  const unsigned char header[54] = {'B', 'M', 54 + 48, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
  // Copies the header over the front of the filler string; the remaining bytes are pixel data.
  std::copy(std::begin(header), std::end(header), bitmap.begin());
  std::ofstream(*dir_ + "a.bmp", std::ios::binary) << bitmap;
  // Runs in quiet mode with an explicit output folder; the PNG writer comes from a plugin, so
  // success shows the plugins loaded from the unpacked tree.
  Output run = Shell(env + Quote(root + "/usr/bin/pixbrook-batch") + " -q -o " + Quote(*dir_ + "out") +
                   " --to png " + Quote(*dir_ + "a.bmp"));
  EXPECT_EQ(run.exitCode, 0) << run.text;
  EXPECT_TRUE(fs::exists(*dir_ + "out/a.png")) << run.text;

  // The text renderer, which the plugin loads from the folder above its own only when it draws.
  Output text = Shell(env + Quote(root + "/usr/bin/pixbrook-batch") + " -q -o " +
                      Quote(*dir_ + "text") + " --watermark-text Pixbrook --to png " +
                      Quote(*dir_ + "a.bmp"));
  // A watermark run is what makes the plugin load the text renderer, so this step fails if that
  // library is missing from the package.
  EXPECT_EQ(text.exitCode, 0) << text.text;
  EXPECT_TRUE(fs::exists(*dir_ + "text/a.png")) << text.text;
}

}  // namespace
