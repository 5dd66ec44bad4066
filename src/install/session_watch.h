#pragma once
// Who is signed in to the PC, for the watchdog: whether the target user has a session at all, and
// which account holds the console.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace norvik::install {

struct signed_in_account {
  std::uint32_t session = 0;
  std::string sid;
  std::string account;  // "DOMAIN\\name" as the OS gives it
  bool at_console = false;
  bool administrator = false;
  bool operator==(const signed_in_account&) const = default;
};

class session_watch {
 public:
  virtual ~session_watch() = default;
  // Every session with a signed-in user. An empty list means the OS told nothing (Wine's sessions
  // have no users), and the caller must not take it as "everyone signed out".
  virtual result<std::vector<signed_in_account>> signed_in() = 0;
};

// Windows: the terminal services session list. Linux: nothing to tell (an empty list).
session_watch& real_session_watch();

}  // namespace norvik::install
