// --help and --version of both tools, and their manual pages: the synopsis that --help prints is
// the manual page's SYNOPSIS, and every option and command the usage text names has its entry in
// the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ToolPaths.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane {
namespace {

using testing::FileText;
using testing::RunTool;
using testing::TempDir;
using testing::ToolResult;

struct Tool {
  std::string name;
  std::string path;
};

const std::vector<Tool> kTools = {{"quorvane-import", QUORVANE_IMPORT_TOOL},
                                  {"quorvane-table", QUORVANE_TABLE_TOOL}};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The project's version as the build knows it, from the CMake cache of this build.
std::string ProjectVersion() {
  static const std::regex kEntry("^CMAKE_PROJECT_VERSION:STATIC=(.*)$");
  for (const std::string& line : Lines(FileText(QUORVANE_BINARY_DIR "/CMakeCache.txt"))) {
    std::smatch match;
    if (std::regex_match(line, match, kEntry)) return match[1];
  }
  return std::string();
}

// The synopsis lines of a usage text: the first after "usage: ", the following ones indented,
// up to the first empty line.
std::vector<std::string> UsageSynopsis(const std::string& usage) {
  std::vector<std::string> synopsis;
  for (const std::string& line : Lines(usage)) {
    if (line.empty()) break;
    const size_t start = line.find_first_not_of(' ', synopsis.empty() ? 7 : 0);
    synopsis.push_back(line.substr(start));
  }
  return synopsis;
}

// The lines of one section ("# SYNOPSIS" up to the next heading) of a manual page's scdoc
// source, empty lines left out.
std::vector<std::string> ManualSection(const std::string& source, const std::string& heading) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : Lines(source)) {
    if (line.rfind("# ", 0) == 0) {
      inside = line == "# " + heading;
    } else if (inside && !line.empty()) {
      section.push_back(line);
    }
  }
  return section;
}

// A line of scdoc source as it reads: bold (*) and underline (_) marks and escapes removed.
std::string PlainText(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      text += line[++i];
    } else if (line[i] != '*' && line[i] != '_') {
      text += line[i];
    }
  }
  return text;
}

std::string ManualSource(const std::string& tool) {
  return FileText(QUORVANE_SOURCE_DIR "/dist/man/" + tool + ".1.scd");
}

TEST(ToolHelp, HelpPrintsTheUsageAndVersionTheProjectVersionBothExitingZero) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty()) << "no project version in the build's CMake cache";
  TempDir dir;
  for (const Tool& tool : kTools) {
    for (const char* option : {"--help", "-h"}) {
      const ToolResult help = RunTool(tool.path, {option}, dir.path());
      EXPECT_EQ(help.exitCode, 0) << tool.name << " " << option;
      EXPECT_EQ(help.out.rfind("usage: " + tool.name + " ", 0), 0u) << help.out;
      EXPECT_EQ(help.err, "") << tool.name << " " << option;
    }
    const ToolResult shown = RunTool(tool.path, {"--version"}, dir.path());
    EXPECT_EQ(shown.exitCode, 0) << tool.name;
    EXPECT_EQ(shown.out, tool.name + " " + version + "\n");
    EXPECT_EQ(shown.err, "");
    // A usage error prints the same text, on standard error.
    const ToolResult wrong = RunTool(tool.path, {"--no-such-option"}, dir.path());
    EXPECT_EQ(wrong.exitCode, 2) << tool.name;
    EXPECT_NE(wrong.err.find(RunTool(tool.path, {"--help"}, dir.path()).out), std::string::npos)
        << wrong.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "--help and --version write no file";
}

TEST(ToolHelp, TheManualPageSynopsisIsTheUsageSynopsis) {
  TempDir dir;
  for (const Tool& tool : kTools) {
    const std::vector<std::string> usage =
        UsageSynopsis(RunTool(tool.path, {"--help"}, dir.path()).out);
    ASSERT_GE(usage.size(), 2u) << tool.name;
    std::vector<std::string> manual;
    for (const std::string& line : ManualSection(ManualSource(tool.name), "SYNOPSIS")) {
      manual.push_back(PlainText(line));
    }
    EXPECT_EQ(manual, usage) << tool.name;
  }
}

// Every option the usage text lists ("  --name ...") and every command of quorvane-table has an
// entry in the manual page: a line of its own that starts with the name in bold.
TEST(ToolHelp, EveryOptionAndCommandOfTheUsageHasItsEntryInTheManualPage) {
  static const std::regex kListed("^  (--?[a-z](?:[a-z-]*[a-z])?|[a-z][a-z-]*[a-z])\\b.*");
  TempDir dir;
  for (const Tool& tool : kTools) {
    const std::string source = ManualSource(tool.name);
    std::vector<std::string> entries;
    for (const std::string& line : Lines(source)) {
      if (line.rfind("*", 0) == 0) entries.push_back(line);
    }
    int listed = 0;
    for (const std::string& line : Lines(RunTool(tool.path, {"--help"}, dir.path()).out)) {
      std::smatch match;
      if (!std::regex_match(line, match, kListed)) continue;
      ++listed;
      const std::string entry = "*" + match[1].str() + "*";
      bool found = false;
      for (const std::string& candidate : entries) {
        found = found || candidate == entry || candidate.rfind(entry + " ", 0) == 0;
      }
      EXPECT_TRUE(found) << tool.name << ": no entry " << entry << " in its manual page";
    }
    EXPECT_GE(listed, 2) << tool.name << ": the usage text lists no options";
  }
}

}  // namespace
}  // namespace quorvane
