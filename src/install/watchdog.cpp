#include "install/watchdog.h"

#include <limits>

#include "host/data_store.h"
#include "install/unicode_text.h"

namespace norvik::install {

namespace {

constexpr std::string_view client_image = "norvik-client.exe";

void log(tool_context& ctx, std::string_view text) {
  host::store_context store{ctx.env, ctx.fs};
  (void)host::append_install_log(store, "[watchdog] " + std::string(text));
}

bool paused(tool_context& ctx) {
  host::store_context store{ctx.env, ctx.fs};
  auto dir = host::resolve_machine_data_dir(store);
  if (!dir) return false;
  auto text = ctx.fs.read_whole(*dir / "state" / "watchdog_pause_until.txt");
  if (!text) return false;
  auto until = parse_pause_until(*text);
  return until && ctx.env.unix_seconds() < *until;
}

}  // namespace

void thread_stop_queue::push_stop() {
  {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  wake_.notify_one();
}

bool thread_stop_queue::wait_for_stop(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!wake_.wait_for(lock, limit, [this] { return pending_ > 0; })) return false;
  --pending_;
  return true;
}

std::optional<std::uint64_t> parse_pause_until(std::string_view text) {
  auto trimmed = trim_white_space(text);
  std::string_view digits = trimmed;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (max - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

int count_client_lines(std::string_view tasklist_output) {
  int count = 0;
  for (const auto& line : split_lines(to_lower(encode_utf8(decode_utf8(tasklist_output))))) {
    if (line.find(client_image) != std::string::npos) ++count;
  }
  return count;
}

void run_check_cycle(tool_context& ctx, bool& already_reported) {
  if (paused(ctx)) return;
  auto run = run_captured_tool(ctx, "tasklist", {"/FI", "IMAGENAME eq norvik-client.exe", "/NH"}, false);
  if (!run) {
    already_reported = false;
    return;
  }
  // The watchdog runs from the client's executable, so one matching line is the watchdog itself.
  if (count_client_lines(run->out) >= 2) {
    already_reported = false;
    return;
  }
  if (!already_reported) log(ctx, "Norvik client is not running; requesting restart.");
  (void)run_and_wait(ctx, "schtasks", {"/Run", "/TN", "NorvikClient"});
  already_reported = true;
}

std::uint32_t handle_watchdog_control(stop_queue& queue, std::uint32_t control) {
  if (control == platform::service_control_stop || control == platform::service_control_shutdown) {
    queue.push_stop();
    return platform::service_no_error;
  }
  return platform::service_call_not_implemented;
}

void run_watchdog_service(watchdog_context& ctx) {
  auto failed = [&ctx] { log(ctx.tools, "Watchdog loop failed: " + std::string(platform::service_call_failed_text)); };
  auto& queue = ctx.queue;
  if (!ctx.control.register_handler(watchdog_service_name,
                                    [&queue](std::uint32_t code) { return handle_watchdog_control(queue, code); })) {
    return failed();
  }
  if (!ctx.control.report(platform::service_state::running)) return failed();
  log(ctx.tools, "Watchdog service started.");
  bool already_reported = false;
  while (!ctx.queue.wait_for_stop(watchdog_period)) run_check_cycle(ctx.tools, already_reported);
  log(ctx.tools, "Watchdog service stopped.");
  if (!ctx.control.report(platform::service_state::stopped)) return failed();
}

void watchdog_service_main() {
  // Lives for the process: the control handler may still be called after the routine returned.
  static thread_stop_queue queue;
  watchdog_context ctx{real_tool_context(), platform::real_service_control(), queue};
  run_watchdog_service(ctx);
}

}  // namespace norvik::install
