// Runs every benchmark, then counts each row's allocations per model call and prints the table:
// module time, baseline time, their ratio against its target, allocations.
#include <algorithm>
#include <cstdio>
#include <map>

#include "bench.h"
#include "counting_allocator.h"

namespace vyrbench {

namespace {

// Rows go in as AddRow is called and the table prints them in that order, including rows whose
// benchmark was filtered out on the command line.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

// The median time per iteration of each benchmark, in nanoseconds.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only plain iteration runs without an error are kept, not the aggregate runs the library
    // adds, so a row with five repetitions yields five samples under its registered name.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        samples_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    // Forwarding keeps the usual console output alongside the collected samples.
    ConsoleReporter::ReportRuns(runs);
  }

  double Median(const std::string& name) const {
    auto found = samples_.find(name);
    if (found == samples_.end()) return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    // Takes the upper middle value: five samples give index 2, one sample gives index 0. An
    // unknown name gives 0, which main reads as not run.
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

// Allocations per model call once the instance has run one call (steady state).
double AllocationsPerCall(const Scene& scene) {
  ResetHost();
  BlockInstance block(Load(scene.module), scene.signature);
  scene.prepare(block);
  const EntryPoint entry = Load(scene.module).entry();
  // One call before counting starts, so anything the instance sets up on its first call is left
  // out of the steady-state figure.
  entry(2, &block.record, nullptr);
  constexpr int calls = 20;
  StartCounting();
  for (int i = 0; i < calls; ++i) entry(2, &block.record, nullptr);
  // For example, 20 counted allocations over the 20 calls give 1.0 per call.
  return double(StopCounting()) / calls;
}

// The one allocation a module makes, its block data in CallModeInit, must be seen.
bool CounterSeesTheBlockData() {
  ResetHost();
  BlockInstance block(Load("payoff5"), "{SSDDDD}");
  const EntryPoint entry = Load("payoff5").entry();
  StartCounting();
  // Exactly one counted allocation is expected across these two calls; if the counter cannot see
  // it, a zero in the allocations column would prove nothing.
  entry(1, &block.record, nullptr);
  entry(0, &block.record, nullptr);
  return StopCounting() == 1;
}

std::string Time(double ns) {
  char text[32];
  // For example, 1234567 ns prints "1.235 ms", 2500 prints "2.500 us" and 800 prints "800.0 ns".
  if (ns >= 1e6)
    std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
  else if (ns >= 1e3)
    std::snprintf(text, sizeof text, "%.3f us", ns / 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  return text;
}

}  // namespace

void AddRow(const Row& row, double minTime, int repetitions) {
  // The scene is captured by value, so the benchmark keeps its own copy. Setup runs before the
  // timed loop, and only the entry calls are timed.
  benchmark::RegisterBenchmark(row.label.c_str(),
                               [scene = row.scene](benchmark::State& state) {
                                 ResetHost();
                                 BlockInstance block(Load(scene.module), scene.signature);
                                 scene.prepare(block);
                                 const EntryPoint entry = Load(scene.module).entry();
                                 for (auto _ : state) entry(2, &block.record, nullptr);
                               })
      ->MinTime(minTime)
      ->Repetitions(repetitions);
  // The row is recorded even if a filter later skips its benchmark; main drops it when its median
  // is 0.
  Rows().push_back(row);
}

}  // namespace vyrbench

int main(int argc, char** argv) {
  using namespace vyrbench;
  // Both lists register their benchmarks and fill Rows before any benchmark runs.
  AddRows();
  AddModelRows();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  // Exit code 2 means the measurement cannot be trusted, which is distinct from 1, a missed
  // target.
  if (!CounterSeesTheBlockData()) {
    std::fprintf(stderr, "the allocation counter does not see CallModeInit's allocation\n");
    return 2;
  }
  bool met = true;
  std::printf("\n%-44s %12s %12s %7s %7s %12s\n", "benchmark", "module", "baseline", "ratio", "target",
              "allocations");
  for (const Row& row : Rows()) {
    const double module = collector.Median(row.label);
    if (module == 0) continue;  // filtered out on the command line
    const double allocations = AllocationsPerCall(row.scene);
    std::string baseline = "-", ratio = "-", target = "-";
    // Base stays 0 when there is no baseline or it was filtered out; ratio and target then print
    // "-" and are not checked.
    const double base = row.baseline.empty() ? 0 : collector.Median(row.baseline);
    if (base > 0) {
      baseline = Time(base);
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", module / base);
      ratio = text;
      std::snprintf(text, sizeof text, "%.2f", row.target);
      target = text;
      // For example, 115 ns against 100 ns is 1.150, not above a target of 1.15; 116 ns would be
      // marked " !".
      if (module / base > row.target) {
        ratio += " !";
        met = false;
      }
    }
    // Even a fraction of an allocation per call counts as missed.
    if (allocations != 0) met = false;
    std::printf("%-44s %12s %12s %7s %7s %12g\n", row.label.c_str(), Time(module).c_str(), baseline.c_str(),
                ratio.c_str(), target.c_str(), allocations);
  }
  std::printf("%s\n", met ? "every ratio within its target, no allocation in a model call"
                          : "MISSED: a ratio above its target (!) or allocations in a model call");
  return met ? 0 : 1;
}
