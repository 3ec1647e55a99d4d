// The installed programs, run from an installed tree: the tree that `cmake --install` makes from
// this build under a temporary prefix, or the one QUORVANE_INSTALLED_PREFIX names (scripts/test
// points it at the Debian package unpacked into a temporary root). A first start through the
// menu launcher makes the data folder, the installed tools import a sample list into it and
// check it, the manual pages render without warnings, and the menu entry validates.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SystemProgram.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane {
namespace {

using testing::DirectorySnapshot;
using testing::FileText;
using testing::Names;
using testing::RunTool;
using testing::Snapshot;
using testing::SystemProgram;
using testing::TempDir;
using testing::ToolResult;

// True only for a regular file with at least one of the three execute bits set. The regular-file
// check matters because directories usually carry execute bits too, and a path that cannot be
// stat'ed counts as not executable.
bool Executable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// The suite shares one installed tree. SetUpTestSuite settles the prefix once, SetUp fails every
// test if the install run failed, and the tests do their own writing in TempDirs outside the
// prefix.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // An empty variable counts as unset. With a prefix given, nothing is installed: tree_ stays
    // null and install_ keeps its initial exit code 0, which lets SetUp pass.
    if (const char* given = std::getenv("QUORVANE_INSTALLED_PREFIX"); given && *given) {
      prefix_ = given;
      window_ = true;  // the package is always built with the window
      return;
    }
    tree_ = std::make_unique<TempDir>();
    prefix_ = tree_->path();
    // Taken from the build tree, not the installed one, so a window program that was built but not
    // installed fails the tests instead of switching their window checks off.
    window_ = Executable(QUORVANE_BINARY_DIR "/app/quorvane");
    const std::string cmake = SystemProgram("cmake");
    ASSERT_FALSE(cmake.empty()) << "cmake is not on PATH";
    install_ = RunTool(cmake, {"--install", QUORVANE_BINARY_DIR, "--prefix", prefix_}, prefix_);
  }
  // Drops the temporary tree when the suite ends rather than at static destruction; with a given
  // prefix the pointer is null and this does nothing.
  static void TearDownTestSuite() { tree_.reset(); }

  void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << install_.out << install_.err; }

  // The result is also compared with paths the tools print, so the prefix has to be spelled the
  // way they spell it.
  static std::string Path(const std::string& relative) { return prefix_ + "/" + relative; }

  static std::unique_ptr<TempDir> tree_;
  static std::string prefix_;
  static bool window_;
  static ToolResult install_;
};

std::unique_ptr<TempDir> Installed::tree_;
std::string Installed::prefix_;
bool Installed::window_ = false;
// Exit code 0 stands for "no install was needed" until SetUpTestSuite stores a real result.
ToolResult Installed::install_{0, "", ""};

TEST_F(Installed, FirstStartMakesTheDataFolderWhereTheInstalledToolsImportAndCheck) {
  const std::string table = Path("bin/quorvane-table");
  const std::string importer = Path("bin/quorvane-import");
  const std::string launcher = Path("libexec/quorvane/quorvane-start");
  for (const std::string& program : {table, importer, launcher}) {
    ASSERT_TRUE(Executable(program)) << program;
  }
  if (window_) {
    EXPECT_TRUE(Executable(Path("bin/quorvane")));
    EXPECT_TRUE(Executable(Path("bin/quorvane-assistant")));
  }

  // init on its own finds the installed layouts.
  TempDir plain;
  const ToolResult made = RunTool(table, {"init", "customer"}, plain.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find(" from " + Path("share/quorvane/customer.schema") + "\n"),
            std::string::npos)
      << made.out;

  // The first start in a home without a data folder makes ~/Quorvane.
  TempDir home;
  // HOME points into the test's own directory, so the launcher's default folder lands there and
  // not in the real home. The empty display variables leave it no screen to open a window on.
  const std::vector<std::string> env = {"HOME=" + home.path(), "DISPLAY=", "WAYLAND_DISPLAY="};
  const ToolResult prepared = RunTool(launcher, {"--prepare"}, home.path(), env);
  ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
  const std::string folder = home / "Quorvane";
  EXPECT_EQ(prepared.out, folder + "\n");
  EXPECT_EQ(prepared.err, "");
  // Two inits give four table files each, eight in all, beside help.txt and samples. The listing
  // shows samples as a single name, so the files in it are compared one by one below.
  EXPECT_EQ(Names(Snapshot(folder)),
            "bcustomer.adi\nbcustomer.adt\nbproduct.adi\nbproduct.adt\ncustomer.adi\n"
            "customer.adt\nhelp.txt\nproduct.adi\nproduct.adt\nsamples\n");
  EXPECT_EQ(FileText(folder + "/help.txt"), FileText(QUORVANE_SOURCE_DIR "/data/help.txt"));
  for (const char* sample : {"customers.csv", "products.csv", "products.txt", "customers-utf8.csv",
                             "customers-windows.csv", "products-de.csv"}) {
    EXPECT_EQ(FileText(folder + "/samples/" + sample),
              FileText(std::string(QUORVANE_SOURCE_DIR "/data/samples/") + sample))
        << sample;
  }

  // The sample's path is relative and resolves because the importer runs in the new data folder;
  // it therefore reads the installed copy, not the source tree's.
  const ToolResult imported = RunTool(
      importer,
      {"customers", "--columns", "1,2,3,4,5,6,7,8,9,10,11,12,13", "samples/customers.csv"}, folder);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The expected ending is 36 characters long, newline included, so finding it at size - 36 means
  // that nothing follows it.
  EXPECT_EQ(imported.out.rfind(" records imported into customer.adt\n"), imported.out.size() - 36);
  const ToolResult checked = RunTool(table, {"check", "customer.adt"}, folder);
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  // The count is the text before the first space: "12 records imported into customer.adt" gives
  // "12", and check must then report "sound, 12 records". Zero would agree on both sides as well,
  // so it is ruled out separately.
  const std::string count = imported.out.substr(0, imported.out.find(' '));
  EXPECT_EQ(checked.out, "customer.adt: sound, " + count + " records\n");
  EXPECT_NE(count, "0");

  // A later start uses the folder as it is.
  const DirectorySnapshot before = Snapshot(folder);
  const ToolResult again = RunTool(launcher, {"--prepare"}, home.path(), env);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Snapshot(folder) == before) << "the second start changed the data folder";
}

