// The table under other processes: two programs appending at once, and a program killed with
// SIGKILL at random moments while it appends.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {
namespace {

// The engine's promise: a record is committed within 100 ms of its Append. Under the sanitizers
// everything runs several times slower, the commit timer included, so there the test allows
// the timer's lateness and checks only that records are committed promptly, not the 100 ms.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kCommitPromiseNs = 1000 * 1000000LL;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t kCommitPromiseNs = 1000 * 1000000LL;
#else
constexpr int64_t kCommitPromiseNs = 100 * 1000000LL;
#endif
#else
constexpr int64_t kCommitPromiseNs = 100 * 1000000LL;
#endif

using testing::ForkedChild;
using testing::OpenOrFail;
using testing::ReadAll;
using testing::TempDir;
using T = engine::FieldType;

// A layout of several kinds, keyed on two fields, so that a record cut short or a key left out
// shows.
engine::TableSchema Layout() {
  return engine::TableSchema{{{"WRITER", T::kInteger, 0, 0},
                              {"SEQ", T::kInteger, 0, 0},
                              {"NAME", T::kCharacter, 30, 0},
                              {"AMOUNT", T::kNumeric, 12, 2},
                              {"STAMP", T::kTimestamp, 0, 0},
                              {"DATA", T::kBlob, 0, 0},
                              {"ID", T::kAutoInc, 0, 0}},
                             {{"BYNAME", "NAME"}, {"BYSEQ", "SEQ"}}};
}

std::vector<engine::Value> RecordOf(int64_t writer, int64_t seq) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2024-01-01 00:%02d:%02d.%03d",
                static_cast<int>(seq / 60 % 60), static_cast<int>(seq % 60),
                static_cast<int>(seq % 1000));
  return {writer,
          seq,
          "writer " + std::to_string(writer) + " record " + std::to_string(seq),
          static_cast<double>(seq % 100000) / 4.0,
          std::string(stamp),
          engine::Bytes{std::string(static_cast<size_t>(seq % 50), static_cast<char>(seq & 0xff))},
          std::monostate{}};
}

// True when the record holds exactly what RecordOf gave (the auto-increment number aside).
bool Whole(const std::vector<engine::Value>& record) {
  if (record.size() != 7 || !std::holds_alternative<int64_t>(record[0]) ||
      !std::holds_alternative<int64_t>(record[1])) {
    return false;
  }
  std::vector<engine::Value> expected =
      RecordOf(std::get<int64_t>(record[0]), std::get<int64_t>(record[1]));
  for (size_t i = 0; i < 6; ++i) {
    if (!(record[i] == expected[i])) return false;
  }
  return std::holds_alternative<int64_t>(record[6]);
}

int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST(TableFileProcesses, TwoProcessesAppendingAtOnceLoseNoRecord) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(TableFile::Create(path, Layout()).ok());
  constexpr int64_t kEach = 3000;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<std::unique_ptr<ForkedChild>> children;
  for (int64_t writer : {1, 2}) {
    children.push_back(std::make_unique<ForkedChild>([&, writer] {
      ::close(start[1]);
      std::unique_ptr<TableFile> table;
      if (!TableFile::Open(path, &table).ok()) return 1;
      char byte;
      if (::read(start[0], &byte, 1) != 0) return 2;  // both go once the parent closes the pipe
      for (int64_t seq = 0; seq < kEach; ++seq) {
        const engine::Status status = table->Append(RecordOf(writer, seq));
        if (!status.ok()) {
          std::fprintf(stderr, "writer %lld: %s\n", static_cast<long long>(writer),
                       status.text().c_str());
          return 3;
        }
      }
      return table->Close().ok() ? 0 : 4;
    }));
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const auto& child : children) EXPECT_EQ(child->Wait(), 0);

  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
  std::vector<int64_t> next = {0, 0, 0};
  std::set<int64_t> numbers;
  size_t count = 0;
  for (const auto& record : ReadAll(*table)) {
    ASSERT_TRUE(Whole(record));
    const int64_t writer = std::get<int64_t>(record[0]);
    ASSERT_TRUE(writer == 1 || writer == 2);
    EXPECT_EQ(std::get<int64_t>(record[1]), next[static_cast<size_t>(writer)]++)
        << "each writer's records in the order it appended them";
    numbers.insert(std::get<int64_t>(record[6]));
    ++count;
  }
  EXPECT_EQ(count, 2 * static_cast<size_t>(kEach));
  EXPECT_EQ(next[1], kEach);
  EXPECT_EQ(next[2], kEach);
  EXPECT_EQ(numbers.size(), count) << "every record numbered once";
}

