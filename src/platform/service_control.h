#pragma once
// What a running service says to the service manager: its control handler and its state reports.
// The watchdog codes against this; Windows uses RegisterServiceCtrlHandlerExW / SetServiceStatus,
// Linux maps systemd's stop signal to the stop control and reports readiness over NOTIFY_SOCKET.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/result.h"

namespace norvik::platform {

inline constexpr std::uint32_t service_control_stop = 1;
inline constexpr std::uint32_t service_control_interrogate = 4;
inline constexpr std::uint32_t service_control_shutdown = 5;
inline constexpr std::uint32_t service_no_error = 0;
inline constexpr std::uint32_t service_call_not_implemented = 120;

// The one text with which any failing service control call is reported.
inline constexpr std::string_view service_call_failed_text = "IO error in winapi call";

enum class service_state { running, stopped };

// The SERVICE_STATUS fields reported for a state.
struct service_status_fields {
  std::uint32_t service_type;
  std::uint32_t current_state;
  std::uint32_t controls_accepted;
  std::uint32_t win32_exit_code;
  std::uint32_t service_specific_exit_code;
  std::uint32_t check_point;
  std::uint32_t wait_hint;
  bool operator==(const service_status_fields&) const = default;
};
service_status_fields status_fields_for(service_state state);

// Called by the service manager's thread with a control code; answers NO_ERROR or an error code.
using service_control_handler = std::function<std::uint32_t(std::uint32_t control)>;

class service_control {
 public:
  virtual ~service_control() = default;
  virtual status register_handler(std::string_view service_name, service_control_handler handler) = 0;
  virtual status report(service_state state) = 0;
};

service_control& real_service_control();

}  // namespace norvik::platform
