// Reading an object of many members, as a child could write into an app data file: the store's
// linear-time parser against the JSON library's own parser (the baseline, timed once per run, since
// each of its runs takes long), with the ratio as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/core/json_builder.h"

namespace {

std::string object_text(std::int64_t members) {
  std::string text = "{";
  for (std::int64_t i = 0; i < members; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text.back() = '}';
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void bm_parse_object_of_many_members(benchmark::State& state) {
  const std::string text = object_text(state.range(0));
  auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(norvik::json::parse(text));
  const double library = seconds_since(start);
  double linear = 0;
  std::int64_t runs = 0;
  for (auto _ : state) {
    start = std::chrono::steady_clock::now();
    auto parsed = norvik::host::parse_json_linear(text);
    linear += seconds_since(start);
    ++runs;
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["library_s"] = library;
  state.counters["library_over_linear"] = library / (linear / static_cast<double>(runs));
}
BENCHMARK(bm_parse_object_of_many_members)->Arg(1'000)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
