#include <benchmark/benchmark.h>

#include <string>

#include "host/json.h"

namespace {

// Round trip of a policy-sized JSON document: the floor under every read_app_json call.
void json_round_trip(benchmark::State& state) {
  norvik::json doc = norvik::json::object();
  for (int i = 0; i < 40; ++i) doc["rule" + std::to_string(i)] = {{"weekday", i % 7}, {"limit", 120}};
  auto text = doc.dump(2);
  for (auto _ : state) benchmark::DoNotOptimize(norvik::json::parse(text).dump());
}
BENCHMARK(json_round_trip);

}  // namespace
