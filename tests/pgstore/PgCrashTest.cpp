// A process appending to a table on a server, killed (SIGKILL) in the middle: once the server has
// ended its session, the table keeps a prefix of what it appended, every record whole, and stays
// usable for the next appender.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "PgTestSupport.h"

namespace quorvane::pgstore::testing {
namespace {

TableSchema CrashSchema() {
  TableSchema schema;
  schema.fields = {{"Seq", FieldType::kInteger, 0, 0},
                   {"Name", FieldType::kCharacter, 30, 0},
                   {"Notes", FieldType::kMemo, 0, 0},
                   {"Price", FieldType::kNumeric, 10, 2}};
  schema.tags = {{"SEQ", "Seq"}};
  return schema;
}

// Record i of the appender: every field follows from i, so a torn record would show.
std::vector<Value> CrashRecord(int64_t i) {
  return {Value{i}, Value{"name " + std::to_string(i)},
          Value{std::string(static_cast<size_t>(i % 300), 'n')},
          Value{static_cast<double>(i % 1000)}};
}

TEST_F(PgTest, AnAppenderKilledMidwayLeavesAWholePrefix) {
  CreateOrFail("crash", CrashSchema());
  int64_t before = 0;  // records of the rounds before
  // Kills at different depths into the stream (bounded: a few seconds in all).
  for (const int64_t killAfter : {1, 2500, 20000}) {
    SCOPED_TRACE("killed after at least " + std::to_string(killAfter) + " records were seen");
    const std::string conninfo = conninfo_;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<PgTable> table;
      if (!PgTable::Open(conninfo, "crash", &table).ok()) ::_exit(2);
      for (int64_t i = before;; ++i) {
        if (!table->Append(CrashRecord(i)).ok()) ::_exit(3);
      }
    }
    // Waits until the child's records show, then kills it mid-stream.
    std::unique_ptr<PgTable> watcher = OpenOrFail("crash");
    ASSERT_NE(watcher, nullptr);
    int64_t seen = 0;
    int status = 0;
    for (int tries = 0; tries < 3000 && seen < before + killAfter; ++tries) {
      ASSERT_TRUE(watcher->RecordCount(&seen).ok());
      ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the appender ended on its own";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(seen, before + killAfter);
    // The group the child had sent whole when it died may still be committed by the server, as
    // a whole; what the child left is known once its session has ended.
    server_->WaitForIdleSessions();

    int64_t next = 0;
    ASSERT_TRUE(watcher
                    ->ForEachRecord([&](const std::vector<Value>& record) {
                      EXPECT_EQ(record, CrashRecord(next)) << "record " << next;
                      ++next;
                      return true;
                    })
                    .ok());
    EXPECT_GE(next, seen);  // nothing that was seen committed is gone
    EXPECT_TRUE(watcher->Check().ok()) << watcher->Check().text();
    // The next appender carries on after the prefix.
    ASSERT_TRUE(watcher->Append(CrashRecord(next)).ok());
    ASSERT_TRUE(watcher->Close().ok());
    before = next + 1;
  }
}

}  // namespace
}  // namespace quorvane::pgstore::testing
