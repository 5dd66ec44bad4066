#pragma once
// The installer's two flows: record the target user and register the client's start at its logon,
// or take that registration away.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/names.h"
#include "platform/environment.h"
#include "platform/result.h"
#include "platform/system.h"
#include "platform/tool_runner.h"

namespace norvik::install {

// Each failing step ends the flow with its error text; what earlier steps did stays in place.
// Without an account the target user is the recorded one (an upgrade keeps it, whoever runs it), or
// when none is recorded the one signed in at the desktop of this session. A named
// account need not be signed in: its Run value is then left to its first start of the client, which
// writes it itself.
status configure_target_user(platform::system& ctx, const std::optional<std::string>& account = std::nullopt);

// The account named by "--target-user=<account>" among the arguments; nullopt when none names one.
std::optional<std::string> named_target_user(const std::vector<std::string>& args);
inline constexpr std::string_view empty_account_text = "Target Windows user name is empty.";

// Fails only when the stored SID cannot be read or is invalid; every later step is best effort.
status remove_target_user(platform::system& ctx);

// The enrolment marker: "enrolled" in the machine data folder, written by the elevated configure step
// and removed by the removal. Standard users can read it but neither change nor delete it (unlike the
// "state" folder, which the target user may write), so a client that finds it knows it was installed.
std::filesystem::path enrolment_marker_path(platform::environment& env);
bool is_enrolled(platform::system& ctx);

// "HKU\<sid>\Software\Microsoft\Windows\CurrentVersion\Run"
std::string user_run_key(std::string_view sid);
inline constexpr std::string_view current_user_run_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
using names::run_value_name;

}  // namespace norvik::install
