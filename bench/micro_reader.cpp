// Reading and splitting a cached source file: SourceReader's line loop with SplitLine on every
// line, as the import pass does, and the two halves on their own. Bytes per second are of the
// source file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchFiles.h"
#include "import/reading/SourceReader.h"
#include "import/reading/SplitLine.h"

namespace quorvane::bench {
namespace {

constexpr int64_t kLines = 200000;

int64_t FileSize(const std::string& path) {
  return static_cast<int64_t>(ReadWholeFile(path).size());
}

// The import pass's reading: every line read, then cut into its fields.
void ReadAndSplit(benchmark::State& state, const std::string& page, bool tab) {
  const std::string path = GeneratedFile(page, kLines, tab);
  const int64_t size = FileSize(path);
  SourceReader reader;
  std::string line;
  FieldList fields;
  const char delimiter = tab ? '\t' : ',';
  int64_t lines = 0;
  for (auto _ : state) {
    reader.Open(path);
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      SplitLine(line, delimiter, fields);
      benchmark::DoNotOptimize(fields.data());
      ++lines;
    }
    reader.Close();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// The counting pass: lines read, nothing split.
void ReadOnly(benchmark::State& state, const std::string& page) {
  const std::string path = GeneratedFile(page, kLines);
  const int64_t size = FileSize(path);
  SourceReader reader;
  std::string line;
  for (auto _ : state) {
    reader.Open(path);
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      benchmark::DoNotOptimize(line.data());
    }
    reader.Close();
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// SplitLine alone, over the lines of the file held in memory.
void SplitOnly(benchmark::State& state, const std::string& page) {
  const std::string path = GeneratedFile(page, kLines);
  const std::string text = ReadWholeFile(path);
  FieldList fields;
  for (auto _ : state) {
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\r', start);
      SplitLine(std::string_view(text).substr(start, end - start), ',', fields);
      benchmark::DoNotOptimize(fields.data());
      start = end + 2;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK_CAPTURE(ReadAndSplit, customers_comma, std::string("customers"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadAndSplit, customers_tab, std::string("customers"), true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadAndSplit, products_comma, std::string("products"), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadOnly, customers, std::string("customers"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SplitOnly, customers, std::string("customers"))->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane::bench
