// Host command round trips as the page causes them: message text in, dispatch, answer text out, with
// the data store on the real file system (in a temporary folder). Each row also reports wall_per_cpu,
// its wall time over its thread's CPU time: a file read that waits on the system shows above the
// in-memory row of the same run, which does the same parsing and encoding without a file (and shows
// how busy the machine was).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>

#include "host/app/host_commands.h"
#include "host/core/app_data_location.h"
#include "host/core/bridge_message.h"
#include "host/core/data_store.h"
#include "host/core/stored_json.h"
#include "lock/fake_active_window_source.h"
#include "platform/fake_environment.h"
#include "platform/files.h"
#include "platform/platform_test_support.h"
#include "platform/processes.h"

namespace {

using norvik::json;

// A cached policy of about 4 KB: seven weekday rules with windows, bonus times, checklist and usage.
json policy_of_about_4kb() {
  json policy = json::object();
  policy["pc"] = {{"id", "6f1c2a0e-1111-4222-8333-444455556666"}, {"name", "거실 PC"}, {"forcedLock", false}};
  json schedules = json::array();
  for (int day = 0; day < 7; ++day) {
    schedules.push_back(
        {{"weekday", day},
         {"daily_limit_minutes", 90 + day * 10},
         {"windows", json::array({{{"start", "07:30"}, {"end", "08:30"}}, {{"start", "16:00"}, {"end", "21:00"}}})}});
  }
  policy["schedules"] = schedules;
  json checklist = json::array();
  for (int i = 0; i < 12; ++i) {
    checklist.push_back({{"id", "item-" + std::to_string(i)}, {"title", "숙제 " + std::to_string(i)}, {"order", i}});
  }
  policy["checklist"] = checklist;
  json usage = json::array();
  for (int i = 0; i < 20; ++i)
    usage.push_back({{"date", "2026-12-" + std::to_string(10 + i % 20)}, {"minutes", 30 + i}});
  policy["usage"] = usage;
  policy["bonus"] = json::array({{{"date", "2026-12-24"}, {"minutes", 60}}});
  return policy;
}

// Wall and thread CPU time over a benchmark's whole loop.
class wall_per_cpu {
 public:
  wall_per_cpu() : wall_(std::chrono::steady_clock::now()), cpu_(thread_cpu_seconds()) {}
  void report(benchmark::State& state) const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    const double cpu = thread_cpu_seconds() - cpu_;
    state.counters["wall_per_cpu"] = cpu > 0 ? wall / cpu : 0;
  }

 private:
  static double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

struct bench_store {
  norvik::platform::testing::temp_folder dir;
  norvik::platform::fake_environment env;
  norvik::platform::system ctx{env, norvik::platform::real_files(), norvik::platform::real_processes()};
  norvik::lock::fake_active_window_source probe;
  norvik::host::host_services services{ctx, probe};
  norvik::host::command_table table = norvik::host::build_command_table(services);
  norvik::host::call_context call;

  bench_store() {
    env.roaming = dir.path() / "roaming";
    env.machine_root = dir.path() / "machine";
  }
};

void read_app_json_round_trip(benchmark::State& state) {
  bench_store store;
  auto policy = policy_of_about_4kb();
  if (!norvik::host::write_app_json(store.ctx, "policy_cache.json", policy)) {
    state.SkipWithError("could not write the policy file");
    return;
  }
  auto stored = norvik::host::to_indented_text(policy);
  const std::string message = R"({"id":17,"cmd":"read_app_json","args":{"file":"policy_cache.json"}})";
  const wall_per_cpu clocks;
  for (auto _ : state) {
    auto answer = norvik::host::handle_bridge_message(store.table, message, store.call);
    benchmark::DoNotOptimize(answer);
  }
  clocks.report(state);
  state.counters["file_bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(read_app_json_round_trip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The store's read looking the folder up and creating it at every call, as the host did before the
// command table kept it, and the same read on a folder resolved once: their difference is what the
// lookup costs.
void read_app_json_resolving_each_call(benchmark::State& state) {
  bench_store store;
  if (!norvik::host::write_app_json(store.ctx, "policy_cache.json", policy_of_about_4kb())) {
    state.SkipWithError("could not write the policy file");
    return;
  }
  const wall_per_cpu clocks;
  for (auto _ : state) {
    auto value = norvik::host::read_app_json(store.ctx, "policy_cache.json");
    benchmark::DoNotOptimize(value);
  }
  clocks.report(state);
}
BENCHMARK(read_app_json_resolving_each_call)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void read_app_json_resolved_once(benchmark::State& state) {
  bench_store store;
  if (!norvik::host::write_app_json(store.ctx, "policy_cache.json", policy_of_about_4kb())) {
    state.SkipWithError("could not write the policy file");
    return;
  }
  norvik::host::app_data_location location(store.ctx);
  const wall_per_cpu clocks;
  for (auto _ : state) {
    auto value = norvik::host::read_app_json(location, "policy_cache.json");
    benchmark::DoNotOptimize(value);
  }
  clocks.report(state);
}
BENCHMARK(read_app_json_resolved_once)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The baseline: the stored text parsed and the answer encoded, with no file system.
void policy_answer_in_memory(benchmark::State& state) {
  const std::string stored = norvik::host::to_indented_text(policy_of_about_4kb());
  const wall_per_cpu clocks;
  for (auto _ : state) {
    auto value = norvik::host::parse_json_text(stored);
    auto answer = norvik::host::encode_bridge_answer(17, value);
    benchmark::DoNotOptimize(answer);
  }
  clocks.report(state);
}
BENCHMARK(policy_answer_in_memory)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void get_machine_id_round_trip(benchmark::State& state) {
  bench_store store;
  const std::string message = R"({"id":18,"cmd":"get_machine_id","args":{}})";
  (void)norvik::host::handle_bridge_message(store.table, message, store.call);  // the id exists from now on
  for (auto _ : state) {
    auto answer = norvik::host::handle_bridge_message(store.table, message, store.call);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(get_machine_id_round_trip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
