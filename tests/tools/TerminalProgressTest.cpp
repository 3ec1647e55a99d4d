// quorvane-import's progress on the terminal, drawn into a memory stream with a clock the test
// moves by hand: what is drawn for each run of steps, positions and finishes, and that nothing is
// drawn when standard error is no terminal.
#include "tools/TerminalProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using std::chrono::milliseconds;

// What a progress writes, collected in memory.
class MemoryStream {
 public:
  // open_memstream keeps the addresses of data_ and size_ and stores the buffer's place and length
  // through them at each flush and at the close.
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    // The close comes first: it flushes once more, which can move the buffer, and the buffer may
    // be freed only after that.
    std::fclose(file_);
    std::free(data_);
  }
  // A copy would close the same stream and free the same buffer a second time, while the stream
  // went on updating the members of the first object.
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  std::FILE* file() const { return file_; }
  std::string Text() {
    // Without the flush, data_ and size_ could lag behind what was written. The text is everything
    // since the start, so a case's atEnd repeats its drawn.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  // Declared before file_, so that the null and the 0 are set before open_memstream is given the
  // addresses.
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// One thing the import does to the bar, or the test to the clock.
struct Op {
  enum Kind { kSetMax, kSteps, kPosition, kWait, kFinish } kind;
  int value = 0;  // the maximum, the number of steps, the position, the milliseconds waited
};

struct ProgressCase {
  const char* name;
  bool shown;
  std::vector<Op> ops;
  std::string drawn;  // before the destructor
  std::string atEnd;  // after it
};

TEST(TerminalProgress, DrawsTheRecordsDoneOfTheTotal) {
  // A maximum of 2100 shows as 2000 records, as the bar starts at 100. Steps are tried on both
  // sides of 1024, and waits on both sides of 100 ms: after 99 ms the second redraw is dropped,
  // after 100 ms it is drawn. With 1000 steps, a long wait and 23 more, the count is 1023 and
  // nothing appears.
  const ProgressCase cases[] = {
      {"nothing happens", true, {}, "", ""},
      {"fewer steps than a redraw's", true, {{Op::kSetMax, 2100}, {Op::kSteps, 1023}}, "", ""},
      {"the 1024th step draws",
       true,
       {{Op::kSetMax, 2100}, {Op::kSteps, 1024}},
       "\r1024 of 2000 records",
       "\r1024 of 2000 records\n"},
      {"a second redraw within 100 ms is skipped",
       true,
       {{Op::kSetMax, 3100}, {Op::kSteps, 1024}, {Op::kWait, 99}, {Op::kSteps, 1024}},
       "\r1024 of 3000 records",
       "\r1024 of 3000 records\n"},
      {"a redraw 100 ms later is drawn",
       true,
       {{Op::kSetMax, 3100}, {Op::kSteps, 1024}, {Op::kWait, 100}, {Op::kSteps, 1024}},
       "\r1024 of 3000 records\r2048 of 3000 records",
       "\r1024 of 3000 records\r2048 of 3000 records\n"},
      {"time alone does not draw: only every 1024th step",
       true,
       {{Op::kSetMax, 3100}, {Op::kSteps, 1000}, {Op::kWait, 500}, {Op::kSteps, 23}},
       "",
       ""},
      {"setting the position always draws, the records done as counted",
       true,
       {{Op::kSetMax, 105}, {Op::kSteps, 3}, {Op::kPosition, 0}, {Op::kPosition, 0}},
       "\r3 of 5 records\r3 of 5 records",
       "\r3 of 5 records\r3 of 5 records\n"},
      {"the total is the maximum less its start of 100",
       true,
       {{Op::kPosition, 7}},
       "\r0 of 0 records",
       "\r0 of 0 records\n"},
      {"finish ends the drawn line once",
       true,
       {{Op::kPosition, 0}, {Op::kFinish}, {Op::kFinish}},
       "\r0 of 0 records\n",
       "\r0 of 0 records\n"},
      {"finish without a drawing writes nothing", true, {{Op::kFinish}}, "", ""},
      {"a drawing after finish is ended again",
       true,
       {{Op::kPosition, 0}, {Op::kFinish}, {Op::kSetMax, 101}, {Op::kPosition, 1}},
       "\r0 of 0 records\n\r0 of 1 records",
       "\r0 of 0 records\n\r0 of 1 records\n"},
      {"not a terminal: nothing at all",
       false,
       {{Op::kSetMax, 2100}, {Op::kSteps, 2048}, {Op::kPosition, 0}, {Op::kFinish}},
       "",
       ""},
  };
  for (const ProgressCase& c : cases) {
    MemoryStream out;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    {
      // The clock captures now by reference, so a kWait moves the time this progress sees without
      // any real waiting.
      TerminalProgress progress(out.file(), c.shown, [&] { return now; });
      for (const Op& op : c.ops) {
        switch (op.kind) {
          case Op::kSetMax:
            progress.SetMax(op.value);
            break;
          case Op::kSteps:
            for (int i = 0; i < op.value; ++i) progress.StepIt();
            break;
          case Op::kPosition:
            progress.SetPosition(op.value);
            break;
          case Op::kWait:
            now += milliseconds(op.value);
            break;
          case Op::kFinish:
            progress.Finish();
            break;
        }
      }
      // Read while progress still lives. The inner block then ends, and its destructor may add the
      // line feed that the check after the block expects.
      EXPECT_EQ(out.Text(), c.drawn) << c.name;
    }
    EXPECT_EQ(out.Text(), c.atEnd) << c.name;
  }
}

TEST(TerminalProgress, KeepsTheMaximumAsTheImportSetsIt) {
  MemoryStream out;
  TerminalProgress progress(out.file(), false, [] { return std::chrono::steady_clock::now(); });
  EXPECT_EQ(progress.Max(), 100) << "the window's bar starts at 100";
  // The maximum is given back unchanged even where it makes no sensible total: 0, the start value
  // itself, the largest int, and a negative number.
  for (int max : {0, 100, 2147483647, -5}) {
    progress.SetMax(max);
    EXPECT_EQ(progress.Max(), max);
  }
}

}  // namespace
}  // namespace quorvane
