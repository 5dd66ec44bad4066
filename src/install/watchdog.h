#pragma once
// The watchdog service: every five seconds, unless a pause is in force, it looks for the client's
// process and runs the scheduled task "NorvikClient" when there is none.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/core/names.h"
#include "host/core/watchdog_pause.h"
#include "install/watchdog_guard.h"
#include "platform/service_control.h"
#include "platform/tool_runner.h"

namespace norvik::install {

using names::watchdog_service_name;
inline constexpr std::chrono::seconds watchdog_period{5};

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

// What one check cycle leaves to the next.
struct watchdog_state {
  // The "not running" line is written once per outage.
  bool outage_reported = false;
  // The "too far ahead" line is written once while such a pause file stays.
  bool far_pause_reported = false;
  // Set by the guard before each cycle: no client is asked for while the target user has no session.
  bool target_signed_out = false;
};

struct watchdog_context {
  platform::system tools;
  platform::service_control& control;
  stop_queue& queue;
  watchdog_os& os;
};

// One check cycle. The client counts as running when a process other than this one runs the installed
// client's executable (`client_image`, the watchdog's own executable in the service); a program that
// only has the client's file name does not count.
void run_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image);

// The cycle as the service loop runs it: nothing that goes wrong inside it, an exception included,
// ends the loop; an exception is logged.
void run_guarded_check_cycle(platform::system& ctx, watchdog_state& state, const std::filesystem::path& client_image);

// NO_ERROR for stop and shutdown (after queuing "stop"), ERROR_CALL_NOT_IMPLEMENTED for the rest.
std::uint32_t handle_watchdog_control(stop_queue& queue, std::uint32_t control);

// The service routine: register, report running, loop until stopped, report stopped.
void run_watchdog_service(watchdog_context& ctx);

// The service main handed to the dispatcher, on the real platform.
void watchdog_service_main(platform::system& sys, platform::service_control& control, watchdog_os& os);

}  // namespace norvik::install
