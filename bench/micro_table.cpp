// One record of the import pass on a real table in a fresh temporary directory: Append, FillRecord
// from an already split line of a generated list, Post, for the customer and the product
// profiles with every box mapped. Items per second are records posted.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "BenchFiles.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "import/run/NoProgress.h"

namespace quorvane::bench {
namespace {

constexpr int64_t kSourceLines = 10000;  // taken in turn, so the table grows without limit

// Box N holds column number N: the generated lists are in the pages' box order.
class ColumnOrderBoxes : public MappingBoxes {
 public:
  explicit ColumnOrderBoxes(const ImportProfile& profile) {
    for (size_t i = 0; i < profile.mapping.size(); ++i) {
      names_.emplace_back(profile.mapping[i].box);
      texts_.push_back(std::to_string(i + 1));
    }
  }
  std::string BoxText(std::string_view boxName) const override {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == boxName) return texts_[i];
    }
    return std::string();
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> texts_;
};

void AppendFillPost(benchmark::State& state, const ImportProfile* profile, std::string page,
                    std::string layout) {
  // The split lines of the list, held in memory, so only the record's work is measured.
  const std::string text = ReadWholeFile(GeneratedFile(page, kSourceLines));
  std::vector<FieldList> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\r', start);
    lines.push_back(SplitLine(std::string_view(text).substr(start, end - start), ','));
    start = end + 2;
  }

  TempDir dir;
  CreateTable(dir.path(), std::string(profile->tableBaseName), layout);
  TAdsConnection connection;
  connection.SetConnectPath(dir.path().string() + "/");
  TAdsTable table;
  table.SetAdsConnection(&connection);
  table.SetTableName(std::string(profile->tableBaseName) + ".adt");
  table.Open();
  NoProgress progress;
  std::string selected;
  ColumnOrderBoxes boxes(*profile);
  ImportState importState;
  ImportContext context{
      connection, table, progress, selected, boxes, importState, RegionalSettings::UnitedStates()};

  // The boxes are read once, before the records, as a run reads them.
  const MappingColumns columns(*profile, boxes);
  size_t next = 0;
  for (auto _ : state) {
    table.Append();
    FillRecord(*profile, columns, lines[next], context);
    table.Post();
    if (++next == lines.size()) next = 0;
  }
  // Outside the timed loop: the commit of the last records.
  table.Close();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(AppendFillPost, customers, &CustomerProfile, "customers", "customer")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AppendFillPost, products, &ProductProfile, "products", "product")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane::bench
