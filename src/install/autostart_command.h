#pragma once
// The host commands `ensure_windows_autostart` (the per-user Run value, for the target user only) and
// `get_enrolment_state`.
#include "host/core/command_table.h"
#include "install/target_user.h"
#include "platform/result.h"
#include "platform/tool_runner.h"

namespace norvik::install {

inline constexpr std::string_view autostart_restricted_text =
    "Norvik autostart is restricted to the Windows user selected during installation.";

// `identity`: where the target-user gate gets its facts.
status ensure_windows_autostart(platform::system& ctx, const identity_facts& identity);

// Adds `ensure_windows_autostart` (no arguments, null result) and `get_enrolment_state` (no arguments,
// {"enrolled": flag}) to the table; the gate asks `identity`, by default os_identity_facts.
void register_install_commands(host::command_table& table, platform::system ctx, identity_facts identity);
void register_install_commands(host::command_table& table, platform::system ctx);

}  // namespace norvik::install
