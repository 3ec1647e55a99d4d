// quorvane-import under a limit on its address space (RLIMIT_AS), from too little to start a
// table up to plenty: memory that runs out, on the main thread or on one of the engine's own
// threads (the record writer, the checkpointer, the key sorter's), must end the run with a
// message and exit status 1, never with a signal or a wait that does not end, and must lose no
// record that was stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CustomerWorkplace.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr size_t kLines = 10000;
constexpr uint32_t kSeed = 20261218;
// The limits tried, in KiB: from below what the program needs to be loaded to well above what
// the import needs, in steps fine enough to fail in each of its phases (opening the table,
// the first groups, the key sort, the merge at close). Which allocation meets the limit moves
// with the size of the program and its libraries, and the band of limits at which the import
// runs out of memory part-way is only a few steps of 1 MiB wide: coarser steps may miss it.
constexpr rlim_t kLowestKib = 40000;
constexpr rlim_t kHighestKib = 200000;
constexpr rlim_t kStepKib = 1000;
// An import of these lines takes well under a second; one that has not ended after this long
// waits for something that will not come.
constexpr auto kBound = std::chrono::seconds(60);
constexpr size_t kAtOnce = 8;

struct LimitedRun {
  rlim_t limitKib = 0;
  std::unique_ptr<CustomerWorkplace> place;
  std::unique_ptr<RunningTool> tool;
  bool hung = false;
};

TEST(MemoryLimitTest, AnImportUnderAnyAddressSpaceLimitCompletesOrFailsWithAMessage) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
  }
  TempDir lists;
  const std::vector<CustomerLine> lines = MakeCustomerList(kSeed, kLines, 'M');
  const std::string list = lists.path() + "/list.csv";
  WriteBytes(list, ListText(lines));

  std::vector<LimitedRun> runs;
  for (rlim_t kib = kLowestKib; kib <= kHighestKib; kib += kStepKib) {
    LimitedRun run;
    run.limitKib = kib;
    runs.push_back(std::move(run));
  }
  // A few at a time, each killed when it outlives the bound.
  for (size_t first = 0; first < runs.size(); first += kAtOnce) {
    const size_t end = std::min(runs.size(), first + kAtOnce);
    for (size_t i = first; i < end; ++i) {
      LimitedRun& run = runs[i];
      run.place = std::make_unique<CustomerWorkplace>();
      const rlim_t bytes = run.limitKib * 1024;
      run.tool = std::make_unique<RunningTool>(
          QUORVANE_IMPORT_TOOL,
          std::vector<std::string>{"customers", "--columns", kAllColumns, list}, run.place->path(),
          [bytes] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
          });
    }
    const Clock::time_point started = Clock::now();
    for (size_t i = first; i < end; ++i) {
      LimitedRun& run = runs[i];
      while (run.tool->Running() && Clock::now() - started < kBound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (run.tool->Running()) run.hung = run.tool->Kill();
    }
  }

  int started = 0;
  int completed = 0;
  int toldOutOfMemory = 0;
  for (LimitedRun& run : runs) {
    SCOPED_TRACE("address space limit " + std::to_string(run.limitKib) + " KiB");
    const ToolResult& result = run.tool->result();
    ASSERT_FALSE(run.hung) << "the import did not end within the bound";
    // Too little to load the program's libraries, or for the loader's own pages once it has
    // mapped them (it then writes "out of memory" alone, before the program starts): the
    // loader's refusal, not ours.
    if (result.exitCode == 127 &&
        (result.err.find("error while loading shared libraries") != std::string::npos ||
         result.err == "out of memory\n")) {
      continue;
    }
    ++started;
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1)
        << "exit " << result.exitCode << " (-1: a signal)\n"
        << result.err;
    if (result.exitCode == 0) {
      ++completed;
      EXPECT_EQ(result.out, std::to_string(kLines) + " records imported into customer.adt\n");
    } else {
      const std::string message = result.LastErrorLine();
      EXPECT_FALSE(message.empty()) << result.err;
      EXPECT_EQ(message.find("std::"), std::string::npos) << message;
      if (result.err.find("Out of memory") != std::string::npos) ++toldOutOfMemory;
    }
    // Whatever the run stored is whole and in order: a prefix of the list, every line of it
    // when the run completed.
    EXPECT_EQ(run.place->Check("customer.adt"), "");
    std::string why;
    const auto records = ReadCustomerTable(*run.place / "customer.adt", &why);
    ASSERT_TRUE(records.has_value()) << why;
    ASSERT_LE(records->size(), lines.size());
    if (result.exitCode == 0) {
      EXPECT_EQ(records->size(), lines.size());
    }
    for (size_t i = 0; i < records->size(); ++i) {
      ASSERT_EQ((*records)[i], lines[i]) << "record " << i + 1;
    }
  }
  // The limits reach from failures told as such to imports that complete.
  EXPECT_GT(started, 0);
  EXPECT_GT(completed, 0);
  EXPECT_GT(toldOutOfMemory, 0);
}

}  // namespace
}  // namespace quorvane::testing
