#include "install/watchdog.h"

#include <exception>

#include "host/core/data_store.h"
#include "host/core/watchdog_pause.h"
#include "platform/processes.h"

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

void run_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image) {
  switch (host::read_watchdog_pause(ctx)) {
    case host::pause_state::in_force:
      return;
    case host::pause_state::too_far:
      if (!state.far_pause_reported) log(ctx, "Ignoring a pause further ahead than an approved exit allows.");
      state.far_pause_reported = true;
      break;
    case host::pause_state::none:
      state.far_pause_reported = false;
      break;
  }
  auto running = ctx.procs.list_running();
  if (!running) {
    state.outage_reported = false;
    return;
  }
  // The watchdog runs from the client's executable: it leaves itself out by its process id.
  if (platform::count_other_instances(*running, ctx.env.process_id(), client_image, false) > 0) {
    state.outage_reported = false;
    return;
  }
  if (state.target_signed_out) return;
  if (!state.outage_reported) log(ctx, "Norvik client is not running; requesting restart.");
  (void)run_system_tool(ctx, "schtasks", {"/Run", "/TN", std::string(names::startup_task_name)});
  state.outage_reported = true;
}

void run_guarded_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image) {
  try {
    run_check_cycle(ctx, state, client_image);
  } catch (const std::exception& e) {
    log(ctx, std::string("Watchdog check failed: ") + e.what());
  } catch (...) {
    log(ctx, "Watchdog check failed: unknown exception");
  }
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
  watchdog_state state;
  // The client is the executable the service runs from; without its path no process counts as it and
  // the task is asked to start the client, whose own instance check keeps it single.
  const auto own_path = ctx.tools.env.executable_path();
  if (!own_path) log(ctx.tools, "Could not read the watchdog's own path: " + own_path.error());
  const std::filesystem::path client_image = own_path.value_or(std::filesystem::path{});
  watchdog_guard guard(ctx.tools, ctx.os, client_image, watchdog_period);
  guard.start();
  std::chrono::milliseconds period = guard.after_cycle();
  while (!ctx.queue.wait_for_stop(period)) {
    state.target_signed_out = !guard.target_signed_in();
    run_guarded_check_cycle(ctx.tools, state, client_image);
    period = guard.after_cycle();
  }
  log(ctx.tools, "Watchdog service stopped.");
  if (!ctx.control.report(platform::service_state::stopped)) return failed();
}

void watchdog_service_main(platform::system& sys, platform::service_control& control, watchdog_os& os) {
  // Lives for the process: the control handler may still be called after the routine returned.
  static thread_stop_queue queue;
  watchdog_context ctx{sys, control, queue, os};
  run_watchdog_service(ctx);
}

}  // namespace norvik::install
