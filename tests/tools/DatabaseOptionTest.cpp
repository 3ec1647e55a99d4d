// --database taken out of a tool's arguments: what is left, what is chosen, and what remains in
// the process's argument memory (which ps and /proc/PID/cmdline show).
#include "tools/DatabaseOption.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// An argument vector laid out as the kernel lays it out: the strings one after another in one
// block, NUL-separated.
class ArgumentBlock {
 public:
  explicit ArgumentBlock(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
      // Offsets are kept first because block_ may reallocate while it grows, which would leave
      // earlier pointers dangling. For {"tool", "dump"} they are 0 and 5, in a block of 10 bytes.
      offsets_.push_back(block_.size());
      block_ += arg;
      block_ += '\0';
    }
    // Pointers are taken only once the block has its final size.
    for (size_t offset : offsets_) argv_.push_back(block_.data() + offset);
    argv_.push_back(nullptr);
  }
  // Counts the strings, not argv_, which holds one more entry for the closing null.
  int argc() const { return static_cast<int>(offsets_.size()); }
  char** argv() { return argv_.data(); }
  // The raw bytes, including those of arguments no longer reachable through argv(), so a test can
  // see what stays in memory after an option is taken out.
  const std::string& block() const { return block_; }

 private:
  // Must not change after construction, since argv_ points into it.
  std::string block_;
  std::vector<size_t> offsets_;
  std::vector<char*> argv_;
};

// Fixes QUORVANE_DATABASE for one scope. The variable belongs to the whole process, and the
// destructor removes it instead of bringing back an earlier value, so one case's setting does not
// reach the next.
class EnvironmentDatabase {
 public:
  explicit EnvironmentDatabase(const char* value) {
    // Null stands for an absent variable, which differs from one set to an empty string.
    if (value == nullptr) {
      ::unsetenv("QUORVANE_DATABASE");
    } else {
      ::setenv("QUORVANE_DATABASE", value, 1);
    }
  }
  ~EnvironmentDatabase() { ::unsetenv("QUORVANE_DATABASE"); }
};

TEST(DatabaseOption, IsTakenOutOfTheArgumentsWithItsValue) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* environment;
    std::vector<std::string> left;
    std::string database;
  } cases[] = {
      {"none", {"tool", "dump", "customer.adt"}, nullptr, {"dump", "customer.adt"}, ""},
      {"environment", {"tool", "dump", "t"}, "dbname=shop", {"dump", "t"}, "dbname=shop"},
      {"separate",
       {"tool", "dump", "--database", "dbname=shop", "t"},
       nullptr,
       {"dump", "t"},
       "dbname=shop"},
      {"joined",
       {"tool", "--database=host=h dbname=shop", "info", "t"},
       nullptr,
       {"info", "t"},
       "host=h dbname=shop"},
      {"option beats environment",
       {"tool", "--database", "dbname=a", "x"},
       "dbname=b",
       {"x"},
       "dbname=a"},
      {"after --",
       {"tool", "customers", "--", "--database", "x"},
       nullptr,
       {"customers", "--", "--database", "x"},
       ""},
  };
  for (const auto& c : cases) {
    EnvironmentDatabase environment(c.environment);
    ArgumentBlock block(c.args);
    // Goes in as the full count and comes back as the reduced one: in the "separate" case 5
    // becomes 3, the tool's name plus the two arguments left.
    int argc = block.argc();
    const DatabaseOption option = TakeDatabaseOption(&argc, block.argv());
    ASSERT_TRUE(option.ok()) << c.name << ": " << option.problem();
    EXPECT_EQ(option.database(), c.database) << c.name;
    // Starts at slot 1 because the tool's name keeps slot 0 and is not listed in `left`.
    EXPECT_EQ(std::vector<std::string>(block.argv() + 1, block.argv() + argc), c.left) << c.name;
    // The closing null has to move down with the arguments, to slot 3 instead of 5 in the
    // "separate" case.
    EXPECT_EQ(block.argv()[argc], nullptr) << c.name;
  }
}

TEST(DatabaseOption, AMissingEmptyOrRepeatedValueIsAUsageProblem) {
  const std::vector<std::vector<std::string>> cases = {
      {"tool", "dump", "--database"},
      {"tool", "--database=", "dump"},
      {"tool", "--database", "", "dump"},
      {"tool", "--database", "dbname=a", "--database=dbname=b", "dump"},
  };
  for (const auto& args : cases) {
    ArgumentBlock block(args);
    int argc = block.argc();
    const DatabaseOption option = TakeDatabaseOption(&argc, block.argv());
    // The shortest case has three strings, so args[2] exists in each of them.
    EXPECT_FALSE(option.ok()) << args[2];
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(option.problem().rfind("--database ", 0), 0u) << option.problem();
  }
}

// What ps would show afterwards holds no byte of the password, whatever form it was given in.
TEST(DatabaseOption, ThePasswordIsOverwrittenInTheArgumentMemory) {
  // `database` is the whole value with its password: the option must still return it intact after
  // the argument bytes are overwritten.
  const struct {
    std::vector<std::string> args;
    std::string database;
  } cases[] = {
      {{"tool", "--database", "host=h password=Top-Secret-1 dbname=shop", "dump", "t"},
       "host=h password=Top-Secret-1 dbname=shop"},
      {{"tool", "--database=postgresql://till:Top-Secret-1@h/shop", "dump", "t"},
       "postgresql://till:Top-Secret-1@h/shop"},
      {{"tool", "dump", "--database", "password='Top Secret-1' host=h", "t"},
       "password='Top Secret-1' host=h"},
      // No space after a quoted value; names of a URI's parameters percent-encoded.
      {{"tool", "--database", "dbname='shop'password=Top-Secret-1 host=h", "dump", "t"},
       "dbname='shop'password=Top-Secret-1 host=h"},
      {{"tool", "--database", "postgresql://h/shop?passw%6Frd=Top-Secret-1", "dump", "t"},
       "postgresql://h/shop?passw%6Frd=Top-Secret-1"},
      {{"tool", "--database", "postgresql://h/shop?%70assword=Top-Secret-1", "dump", "t"},
       "postgresql://h/shop?%70assword=Top-Secret-1"},
  };
  for (const auto& c : cases) {
    ArgumentBlock block(c.args);
    int argc = block.argc();
    const DatabaseOption option = TakeDatabaseOption(&argc, block.argv());
    ASSERT_TRUE(option.ok()) << option.problem();
    EXPECT_EQ(option.database(), c.database);
    // Looks for a fragment from the middle of the password, so that the quoted form is covered
    // too: overwriting that stopped at the space in 'Top Secret-1' would leave "Secret-1" behind
    // and fail here.
    EXPECT_EQ(block.block().find("Secret"), std::string::npos) << c.database;
    // The rest of the connection string stays readable.
    EXPECT_NE(block.block().find("host=h"), std::string::npos) << c.database;
  }
}

}  // namespace
}  // namespace quorvane
