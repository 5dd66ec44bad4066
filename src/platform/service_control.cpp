#include "platform/service_control.h"

namespace norvik::platform {

service_status_fields status_fields_for(service_state state) {
  constexpr std::uint32_t own_process = 0x10;
  if (state == service_state::running) {
    // Only stop and shutdown are accepted; no pending states are ever reported.
    return {own_process, 4, 1 | 4, 0, 0, 0, 0};
  }
  return {own_process, 1, 0, 0, 0, 0, 0};
}

}  // namespace norvik::platform
