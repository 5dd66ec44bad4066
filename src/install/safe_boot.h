#pragma once
// Whether the PC started in safe mode, where the service runs (it is registered for it) but the
// scheduled task and the client's Run value do not.
namespace norvik::install {

class boot_mode {
 public:
  virtual ~boot_mode() = default;
  virtual bool safe_boot() = 0;
};

// Windows: GetSystemMetrics(SM_CLEANBOOT) is not 0. Linux: never.
boot_mode& real_boot_mode();

}  // namespace norvik::install