TEST_F(Installed, TheLauncherRefusesWhatItCannotUseAndSaysWhy) {
  const std::string launcher = Path("libexec/quorvane/quorvane-start");
  TempDir home;
  const std::vector<std::string> env = {"HOME=" + home.path(), "DISPLAY=", "WAYLAND_DISPLAY="};
  // The unnamed stream closes at the end of the statement, so the file is complete on disk before
  // the launcher runs.
  std::ofstream(home / "not-a-folder") << "a file";
  const ToolResult file = RunTool(launcher, {"--prepare", home / "not-a-folder"}, home.path(), env);
  EXPECT_EQ(file.exitCode, 1);
  EXPECT_EQ(file.err,
            "quorvane-start: cannot enter the data folder " + home / "not-a-folder" + "\n");
  // A folder that holds one table file but not its partners is used as it is, not filled up.
  std::filesystem::create_directory(home / "shop");
  std::ofstream(home / "shop/customer.adt") << "the shop's own table";
  const ToolResult kept = RunTool(launcher, {"--prepare", home / "shop"}, home.path(), env);
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(Names(Snapshot(home / "shop")), "customer.adt\n");
  // An unknown option and one folder too many are both usage errors with exit code 2, unlike the
  // unusable folder above, which gives 1.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--frobnicate"}, {"a", "b"}}) {
    const ToolResult wrong = RunTool(launcher, args, home.path(), env);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, "usage: quorvane-start [--prepare|--assistant] [FOLDER]\n");
  }
  EXPECT_EQ(Names(Snapshot(home.path())), "not-a-folder\nshop\n") << "nothing else was made";
}

// A broken installation, the launcher and quorvane-table without the record layouts: the first
// start stops with init's reason and does not go on to the window.
TEST_F(Installed, TheLauncherStopsWithInitsReasonWhenTheLayoutsAreMissing) {
  // The copies keep their places relative to each other, bin beside libexec/quorvane, because the
  // programs look for their companions within their own tree. No share folder is made, and that is
  // the fault under test.
  TempDir broken;
  std::filesystem::create_directories(broken / "libexec/quorvane");
  std::filesystem::create_directories(broken / "bin");
  std::filesystem::copy_file(Path("libexec/quorvane/quorvane-start"),
                             broken / "libexec/quorvane/quorvane-start");
  std::filesystem::copy_file(Path("bin/quorvane-table"), broken / "bin/quorvane-table");
  TempDir home;
  const ToolResult failed =
      RunTool(broken / "libexec/quorvane/quorvane-start", {"--prepare", home / "shop"}, home.path(),
              {"HOME=" + home.path(), "DISPLAY=", "WAYLAND_DISPLAY="});
  EXPECT_EQ(failed.exitCode, 1);
  // The message carries two program names: the launcher puts its own in front of the line it got
  // from quorvane-table.
  EXPECT_EQ(failed.err,
            "quorvane-start: quorvane-table: cannot read schema file: " + broken.path() +
                "/share/quorvane/customer.schema (No such file or directory)\n");
  EXPECT_EQ(failed.out, "");
  // The launcher has made the folder by the time init fails; is_empty would throw if it were not
  // there.
  EXPECT_TRUE(std::filesystem::is_empty(home / "shop")) << Names(Snapshot(home / "shop"));
}

