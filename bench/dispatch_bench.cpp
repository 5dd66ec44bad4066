// Host command round trips as the page causes them: message text in, dispatch, answer text out, with
// the data store on the real file system (in a temporary folder).
#include <benchmark/benchmark.h>

#include <string>

#include "host/app/host_commands.h"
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
  for (auto _ : state) {
    auto answer = norvik::host::handle_bridge_message(store.table, message, store.call);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["file_bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(read_app_json_round_trip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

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
