#include "install/watchdog.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "host/core/data_store.h"
#include "host/core/watchdog_pause.h"
#include "install/liveness_wiring.h"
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

namespace {

// The seconds without a live client inside the window, after adding this cycle's.
std::uint64_t dead_seconds(watchdog_state& state, std::uint64_t now, std::uint64_t add) {
  if (add > 0) state.dead.emplace_back(now, add);
  while (!state.dead.empty() && state.dead.front().first + escalation_window_seconds < now) state.dead.pop_front();
  std::uint64_t total = 0;
  for (const auto& [at, seconds] : state.dead) total += seconds;
  return total;
}

// Logs the target user's console session off once the window holds too long without a live client.
void escalate(platform::system& ctx, watchdog_state& state, std::uint64_t now, std::uint64_t elapsed) {
  auto& record = *state.record;
  auto session = record.client_session();
  auto console = session && state.seams.console_session_of ? state.seams.console_session_of(*session) : std::nullopt;
  const bool enrolled = state.seams.enrolled && state.seams.enrolled();
  if (!console || !enrolled) {
    state.dead.clear();
    return;
  }
  if (dead_seconds(state, now, elapsed) <= escalation_dead_seconds || record.logged_off_in_outage()) return;
  auto done = state.seams.log_off ? state.seams.log_off(*console) : fail("no log-off");
  if (!done) return log(ctx, "Could not log off session " + *console + ": " + done.error());
  record.logged_off();
  state.dead.clear();
  log(ctx, "Logged off session " + *console + ": no live client reported for more than " +
               std::to_string(escalation_dead_seconds) + " s within " + std::to_string(escalation_window_seconds) +
               " s.");
}

// Ends client processes that have had the liveness timeout to report and have not; true when one runs
// that may still report (new, or live).
bool end_hung_clients(platform::system& ctx, watchdog_state& state, const std::vector<platform::running_process>& all,
                      const std::filesystem::path& client_image, std::uint64_t now,
                      const std::set<std::uint32_t>& ended_now) {
  std::map<std::uint32_t, std::uint64_t> seen;
  bool waiting = false;
  for (const auto& process : all) {
    if (process.pid == ctx.env.process_id() || !platform::same_image(process.image, client_image)) continue;
    if (ended_now.contains(process.pid)) continue;
    auto first = state.first_seen.find(process.pid);
    const std::uint64_t since = first == state.first_seen.end() ? now : first->second;
    // One that reported is judged by its last report; one that never did, from when it was first seen.
    const auto basis = state.record->last_report_of(process.pid).value_or(since);
    if (now < basis + liveness_timeout_seconds) {
      seen[process.pid] = since;
      waiting = true;
      continue;
    }
    auto ended = state.seams.end_process ? state.seams.end_process(process.pid) : fail("no process end");
    log(ctx, "Client process " + std::to_string(process.pid) + " stopped reporting; " +
                 (ended ? std::string("ended it.") : "could not end it: " + ended.error()));
    if (!ended) seen[process.pid] = since;
  }
  state.first_seen = std::move(seen);
  return waiting;
}

// Client processes held stopped (SIGSTOP, a debugger's stop) are ended at once: one enforces nothing
// from the moment it stops, although its last report leaves it live for the timeout. Their ids.
std::set<std::uint32_t> end_stopped_clients(platform::system& ctx, watchdog_state& state,
                                            const std::vector<platform::running_process>& all,
                                            const std::filesystem::path& client_image) {
  std::set<std::uint32_t> ended;
  if (!state.seams.stopped) return ended;
  for (const auto& process : all) {
    if (process.pid == ctx.env.process_id() || !platform::same_image(process.image, client_image)) continue;
    if (!state.seams.stopped(process.pid)) continue;
    auto done = state.seams.end_process ? state.seams.end_process(process.pid) : fail("no process end");
    log(ctx, "Client process " + std::to_string(process.pid) + " is held stopped; " +
                 (done ? std::string("ended it.") : "could not end it: " + done.error()));
    if (done) ended.insert(process.pid);
  }
  return ended;
}

// The task runs only in the target user's session: while they are signed out, asking for it is
// pointless work every cycle.
void request_restart(platform::system& ctx, watchdog_state& state) {
  if (state.target_signed_out) return;
  if (!state.outage_reported) log(ctx, "Norvik client is not running; requesting restart.");
  (void)run_system_tool(ctx, "schtasks", {"/Run", "/TN", std::string(names::startup_task_name)});
  state.outage_reported = true;
}

// The cycle without the channel: a running client process counts as running.
void check_processes(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image) {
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
  request_restart(ctx, state);
}

void check_liveness(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image,
                    std::uint64_t now, std::uint64_t elapsed) {
  auto& record = *state.record;
  auto running = ctx.procs.list_running();
  const auto stopped = running ? end_stopped_clients(ctx, state, *running, client_image) : std::set<std::uint32_t>{};
  if (record.live() && stopped.empty()) {
    state.previous_dead = false;
    state.outage_reported = false;
    state.first_seen.clear();
    (void)dead_seconds(state, now, 0);
    return;
  }
  // Time without a live client is counted between cycles that both found none.
  const std::uint64_t dead = state.previous_dead ? elapsed : 0;
  state.previous_dead = true;
  if (record.open_outage()) log(ctx, "No live client reports; outage recorded.");
  escalate(ctx, state, now, dead);
  if (running && end_hung_clients(ctx, state, *running, client_image, now, stopped)) return;
  request_restart(ctx, state);
}

}  // namespace

