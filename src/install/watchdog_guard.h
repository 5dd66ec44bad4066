#pragma once
// The watchdog's work besides restarting the client: it hardens every client process (and its own),
// tells the cycle whether the target user is signed in at all, reports a safe boot once at its start
// and another non-administrator account at the console, both for the next client start to send.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "install/process_hardening.h"
#include "install/safe_boot.h"
#include "install/session_watch.h"
#include "platform/system.h"

namespace norvik::install {

// What the guard asks of the OS; the real ones are made by the executable's entry.
struct watchdog_os {
  process_hardener& hardener;
  session_watch& sessions;
  boot_mode& boot;
};

// The cycle while a client process may still be open to the child: one that could not be hardened,
// or none at all (a restart was asked for, and the new one must be hardened soon after it starts).
inline constexpr std::chrono::seconds unhardened_period{2};

class watchdog_guard {
 public:
  watchdog_guard(platform::system& ctx, watchdog_os& os, std::filesystem::path client_image,
                 std::chrono::milliseconds normal_period);

  // The service's start: the recorded target user (read from the registry through the System32
  // "reg"), and a safe boot queued as an event.
  void start();
  // False only when the OS listed the signed-in users and the target user was not among them: an
  // empty or failed list proves nothing, and the client is asked for as before.
  bool target_signed_in();
  // After a cycle: hardens the client processes and this one; reports a new non-administrator
  // account other than the target user at the console. The wait before the next cycle.
  std::chrono::milliseconds after_cycle();

 private:
  void report_console_account(const std::vector<signed_in_account>& users);
  bool harden_clients();  // false while a client process stays open to the child
  void log_once(std::set<std::string>& done, const std::string& key, std::string_view line);

  platform::system& ctx_;
  watchdog_os& os_;
  std::filesystem::path client_image_;
  std::chrono::milliseconds normal_period_;
  std::optional<std::string> target_sid_;
  // The console session and account last reported, so one sign-in is one event.
  std::optional<std::pair<std::uint32_t, std::string>> reported_console_;
  std::set<std::string> logged_;
};

}  // namespace norvik::install
