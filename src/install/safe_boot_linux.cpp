#include "install/safe_boot.h"

namespace norvik::install {

namespace {

class linux_boot_mode final : public boot_mode {
 public:
  bool safe_boot() override { return false; }
};

}  // namespace

boot_mode& real_boot_mode() {
  static linux_boot_mode instance;
  return instance;
}

}  // namespace norvik::install
