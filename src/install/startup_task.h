#pragma once
// The scheduled task "NorvikClient" that starts the client at the target user's logon and that the
// watchdog runs on demand.
#include <filesystem>
#include <string>
#include <string_view>

#include "host/core/names.h"
#include "platform/result.h"
#include "platform/tool_runner.h"

namespace norvik::install {

// The task's own access: SYSTEM and Administrators all, every other signed-in account read only, so
// the target user can neither change, disable, end nor delete it. Protected: nothing inherited.
inline constexpr std::string_view startup_task_sddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)";

using names::startup_task_name;

// UTF-8 path text on every OS (std::filesystem would use the ANSI code page on Windows).
std::string path_text(const std::filesystem::path& path);

// The path in double quotes, as the Run value holds it.
std::string quoted_path_text(const std::filesystem::path& path);

// The folder that holds the executable, "C:\" when the path has none.
std::string executable_folder_text(const std::filesystem::path& exe);

// The 22-line definition joined by single line feeds, no final line feed; values XML-escaped.
std::string startup_task_definition(std::string_view sid, const std::filesystem::path& exe);

// Writes the definition as UTF-16LE to a temporary file, runs "schtasks /Create", deletes the file.
status register_startup_task(platform::system& ctx, std::string_view sid, const std::filesystem::path& exe);

}  // namespace norvik::install
