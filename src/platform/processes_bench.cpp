// Cost of running a tool with capture: starting a process, draining both streams, and turning the
// raw bytes into captured text.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/processes.h"
#include "platform/tool_runner.h"

namespace {

using norvik::platform::process_request;
using norvik::platform::real_processes;

void bm_run_captured_true(benchmark::State& state) {
  const process_request request{"/bin/true", {}, true};
  for (auto _ : state) {
    auto run = real_processes().run_captured(request);
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(bm_run_captured_true)->Unit(benchmark::kMicrosecond);

// Both streams carry the given number of bytes, written at the same time by two writers.
void bm_run_captured_both_streams(benchmark::State& state) {
  const auto bytes = std::to_string(state.range(0));
  const process_request request{
      "/bin/sh", {"-c", "head -c " + bytes + " /dev/zero & head -c " + bytes + " /dev/zero >&2; wait"}, true};
  for (auto _ : state) {
    auto run = real_processes().run_captured(request);
    benchmark::DoNotOptimize(run);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(bm_run_captured_both_streams)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void bm_captured_text(benchmark::State& state) {
  std::string raw;
  while (raw.size() < static_cast<std::size_t>(state.range(0))) {
    raw += "  Image Name   PID \xEC\x82\xAC\xEC\x9A\xA9\xEC\x9E\x90 caf\xE9\r\n";
  }
  for (auto _ : state) {
    auto text = norvik::platform::captured_text(raw);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(raw.size()));
}
BENCHMARK(bm_captured_text)->Arg(64 << 10)->Arg(1 << 20);

void bm_quote_windows_argument(benchmark::State& state) {
  const std::string arg = "(Get-LocalUser -Name \"kid one\").SID.Value -and C:\\Program Files\\Norvik\\";
  for (auto _ : state) {
    auto quoted = norvik::platform::quote_windows_argument(arg);
    benchmark::DoNotOptimize(quoted);
  }
}
BENCHMARK(bm_quote_windows_argument);

}  // namespace
