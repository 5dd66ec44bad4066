#include "install/watchdog_guard.h"

#include <utility>

#include "host/core/data_store.h"
#include "host/core/service_events.h"
#include "install/target_user.h"
#include "platform/processes.h"
#include "platform/tool_runner.h"

namespace norvik::install {

namespace {

void log(platform::system& ctx, std::string_view text) {
  (void)host::append_install_log(ctx, "[watchdog] " + std::string(text));
}

// "reg query" of the target user's value, run from the system tools folder, not searched.
std::optional<std::string> recorded_target_sid(platform::system& ctx) {
  platform::process_request request{ctx.env.system_tools_dir() / "reg.exe",
                                    {"query", std::string(target_user_key), "/v", std::string(target_user_value)},
                                    true};
  auto run = ctx.procs.run_captured(request);
  if (!run || run->exit_code != 0) return std::nullopt;
  auto sid = parse_target_user_sid(run->out);
  if (!sid || !validate_sid(*sid)) return std::nullopt;
  return *sid;
}

}  // namespace

watchdog_guard::watchdog_guard(platform::system& ctx, watchdog_os& os, std::filesystem::path client_image,
                               std::chrono::milliseconds normal_period)
    : ctx_(ctx), os_(os), client_image_(std::move(client_image)), normal_period_(normal_period) {}

void watchdog_guard::log_once(std::set<std::string>& done, const std::string& key, std::string_view line) {
  if (done.insert(key).second) log(ctx_, line);
}

void watchdog_guard::start() {
  target_sid_ = recorded_target_sid(ctx_);
  if (!target_sid_) log(ctx_, "No target user is recorded; client processes stay unhardened.");
  if (os_.boot.safe_boot()) {
    log(ctx_, "The PC started in safe mode.");
    (void)host::queue_service_event(ctx_, {std::string(host::safe_boot_event), ctx_.env.unix_seconds(), {}});
  }
}

bool watchdog_guard::target_signed_in() {
  if (!target_sid_) return true;
  auto users = os_.sessions.signed_in();
  if (!users || users->empty()) return true;
  for (const auto& user : *users) {
    if (same_sid(user.sid, *target_sid_)) return true;
  }
  return false;
}

void watchdog_guard::report_console_account(const std::vector<signed_in_account>& users) {
  const signed_in_account* console = nullptr;
  for (const auto& user : users) {
    if (user.at_console) console = &user;
  }
  if (console == nullptr) {
    reported_console_.reset();
    return;
  }
  auto key = std::make_pair(console->session, console->sid);
  if (reported_console_ == key) return;
  reported_console_ = key;
  // The target user is governed and administrators are the guardians; an unreadable SID is
  // reported all the same, since nothing shows it is either.
  if (console->administrator || (target_sid_ && same_sid(console->sid, *target_sid_))) return;
  log(ctx_, "Another account signed in at the console: " + console->account);
  (void)host::queue_service_event(ctx_,
                                  {std::string(host::other_account_event), ctx_.env.unix_seconds(), console->account});
}

bool watchdog_guard::harden_clients() {
  if (!os_.hardener.supported() || !target_sid_) return true;
  auto running = ctx_.procs.list_running();
  if (!running) return false;
  const std::uint32_t self = ctx_.env.process_id();
  bool all_hardened = true;
  bool client_seen = false;
  for (const auto& process : *running) {
    const bool ours = process.pid == self;
    if (!ours && !platform::same_image(process.image, client_image_)) continue;
    if (!ours) client_seen = true;
    // Applied every cycle: the threads a client started since the last one carry the default DACL.
    auto applied = os_.hardener.harden(process.pid, *target_sid_);
    auto read_back = applied ? os_.hardener.protection(process.pid) : result<process_protection>{fail(applied.error())};
    const auto key = std::to_string(process.pid);
    if (read_back && is_hardened(*read_back, *target_sid_)) {
      log_once(logged_, "hardened " + key, "Hardened client process " + key + ".");
      continue;
    }
    all_hardened = false;
    log_once(logged_, "failed " + key,
             "Could not harden client process " + key + ": " +
                 (read_back ? std::string("the access control did not hold") : read_back.error()));
  }
  return all_hardened && client_seen;
}

std::chrono::milliseconds watchdog_guard::after_cycle() {
  auto users = os_.sessions.signed_in();
  if (users) report_console_account(*users);
  const bool target_away = target_sid_ && !target_signed_in();
  if (harden_clients() || target_away) return normal_period_;
  return unhardened_period;
}

}  // namespace norvik::install
