#include "install/watchdog.h"

#include <limits>

#include "host/core/data_store.h"
#include "host/core/watchdog_pause.h"
#include "platform/unicode_text.h"

namespace norvik::install {

namespace {

void log(platform::system& ctx, std::string_view text) {
  (void)host::append_install_log(ctx, "[watchdog] " + std::string(text));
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

int count_client_lines(std::string_view tasklist_output) {
  int count = 0;
  for (const auto& line : platform::split_lines(platform::to_lower(tasklist_output))) {
    if (line.find(names::client_image) != std::string::npos) ++count;
  }
  return count;
}

void run_check_cycle(platform::system& ctx, bool& already_reported) {
  if (host::watchdog_paused(ctx)) return;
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
  (void)run_and_wait(ctx, "schtasks", {"/Run", "/TN", std::string(names::startup_task_name)});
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

void watchdog_service_main(platform::system& sys, platform::service_control& control) {
  // Lives for the process: the control handler may still be called after the routine returned.
  static thread_stop_queue queue;
  watchdog_context ctx{sys, control, queue};
  run_watchdog_service(ctx);
}

}  // namespace norvik::install
