#pragma once
// The one Windows account the client may run for: where its SID is stored, what a valid SID is, who
// the current and the console user are, and the gate that compares them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/names.h"
#include "platform/result.h"
#include "platform/tool_runner.h"

namespace norvik::install {

using names::target_user_key;
using names::target_user_value;
inline constexpr std::string_view invalid_sid_text = "Target Windows user SID is invalid.";
inline constexpr std::string_view unparsable_sid_text = "Target Windows user SID registry value could not be parsed.";

inline constexpr std::string_view current_user_command =
    "[System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value";
// The owner of the desktop shell in the caller's session: the signed-in user even when the
// installer runs elevated under another account.
inline constexpr std::string_view console_user_command =
    "$sessionId=(Get-Process -Id $PID).SessionId; $p=Get-CimInstance Win32_Process -Filter "
    "\"Name='explorer.exe'\" | Where-Object { $_.SessionId -eq $sessionId } | Select-Object -First 1; "
    "if($null -eq $p){exit 2}; $o=Invoke-CimMethod -InputObject $p -MethodName GetOwner; "
    "if($o.ReturnValue -ne 0){exit 3}; $u=\"$($o.Domain)\\$($o.User)\"; "
    "([System.Security.Principal.NTAccount]$u).Translate([System.Security.Principal.SecurityIdentifier]).Value";

// Prints the SID of a named user account; an unknown name or a group fails. The name travels base64-encoded
// (UTF-16LE), so no character of it can change the command.
std::string account_sid_command(std::string_view account);
// The account a command of account_sid_command carries; nullopt for any other text.
std::optional<std::string> account_of_sid_command(std::string_view command);
result<std::string> resolve_account_sid(platform::system& ctx, std::string_view account);

// nullopt: no target user recorded (the "reg" query failed). Not validated.
result<std::optional<std::string>> read_target_user_sid(platform::system& ctx);

// The SID part of a "reg query" output: the last piece of the first line naming the value.
result<std::string> parse_target_user_sid(std::string_view reg_output);

status validate_sid(std::string_view sid);
result<std::string> current_user_sid(platform::system& ctx);
result<std::string> resolve_console_user_sid(platform::system& ctx);

// Same byte length, ASCII letters compared without case, every other byte exactly.
bool same_sid(std::string_view a, std::string_view b);

// The gate's two facts: the recorded target user (nullopt: none recorded) and the current user.
struct identity_facts {
  std::function<result<std::optional<std::string>>()> stored_sid;
  std::function<result<std::string>()> current_sid;
};

// The facts through the tools, "reg query" and PowerShell: the installer's reads, and the gate on
// Linux, where the stand-ins of the Windows tools keep them.
identity_facts tool_identity_facts(platform::system& ctx);

// The facts where the OS keeps them. Windows: the process token's user and the registry value, read
// in-process, so that no program the child can put in the way (a powershell.exe of their own, a
// profiler set in their environment) decides or stalls the check. Elsewhere: tool_identity_facts.
identity_facts os_identity_facts(platform::system& ctx);

// The gate: true when no target user is recorded or the current user is it.
result<bool> is_target_user(const identity_facts& facts);
// The gate on os_identity_facts.
result<bool> is_target_user(platform::system& ctx);

}  // namespace norvik::install