// What the appending child told before it was killed: each line "SEQ NANOSECONDS", written
// after Append of record SEQ returned, NANOSECONDS on the monotonic clock.
struct Told {
  int64_t seq;
  int64_t at;
};

TEST(TableFileProcesses, AKilledAppenderLeavesAWholePrefixWithNothingOlderThan100msMissing) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(TableFile::Create(path, Layout()).ok());
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayMs(5, 250);
  constexpr int kKills = 10;
  int64_t stored = 0;  // records in the table after the last kill

  for (int kill = 0; kill < kKills; ++kill) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int64_t first = stored;
    ForkedChild child([&] {
      ::close(out[0]);
      std::unique_ptr<TableFile> table;
      if (!TableFile::Open(path, &table).ok()) return 1;
      for (int64_t seq = first;; ++seq) {
        if (!table->Append(RecordOf(0, seq)).ok()) return 2;
        char line[48];
        const int size =
            std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(seq),
                          static_cast<long long>(MonotonicNanoseconds()));
        if (::write(out[1], line, static_cast<size_t>(size)) != size) return 3;
      }
    });
    ::close(out[1]);

    // Read what the child tells until the kill time, then kill it and read the rest.
    std::string told;
    char buffer[65536];
    const auto readSome = [&](int timeoutMs) {
      pollfd poller{out[0], POLLIN, 0};
      if (::poll(&poller, 1, timeoutMs) <= 0) return false;
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) return false;
      told.append(buffer, static_cast<size_t>(got));
      return true;
    };
    while (told.find('\n') == std::string::npos) {
      ASSERT_TRUE(readSome(10000)) << "the child appends nothing";
    }
    const int64_t killAt = MonotonicNanoseconds() + int64_t{delayMs(random)} * 1000000;
    while (MonotonicNanoseconds() < killAt) {
      readSome(static_cast<int>((killAt - MonotonicNanoseconds()) / 1000000) + 1);
    }
    const int64_t killedAt = MonotonicNanoseconds();
    EXPECT_TRUE(child.Kill()) << "the child died by the kill, not of a failure";
    while (readSome(0)) {
    }
    ::close(out[0]);

    std::vector<Told> lines;
    size_t at = 0;
    for (size_t end; (end = told.find('\n', at)) != std::string::npos; at = end + 1) {
      long long seq = 0;
      long long when = 0;
      ASSERT_EQ(std::sscanf(told.c_str() + at, "%lld %lld", &seq, &when), 2);
      lines.push_back({seq, when});
    }
    ASSERT_FALSE(lines.empty());

    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr) << "kill " << kill;
    const engine::Status check = table->Check();
    ASSERT_TRUE(check.ok()) << "kill " << kill << ": " << check.text();
    int64_t count = 0;
    for (const auto& record : ReadAll(*table)) {
      ASSERT_TRUE(Whole(record)) << "kill " << kill << " record " << count;
      ASSERT_EQ(std::get<int64_t>(record[1]), count) << "the table holds a prefix";
      ++count;
    }
    ASSERT_TRUE(table->Close().ok());
    // Every record told more than 100 ms before the kill is in the table; at most the one whose
    // Append returned without the child telling it yet is there beyond what it told.
    int64_t mustHave = first;
    for (const Told& line : lines) {
      if (line.at < killedAt - kCommitPromiseNs) mustHave = line.seq + 1;
    }
    EXPECT_GE(count, mustHave) << "kill " << kill << " after " << (killedAt - lines[0].at) / 1000000
                               << " ms";
    EXPECT_LE(count, lines.back().seq + 2) << "kill " << kill;
    stored = count;
  }
  EXPECT_GT(stored, 0);
}

}  // namespace
}  // namespace quorvane::tablefiles
