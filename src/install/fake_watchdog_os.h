#pragma once
// The watchdog's OS seams as plain members: hardening applied per process id, the session list and
// the boot mode.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/watchdog_guard.h"

namespace norvik::install::testing {

class fake_hardener final : public process_hardener {
 public:
  bool is_supported = true;
  std::optional<std::string> failure;  // every harden fails with it
  // What protection() reads back, by process id; harden() puts the hardened form there.
  std::map<std::uint32_t, process_protection> protections;
  std::vector<std::uint32_t> hardened;  // every harden call, in order

  bool supported() const override { return is_supported; }
  status harden(std::uint32_t pid, std::string_view user_sid) override {
    hardened.push_back(pid);
    if (failure) return fail(*failure);
    protections[pid] = {std::string(system_sid),
                        {{std::string(system_sid), 0x1FFFFF, true},
                         {std::string(administrators_sid), 0x1FFFFF, true},
                         {std::string(user_sid), target_user_process_rights, true}},
                        true};
    return {};
  }
  result<process_protection> protection(std::uint32_t pid) override {
    auto it = protections.find(pid);
    if (it == protections.end()) return fail("The parameter is incorrect. (os error 87)");
    return it->second;
  }
};

class fake_sessions final : public session_watch {
 public:
  std::vector<signed_in_account> users;
  std::optional<std::string> failure;
  result<std::vector<signed_in_account>> signed_in() override {
    if (failure) return fail(*failure);
    return users;
  }
};

class fake_boot_mode final : public boot_mode {
 public:
  bool safe = false;
  bool safe_boot() override { return safe; }
};

struct fake_watchdog_os {
  fake_hardener hardener;
  fake_sessions sessions;
  fake_boot_mode boot;
  watchdog_os os{hardener, sessions, boot};
};

}  // namespace norvik::install::testing
