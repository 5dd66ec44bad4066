#pragma once
// The lines the client's native host and the watchdog exchange over the liveness channel: one JSON
// object per line. The client reports {"type":"alive","locked":b} every five seconds without a reply;
// {"type":"exit"} (the approved exit asks for its pause) and {"type":"record"} (what happened while no
// client ran) each get one reply line.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvik::install {

// What the service reads of one line from a client.
inline constexpr std::size_t liveness_line_limit = 4096;
// What the client reads of the service's reply: the record's ends and queued events can be long.
inline constexpr std::size_t liveness_reply_limit = 256 * 1024;

enum class liveness_kind { alive, exit, record };

struct liveness_message {
  liveness_kind kind = liveness_kind::alive;
  bool locked = false;  // alive only: the lock state the client has applied
};

// nullopt for anything but one of the three messages (unknown type, a missing or non-boolean "locked").
std::optional<liveness_message> parse_liveness_message(std::string_view line);

std::string alive_line(bool locked);
std::string exit_line();
std::string record_line();

}  // namespace norvik::install
