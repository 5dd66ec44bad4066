#pragma once

namespace norvik::host {

// The running application as the window shell offers it to command handlers.
class app_handle {
 public:
  virtual ~app_handle() = default;
  // Asks the event loop to stop; the process then ends with this status. Returns to the caller, which
  // should finish its work without touching the window again.
  virtual void exit(int status) = 0;
};

}  // namespace norvik::host
