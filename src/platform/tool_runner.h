#pragma once
// Runs the system's command-line tools ("reg", "schtasks", "icacls", "tasklist", "shutdown",
// "powershell.exe") and turns their outcome into success or one line of error text.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/system.h"

namespace norvik::platform {

// Search: the folders the environment names for tools (Windows: the executable's own folder, which
// only an administrator can write to on an installed PC and which the tests use for stand-ins, then the
// system folder as the OS reports it; never PATH or any other variable the child can set); ".exe"
// appended to a name without extension. Error: "program not found".
result<std::filesystem::path> find_program(platform::system& ctx, std::string_view program);

// "exit code: 1", or "exit code: 0x" + eight lower-case hex digits when the highest bit is set.
std::string exit_status_text(std::uint32_t code);

// UTF-8 decode (invalid sequences become U+FFFD), then trim Unicode White_Space at both ends.
std::string captured_text(std::string_view raw);

// Every waited tool run ends within this: a tool that hangs (a broken system, a debugger or profiler
// attached to it) is stopped and its caller gets an error instead of waiting for ever. The slowest
// normal run, PowerShell's first start on a cold disk, takes seconds.
inline constexpr std::chrono::milliseconds tool_time_limit{std::chrono::seconds(60)};

// Start hidden with capture (the reg query and tasklist users interpret the run themselves).
result<platform::captured_run> run_captured_tool(platform::system& ctx, std::string_view program,
                                                 const std::vector<std::string>& args, bool hidden,
                                                 std::chrono::milliseconds time_limit = tool_time_limit);

status run_tool(platform::system& ctx, std::string_view program, const std::vector<std::string>& args);
result<std::string> run_powershell(platform::system& ctx, std::string_view command);
result<std::uint32_t> run_and_wait(platform::system& ctx, std::string_view program,
                                   const std::vector<std::string>& args);
// Found like any tool, streams inherited, not waited for.
status start_tool_detached(platform::system& ctx, std::string_view program, const std::vector<std::string>& args);

// The service's tool run: the program from the system tools folder (never searched), streams
// inherited, ended when it outlasts the limit.
inline constexpr std::chrono::seconds system_tool_time_limit{30};
result<std::uint32_t> run_system_tool(platform::system& ctx, std::string_view program,
                                      const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit = system_tool_time_limit);

std::string xml_escape(std::string_view text);

}  // namespace norvik::platform
