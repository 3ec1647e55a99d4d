// The text rules, per kind: integer, number, date and time texts on their own, and
// AssignFieldText on the fields of a pending record of a real table of every kind the imports
// meet. Items per second are texts converted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchFiles.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/conversion/AssignFieldText.h"
#include "import/conversion/CurrentYear.h"
#include "import/conversion/DateText.h"
#include "import/conversion/IntegerText.h"
#include "import/conversion/NumberText.h"
#include "import/conversion/TimeText.h"
#include "tablefiles/TableFile.h"

namespace quorvane::bench {
namespace {

// A few texts of each kind as lists hold them, taken in turn.
const std::vector<std::string_view> kIntegerTexts = {"240",  "0",   "-17", "2147483647",
                                                     "  42", "$1F", "999", "12"};
// These texts feed NumberText as well as the numeric and double cases of AssignTexts, so a change
// here moves three results.
const std::vector<std::string_view> kNumberTexts = {"0.35",   "1003.42", "12",     "-4.5",
                                                    "367.81", "1.5e3",   " 9.99 ", "0.10"};
// Mixes four-digit and two-digit years, a leap day and a date padded with blanks.
const std::vector<std::string_view> kDateTexts = {"12/31/2024", "1/2/99",   "7/4/1976",
                                                  "2/29/2024",  "11/30/25", " 3/ 8/2001"};
// Mixes 24-hour texts, one of them with milliseconds, and 12-hour texts with the marker after or
// before the time.
const std::vector<std::string_view> kTimeTexts = {"11:45:30 PM", "08:00",   "23:59:59.999",
                                                  "12 AM",       "7:05:00", "PM 3:15"};
// The last text has 52 characters, so the TEXT field of 40 cannot hold it whole.
const std::vector<std::string_view> kTextTexts = {
    "Alice Moreno", "12 Harbor Road", "a text longer than the forty characters of its field"};

template <typename Parse>
void RunTexts(benchmark::State& state, const std::vector<std::string_view>& texts, Parse parse) {
  size_t next = 0;
  for (auto _ : state) {
    // Uses the result, so that the compiler cannot drop the parse as dead code.
    benchmark::DoNotOptimize(parse(texts[next]));
    // A compare and a reset keep a division out of the timed loop.
    if (++next == texts.size()) next = 0;
  }
  // One text is converted per iteration, so the iteration count is the item count.
  state.SetItemsProcessed(state.iterations());
}

void IntegerText(benchmark::State& state) {
  RunTexts(state, kIntegerTexts, [](std::string_view text) {
    int32_t value = 0;
    // The value itself is returned on success, so the conversion cannot be reduced to its status;
    // -1 only fills the other branch.
    return ParseIntegerText(text, &value) == IntegerTextResult::kOk ? value : -1;
  });
}
BENCHMARK(IntegerText);

void NumberText(benchmark::State& state) {
  RunTexts(state, kNumberTexts, [](std::string_view text) {
    double value = 0;
    // The decimal point is passed directly, so this benchmark needs no RegionalSettings.
    return ParseNumberText(text, '.', &value) == NumberTextResult::kOk ? value : -1;
  });
}
BENCHMARK(NumberText);

void DateText(benchmark::State& state) {
  const RegionalSettings settings = RegionalSettings::UnitedStates();
  RunTexts(state, kDateTexts, [&settings](std::string_view text) {
    // CurrentYear() is called for every text, so its cost is part of the measured time, while the
    // settings are built once before the loop.
    return ParseDateText(text, settings, CurrentYear()).has_value();
  });
}
BENCHMARK(DateText);

void TimeText(benchmark::State& state) {
  const RegionalSettings settings = RegionalSettings::UnitedStates();
  RunTexts(state, kTimeTexts, [&settings](std::string_view text) {
    return ParseTimeText(text, settings).has_value();
  });
}
BENCHMARK(TimeText);

// A real table with one field of each kind, open, with a pending record whose fields the texts
// are assigned to (and reassigned: nothing is posted).
class PendingRecord {
 public:
  PendingRecord() {
    engine::TableSchema schema;
    // A field's position here is its ordinal, from TEXT at 0 to FLAG at 7, and the AssignTexts
    // registrations at the end of the file use those numbers.
    schema.fields = {
        {"TEXT", engine::FieldType::kCharacter, 40, 0}, {"INT", engine::FieldType::kInteger, 0, 0},
        {"NUM", engine::FieldType::kNumeric, 10, 2},    {"DBL", engine::FieldType::kDouble, 0, 0},
        {"DAY", engine::FieldType::kDate, 0, 0},        {"TIME", engine::FieldType::kTime, 0, 0},
        {"STAMP", engine::FieldType::kTimestamp, 0, 0}, {"FLAG", engine::FieldType::kLogical, 0, 0},
    };
    const engine::Status created =
        tablefiles::TableFile::Create((dir_.path() / "kinds.adt").string(), schema);
    // Ends the whole program, so that no timing is taken without a table.
    if (!created.ok()) {
      std::fprintf(stderr, "benchmark setup failed: %s\n", created.text().c_str());
      std::exit(1);
    }
    connection_.SetConnectPath(dir_.path().string() + "/");
    table_.SetAdsConnection(&connection_);
    table_.SetTableName("kinds.adt");
    table_.Open();
    // Append comes after Open and no Post follows, which leaves the record pending for the
    // assignments.
    table_.Append();
  }
  // The reference belongs to table_, so it must not outlive this object.
  TField& Field(int ordinal) { return table_.Fields(ordinal); }

 private:
  // Members are destroyed in reverse order: the table goes first, then the connection it points
  // to, then the directory holding its file. Keep dir_ first and table_ last.
  TempDir dir_;
  TAdsConnection connection_;
  TAdsTable table_;
};

// The library may call this several times while it settles the iteration count; each call makes
// its own table and record before the timed loop.
void AssignTexts(benchmark::State& state, int ordinal, const std::vector<std::string_view>& texts) {
  PendingRecord record;
  TField& field = record.Field(ordinal);
  const RegionalSettings settings = RegionalSettings::UnitedStates();
  size_t next = 0;
  for (auto _ : state) {
    AssignFieldText(field, texts[next], settings);
    benchmark::DoNotOptimize(&field.Value());
    if (++next == texts.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

const std::vector<std::string_view> kLogicalTexts = {"T", "False", "t", "F", "true"};
// One full stamp, one date without a time, and one with a two-digit year and a 24-hour time.
const std::vector<std::string_view> kStampTexts = {"12/31/2024 11:45:30 PM", "7/4/1976",
                                                   "1/2/99 08:00"};

// The second argument becomes part of the benchmark's name, and the third is the field ordinal,
// which must match the kind of the texts: 4 is DAY, so it gets kDateTexts.
BENCHMARK_CAPTURE(AssignTexts, character, 0, kTextTexts);
BENCHMARK_CAPTURE(AssignTexts, integer, 1, kIntegerTexts);
BENCHMARK_CAPTURE(AssignTexts, numeric_10_2, 2, kNumberTexts);
BENCHMARK_CAPTURE(AssignTexts, double, 3, kNumberTexts);
BENCHMARK_CAPTURE(AssignTexts, date, 4, kDateTexts);
BENCHMARK_CAPTURE(AssignTexts, time, 5, kTimeTexts);
BENCHMARK_CAPTURE(AssignTexts, timestamp, 6, kStampTexts);
BENCHMARK_CAPTURE(AssignTexts, logical, 7, kLogicalTexts);

}  // namespace
}  // namespace quorvane::bench
