#pragma once
// The watchdog service: every five seconds, unless a pause is in force, it checks that a live client
// reports over the liveness channel; a client process that stopped reporting is ended, the scheduled
// task "NorvikClient" is run when none is left, and a target user who stays without a live client is
// logged off.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/core/names.h"
#include "host/core/watchdog_pause.h"
#include "install/run_record.h"
#include "install/watchdog_guard.h"
#include "platform/service_control.h"
#include "platform/tool_runner.h"

namespace norvik::install {

using names::watchdog_service_name;
inline constexpr std::chrono::seconds watchdog_period{5};
// Reports come every 5 s; a connected client silent for longer than this is watched every second.
inline constexpr std::uint64_t quiet_client_seconds = 10;

// The queue from the control handler to the service routine; its only message is "stop".
class stop_queue {
 public:
  virtual ~stop_queue() = default;
  virtual void push_stop() = 0;  // never blocks
  // True when a stop arrived within the limit (it is taken off the queue).
  virtual bool wait_for_stop(std::chrono::milliseconds limit) = 0;
};

class thread_stop_queue : public stop_queue {
 public:
  void push_stop() override;
  bool wait_for_stop(std::chrono::milliseconds limit) override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  int pending_ = 0;
};

// The pause file's number (read with the approved exit's writer, in the ground).
using host::parse_pause_until;

// Without a live client for more than this within the window, the target user's session is logged off.
inline constexpr std::uint64_t escalation_dead_seconds = 60;
inline constexpr std::uint64_t escalation_window_seconds = 600;

// What the cycle does to the OS besides the tools; the real ones are made in the service routine,
// tests pass their own (never a real log-off).
struct watchdog_seams {
  std::function<status(std::uint32_t pid)> end_process;
  // Whether a process is held stopped (it enforces nothing, whatever its last report says).
  std::function<bool(std::uint32_t pid)> stopped;
  // The console session of the client's session (Windows session id / Linux user id) while that user is
  // signed in at the console; nullopt otherwise.
  std::function<std::optional<std::string>(std::uint32_t client_session)> console_session_of;
  std::function<status(const std::string& session)> log_off;
  // Whether this PC is enrolled (an escalation only applies to one).
  std::function<bool()> enrolled;
};

// What one check cycle leaves to the next.
struct watchdog_state {
  // The "not running" line is written once per outage.
  bool outage_reported = false;
  // The "too far ahead" line is written once while such a pause file stays.
  bool far_pause_reported = false;
  // Each pause honoured is logged once, when the cycle first finds it.
  bool pause_logged = false;
  // The liveness channel's record and the seams; without a record (the channel could not be opened) a
  // running client process counts as running.
  run_record* record = nullptr;
  watchdog_seams seams;
  // Client processes by pid, with when the cycle first saw them: a new one gets the liveness timeout
  // to report before it counts as hung.
  std::map<std::uint32_t, std::uint64_t> first_seen;
  // Cycles without a live client while the target user sat at the console: (time, seconds).
  std::deque<std::pair<std::uint64_t, std::uint64_t>> dead;
  std::uint64_t last_cycle_at = 0;
  bool previous_dead = false;  // the last cycle found no live client
  // Set by the guard before each cycle: no client is asked for while the target user has no session.
  bool target_signed_out = false;
};

struct watchdog_context {
  platform::system tools;
  platform::service_control& control;
  stop_queue& queue;
  watchdog_os& os;
  // Opens the liveness channel and fills in the state's record and seams; without it (or when it
  // fails) the cycle checks processes only.
  std::function<void(watchdog_state&, const std::filesystem::path& client_image)> open_channel = {};
};

// One check cycle. The client counts as running when a process other than this one runs the installed
// client's executable (`client_image`, the watchdog's own executable in the service); a program that
// only has the client's file name does not count.
void run_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image);

// The cycle as the service loop runs it: nothing that goes wrong inside it, an exception included,
// ends the loop; an exception is logged.
void run_guarded_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image);
// How long the service waits before the next cycle.
std::chrono::milliseconds next_cycle_in(const watchdog_state& state);

// NO_ERROR for stop and shutdown (after queuing "stop"), ERROR_CALL_NOT_IMPLEMENTED for the rest.
std::uint32_t handle_watchdog_control(stop_queue& queue, std::uint32_t control);

// The service routine: register, report running, loop until stopped, report stopped.
void run_watchdog_service(watchdog_context& ctx);

// The service main handed to the dispatcher, on the real platform.
void watchdog_service_main(platform::system& sys, platform::service_control& control, watchdog_os& os);

}  // namespace norvik::install
