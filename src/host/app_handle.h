#pragma once

namespace norvik::host {

// The running application as the window shell offers it to command handlers.
class app_handle {
 public:
  virtual ~app_handle() = default;
  // Leaves the event loop and ends the process with this status; does not return in the real shell.
  virtual void exit(int status) = 0;
};

}  // namespace norvik::host
