#pragma once
// The watchdog pause file, <machine data>/state/watchdog_pause_until.txt: one decimal number of unix
// seconds until which the watchdog leaves a missing client alone. The approved exit writes it; the
// watchdog reads it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/system.h"

namespace norvik::host {

inline constexpr std::uint64_t watchdog_pause_seconds = 600;

// now + 600, saturating at the largest value.
std::uint64_t watchdog_pause_until(std::uint64_t now_unix_seconds) noexcept;

// The file's number: White_Space around it, one optional "+", decimal digits within u64.
std::optional<std::uint64_t> parse_pause_until(std::string_view text);

// Writes the pause into the existing state folder (the installer creates it with the watchdog's
// permissions; it is never created here). Failures are ignored: the exit goes ahead regardless.
void write_watchdog_pause(platform::system& sys, std::uint64_t until);

// True while a readable pause file names a time after now.
bool watchdog_paused(platform::system& sys);

}  // namespace norvik::host
