#pragma once
// The process's surroundings: environment variables, known folders, its own path, the clock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace norvik::platform {

class environment {
 public:
  virtual ~environment() = default;
  virtual std::optional<std::string> get(std::string_view name) = 0;
  // Windows: FOLDERID_RoamingAppData. Linux: $XDG_DATA_HOME, else $HOME/.local/share.
  virtual result<std::filesystem::path> roaming_app_data() = 0;
  // Machine data root (the "Norvik" folder is added by the data store). Windows: the OS's known
  // ProgramData folder (FOLDERID_ProgramData), else C:\ProgramData, never the environment, which the
  // child controls. Linux: $PROGRAMDATA else /var/lib.
  virtual std::filesystem::path program_data() = 0;
  virtual result<std::filesystem::path> executable_path() = 0;
  // Folders searched for command-line tools, in order: the executable's folder, then (Windows) the
  // system folder from the OS's known folder and its PowerShell folder, never PATH or any other
  // variable (the child sets them for their own processes); Linux: then PATH, where the stand-ins of
  // the Windows tools live. Never the current folder.
  virtual std::vector<std::filesystem::path> tool_search_dirs() = 0;
  // Where the system's own tools are, for the service, which runs none found by a search. Windows: the
  // OS's known System32 folder (FOLDERID_System), never the environment or the executable's folder.
  // Linux, which has none of those tools: the executable's folder, where the stand-ins are built.
  virtual std::filesystem::path system_tools_dir() = 0;
  virtual std::filesystem::path temp_dir() = 0;
  virtual std::uint32_t process_id() = 0;
  // Whole seconds since 1970-01-01 UTC; 0 when the clock is earlier.
  virtual std::uint64_t unix_seconds() = 0;
  // Process arguments as UTF-8, program path first (Windows: CommandLineToArgvW splitting).
  virtual std::vector<std::string> arguments() = 0;
  // The machine's own identity, which only an administrator can change. Windows: the MachineGuid value
  // under HKLM\SOFTWARE\Microsoft\Cryptography (64-bit view). Linux: /etc/machine-id.
  virtual result<std::string> hardware_identity() = 0;
};

environment& real_environment();

}  // namespace norvik::platform