TEST_F(Installed, TheManualPagesRenderWithoutWarnings) {
  const std::string man = SystemProgram("man");
  ASSERT_FALSE(man.empty()) << "man (man-db) is not on PATH; scripts/install-deps installs it";
  TempDir dir;
  std::vector<std::string> pages = {"quorvane", "quorvane-import", "quorvane-table"};
  if (window_) pages.push_back("quorvane-assistant");
  for (const std::string& page : pages) {
    const std::string file = Path("share/man/man1/") + page + ".1.gz";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // With -l, man formats this very file instead of searching for an installed page. The fixed
    // width and locale keep the text the same on every machine, and the empty MAN_KEEP_FORMATTING
    // lets man strip the bold and underline codes that would break the searches below.
    const ToolResult shown = RunTool(man, {"--warnings", "-E", "UTF-8", "-l", file}, dir.path(),
                                     {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MAN_KEEP_FORMATTING="});
    EXPECT_EQ(shown.exitCode, 0) << page << ": " << shown.err;
    // Formatting warnings go to the error stream and need not change the exit code, so it must be
    // empty too.
    EXPECT_EQ(shown.err, "") << page;
    EXPECT_NE(shown.out.find("NAME\n       " + page + " - "), std::string::npos)
        << shown.out.substr(0, 400);
    EXPECT_NE(shown.out.find("SYNOPSIS"), std::string::npos) << page;
  }
}

// PNG: the signature, then the IHDR chunk with the width and height as 4-byte big-endian numbers.
void ExpectPngOfSize(const std::string& path, int size) {
  // The 24 bytes needed are 8 of signature, 4 of chunk length, 4 of chunk type, then width at 16
  // and height at 20.
  const std::string png = FileText(path);
  ASSERT_GE(png.size(), 24u) << path;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto number = [&](size_t at) {
    int value = 0;
    // Without the cast, bytes from 0x80 up would count as negative where char is signed. The bytes
    // 00 00 00 20 give 32.
    for (size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(png[i]);
    return value;
  };
  EXPECT_EQ(number(16), size);
  EXPECT_EQ(number(20), size);
}

TEST_F(Installed, TheMenuEntryValidatesAndStartsTheLauncherWithTheIcon) {
  if (!window_) GTEST_SKIP() << "this build has no window, so no menu entry";
  const std::string validate = SystemProgram("desktop-file-validate");
  ASSERT_FALSE(validate.empty())
      << "desktop-file-validate (desktop-file-utils) is not on PATH; scripts/install-deps "
         "installs it";
  // The window's entry, and the import assistant's, which the launcher starts with --assistant.
  for (const auto& [name, launcher] :
       {std::pair<std::string, std::string>{"quorvane", "/libexec/quorvane/quorvane-start"},
        {"quorvane-assistant", "/libexec/quorvane/quorvane-start --assistant"}}) {
    const std::string entry = Path("share/applications/" + name + ".desktop");
    ASSERT_TRUE(std::filesystem::exists(entry)) << entry;
    TempDir dir;
    const ToolResult valid = RunTool(validate, {entry}, dir.path());
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    // The validator can print warnings and hints and still exit with 0, so its output must be
    // empty as well.
    EXPECT_EQ(valid.out + valid.err, "");

    const std::string text = FileText(entry);
    // The leading newline ties the match to the start of a line, so a TryExec= key is not mistaken
    // for it.
    const size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << text;
    // "\nExec=" is 6 characters: found at 10 with the line ending at 40, the command starts at 16
    // and is 40 - 10 - 6 = 24 long. The search for the end starts at exec + 1 to step over the
    // newline that begins the match.
    const std::string command = text.substr(exec + 6, text.find('\n', exec + 1) - exec - 6);
    ASSERT_GE(command.size(), launcher.size());
    // Only the end is compared, leaving the directory in front free. The size check above keeps
    // the subtraction from wrapping round.
    EXPECT_EQ(command.substr(command.size() - launcher.size()), launcher) << command;
    EXPECT_NE(text.find("\nIcon=quorvane\n"), std::string::npos) << text;
  }

  // The entry names its icon without folder or extension, so the theme must hold files called
  // quorvane, here a 32-pixel PNG and a scalable SVG.
  ExpectPngOfSize(Path("share/icons/hicolor/32x32/apps/quorvane.png"), 32);
  const std::string svg = FileText(Path("share/icons/hicolor/scalable/apps/quorvane.svg"));
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\""),
            std::string::npos);
  EXPECT_NE(svg.find("<rect "), std::string::npos);
}

}  // namespace
}  // namespace quorvane
