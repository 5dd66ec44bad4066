#pragma once
// The installer's two flows: record the target user and register the client's start at its logon,
// or take that registration away.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/names.h"
#include "platform/environment.h"
#include "platform/result.h"
#include "platform/system.h"
#include "platform/tool_runner.h"

namespace norvik::install {

// Each failing step ends the flow with its error text; what earlier steps did stays in place.
status configure_target_user(platform::system& ctx);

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
