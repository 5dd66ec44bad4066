#include "host/core/watchdog_pause.h"

#include <limits>
#include <string>

#include "host/core/data_store.h"
#include "host/core/names.h"
#include "platform/unicode_text.h"

namespace norvik::host {
namespace {

result<std::filesystem::path> service_folder(platform::system& sys) {
  auto dir = resolve_machine_data_dir(sys);
  if (!dir) return std::unexpected(dir.error());
  return *dir / names::service_folder;
}

}  // namespace

std::uint64_t watchdog_pause_until(std::uint64_t now_unix_seconds) noexcept {
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  return now_unix_seconds > largest - watchdog_pause_seconds ? largest : now_unix_seconds + watchdog_pause_seconds;
}

std::optional<std::uint64_t> parse_pause_until(std::string_view text) {
  std::string_view digits = platform::trim_white_space(text);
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

void write_watchdog_pause(platform::system& sys, std::uint64_t until) {
  auto folder = service_folder(sys);
  if (!folder || !sys.fs.exists(*folder)) return;
  (void)sys.fs.write_whole(*folder / names::watchdog_pause_file, std::to_string(until));
}

pause_state read_watchdog_pause(platform::system& sys) {
  auto folder = service_folder(sys);
  if (!folder) return pause_state::none;
  // One byte beyond the limit tells an oversized file from one that just fits.
  auto text = sys.fs.read_prefix(*folder / names::watchdog_pause_file, watchdog_pause_read_limit + 1);
  if (!text || text->size() > watchdog_pause_read_limit) return pause_state::none;
  auto until = parse_pause_until(*text);
  const std::uint64_t now = sys.env.unix_seconds();
  if (!until || now >= *until) return pause_state::none;
  if (*until - now > watchdog_pause_seconds + watchdog_pause_slack_seconds) return pause_state::too_far;
  return pause_state::in_force;
}

}  // namespace norvik::host
