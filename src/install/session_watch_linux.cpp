#include "install/session_watch.h"

namespace norvik::install {

namespace {

// The Linux proving ground has no console accounts to tell apart: the list stays empty, which the
// watchdog reads as "unknown".
class linux_sessions final : public session_watch {
 public:
  result<std::vector<signed_in_account>> signed_in() override { return std::vector<signed_in_account>{}; }
};

}  // namespace

session_watch& real_session_watch() {
  static linux_sessions instance;
  return instance;
}

}  // namespace norvik::install
