#include <windows.h>

#include "install/safe_boot.h"

namespace norvik::install {

namespace {

class win_boot_mode final : public boot_mode {
 public:
  // 1: safe mode, 2: safe mode with networking.
  bool safe_boot() override { return GetSystemMetrics(SM_CLEANBOOT) != 0; }
};

}  // namespace

boot_mode& real_boot_mode() {
  static win_boot_mode instance;
  return instance;
}

}  // namespace norvik::install
