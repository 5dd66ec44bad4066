#include "install/process_hardening.h"

namespace norvik::install {

namespace {

// Linux processes have no DACL to set: the child's signals reach its own processes whatever root
// does, so the watchdog's liveness check is what answers them there.
class linux_hardener final : public process_hardener {
 public:
  bool supported() const override { return false; }
  status harden(std::uint32_t, std::string_view) override { return {}; }
  result<process_protection> protection(std::uint32_t) override {
    return fail("processes have no access control list on this system");
  }
};

}  // namespace

process_hardener& real_process_hardener() {
  static linux_hardener instance;
  return instance;
}

}  // namespace norvik::install
