// Every quorvane-import example of the README runs as written on the shipped samples, in a fresh
// copy of the demo directory (the blank tables and the samples), and finds nothing to refuse or
// to warn of: the examples are what a new user types first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

// The words of a command line as a shell splits it: blanks between words, '...' quotes a word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The README's example command lines of quorvane-import: "Example: `...`", "$ ..." and the lines
// of its code blocks that begin with the tool's name (not the synopsis, whose lines hold [ or |).
std::vector<std::string> Examples() {
  std::ifstream readme(QUORVANE_SOURCE_DIR "/README.md");
  std::vector<std::string> examples;
  std::string line;
  const std::string tool = "quorvane-import ";
  while (std::getline(readme, line)) {
    if (line.rfind("Example: `" + tool, 0) == 0) {
      examples.push_back(line.substr(10, line.rfind('`') - 10));
    } else if (line.rfind("$ " + tool, 0) == 0) {
      examples.push_back(line.substr(2));
    } else if (line.rfind(tool, 0) == 0 && line.find_first_of("[|") == std::string::npos) {
      examples.push_back(line);
    }
  }
  return examples;
}

TEST(ReadmeExamplesTest, EachRunsAsWrittenOnTheSamples) {
  const std::vector<std::string> examples = Examples();
  ASSERT_GE(examples.size(), 6u) << "the README's examples were not found";
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVANE_BINARY_DIR "/demo")) {
      std::filesystem::copy(entry.path(), dir.path() + "/" + entry.path().filename().string(),
                            std::filesystem::copy_options::recursive);
    }
    std::vector<std::string> args = Words(example);
    ASSERT_EQ(args.front(), "quorvane-import");
    args.erase(args.begin());
    const bool imports = example.find("--check") == std::string::npos &&
                         example.find("--preview") == std::string::npos;
    if (imports) {
      // The same command's check finds nothing to refuse or warn of. It runs first: after the
      // import, the table's history holds the file, which the check then warns of.
      std::vector<std::string> checkArgs = args;
      checkArgs.insert(checkArgs.end() - 1, "--check");
      const ToolResult check = RunTool(QUORVANE_IMPORT_TOOL, checkArgs, dir.path(), {"LC_ALL=C"});
      EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
    const ToolResult result = RunTool(QUORVANE_IMPORT_TOOL, args, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("warning:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(" 0 records imported"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace quorvane::testing