void run_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image) {
  const std::uint64_t now = ctx.env.unix_seconds();
  const std::uint64_t elapsed = state.last_cycle_at == 0 || now < state.last_cycle_at
                                    ? 0
                                    : std::min<std::uint64_t>(now - state.last_cycle_at, 60);
  state.last_cycle_at = now;
  switch (host::read_watchdog_pause(ctx)) {
    case host::pause_state::in_force:
      if (!state.pause_logged) log(ctx, "Honouring the approved exit's pause.");
      state.pause_logged = true;
      state.dead.clear();
      state.previous_dead = false;
      return;
    case host::pause_state::too_far:
      if (!state.far_pause_reported) log(ctx, "Ignoring a pause further ahead than an approved exit allows.");
      state.far_pause_reported = true;
      break;
    case host::pause_state::none:
      state.far_pause_reported = false;
      break;
  }
  state.pause_logged = false;
  if (state.record == nullptr) return check_processes(ctx, state, client_image);
  check_liveness(ctx, state, client_image, now, elapsed);
}

std::chrono::milliseconds next_cycle_in(const watchdog_state& state) {
  // A connected client that has gone quiet is looked at every second, so a suspended one is ended
  // as soon as its reports are overdue rather than up to a whole period later.
  if (state.record != nullptr && state.record->connected_but_quiet(quiet_client_seconds))
    return std::chrono::seconds{1};
  return watchdog_period;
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
  if (ctx.open_channel) ctx.open_channel(state, client_image);
  watchdog_guard guard(ctx.tools, ctx.os, client_image, watchdog_period);
  guard.start();
  std::chrono::milliseconds wait = std::min(guard.after_cycle(), next_cycle_in(state));
  while (!ctx.queue.wait_for_stop(wait)) {
    state.target_signed_out = !guard.target_signed_in();
    run_guarded_check_cycle(ctx.tools, state, client_image);
    wait = std::min(guard.after_cycle(), next_cycle_in(state));
  }
  log(ctx.tools, "Watchdog service stopped.");
  if (!ctx.control.report(platform::service_state::stopped)) return failed();
}

void watchdog_service_main(platform::system& sys, platform::service_control& control, watchdog_os& os) {
  // Lives for the process: the control handler may still be called after the routine returned.
  static thread_stop_queue queue;
  watchdog_context ctx{sys, control, queue, os,
                       [&sys](watchdog_state& state, const std::filesystem::path& client_image) {
                         open_liveness_channel(sys, state, client_image);
                       }};
  run_watchdog_service(ctx);
}

}  // namespace norvik::install
