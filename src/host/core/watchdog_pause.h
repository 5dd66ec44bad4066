#pragma once
// The watchdog pause file, <machine data>/state/watchdog_pause_until.txt: one decimal number of unix
// seconds until which the watchdog leaves a missing client alone. The approved exit writes it; the
// watchdog reads it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/system.h"

namespace norvik::host {

inline constexpr std::uint64_t watchdog_pause_seconds = 600;
// How far ahead a pause may lie and still be honoured: the approved exit's length plus a minute for
// clocks and slow writes. The state folder is writable by the child; a pause beyond this is not one
// the approved exit wrote.
inline constexpr std::uint64_t watchdog_pause_slack_seconds = 60;
// The most the watchdog reads of the pause file: 20 digits with white space around them fit easily.
inline constexpr std::size_t watchdog_pause_read_limit = 64;

// now + 600, saturating at the largest value.
std::uint64_t watchdog_pause_until(std::uint64_t now_unix_seconds) noexcept;

// The file's number: White_Space around it, one optional "+", decimal digits within u64.
std::optional<std::uint64_t> parse_pause_until(std::string_view text);

// Writes the pause into the existing state folder (the installer creates it with the watchdog's
// permissions; it is never created here). Failures are ignored: the exit goes ahead regardless.
void write_watchdog_pause(platform::system& sys, std::uint64_t until);

enum class pause_state {
  none,      // no file, unreadable, malformed, larger than the read limit, or the time has passed
  in_force,  // a time after now, at most the pause length plus slack ahead
  too_far,   // a time further ahead than any approved exit writes: treated as no pause
};

// Reads at most watchdog_pause_read_limit bytes of the pause file.
pause_state read_watchdog_pause(platform::system& sys);

}  // namespace norvik::host
