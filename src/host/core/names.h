#pragma once
// Every fixed name of the system, spelled once: what the installer, the watchdog, the client and the
// files on disk must agree on. The Windows version resource repeats the version as 0.1.10.0
// (src/main/norvik-client.rc) because resource scripts cannot include C++.
#include <string_view>

namespace norvik::names {

// The application.
inline constexpr std::string_view product_name = "Norvik";
inline constexpr std::string_view version = "0.1.10";
inline constexpr std::string_view identifier = "com.norvik.client";
inline constexpr std::string_view package_description = "Norvik Windows client";
inline constexpr std::string_view package_name = "norvik-client";
inline constexpr std::string_view client_image = "norvik-client.exe";

// Run-mode flags.
inline constexpr std::string_view configure_flag = "--configure-target-user";
inline constexpr std::string_view remove_flag = "--remove-target-user";
inline constexpr std::string_view watchdog_flag = "--watchdog-service";
// With the configure flag, "--target-user=<account>" names the target user instead of the console user.
inline constexpr std::string_view target_user_option = "--target-user=";

// One client per logon session: the session-local namespace of Windows.
inline constexpr std::string_view instance_mutex_name = "Local\\NorvikClientMainInstance";

// What the installer registers with Windows.
inline constexpr std::string_view watchdog_service_name = "NorvikWatchdog";
inline constexpr std::string_view startup_task_name = "NorvikClient";
inline constexpr std::string_view run_value_name = "Norvik";
inline constexpr std::string_view target_user_key = "HKLM\\Software\\Norvik";
inline constexpr std::string_view target_user_value = "TargetUserSid";

// Folders and files: <roaming>\Norvik\Norvik\data per user, <program data>\Norvik per machine.
inline constexpr std::string_view data_vendor_folder = "Norvik";
inline constexpr std::string_view data_app_folder = "Norvik";
inline constexpr std::string_view app_data_folder = "data";
inline constexpr std::string_view webview_data_folder = "webview";
inline constexpr std::string_view machine_data_folder = "Norvik";
inline constexpr std::string_view logs_folder = "logs";
inline constexpr std::string_view state_folder = "state";
inline constexpr std::string_view client_log_file = "client.log";
inline constexpr std::string_view install_log_file = "install.log";
inline constexpr std::string_view machine_id_file = "machine_id.txt";
inline constexpr std::string_view watchdog_pause_file = "watchdog_pause_until.txt";
// The watchdog's own folder in the machine data folder: only SYSTEM and Administrators (root) write it.
inline constexpr std::string_view service_folder = "service";
inline constexpr std::string_view run_record_file = "run_record.json";
// The liveness channel: a named pipe on Windows, a socket in the service folder on Linux.
inline constexpr std::string_view liveness_pipe_name = "\\\\.\\pipe\\NorvikLiveness";
inline constexpr std::string_view liveness_socket_file = "liveness.sock";
// A data file the client could not parse is kept beside it as "<file>.unreadable-<unix seconds>".
inline constexpr std::string_view unreadable_file_suffix = ".unreadable-";
// Beside the state folder in the machine data folder: written only by the elevated configure step.
inline constexpr std::string_view enrolment_marker_file = "enrolled";
// In the service folder: what the watchdog saw while no client could report it.
inline constexpr std::string_view service_events_file = "service_events.jsonl";

}  // namespace norvik::names
