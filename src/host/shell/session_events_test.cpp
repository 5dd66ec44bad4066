#include "host/shell/session_events.h"

#include <gtest/gtest.h>

namespace norvik::host {
namespace {

// The page listens for exactly these names and payloads.
TEST(session_events, every_change_has_its_event_and_payload) {
  struct row {
    session_change change;
    const char* message;
    bool reasserts;
  } rows[] = {
      {session_change::locked, R"({"event":"session-changed","payload":{"state":"locked"}})", false},
      {session_change::unlocked, R"({"event":"session-changed","payload":{"state":"unlocked"}})", true},
      {session_change::disconnected, R"({"event":"session-changed","payload":{"state":"disconnected"}})", false},
      {session_change::connected, R"({"event":"session-changed","payload":{"state":"connected"}})", true},
      {session_change::suspend, R"({"event":"power-changed","payload":{"state":"suspend"}})", false},
      {session_change::resume, R"({"event":"power-changed","payload":{"state":"resume"}})", true},
      {session_change::ending_shutdown, R"({"event":"session-ending","payload":{"reason":"shutdown"}})", false},
      {session_change::ending_logoff, R"({"event":"session-ending","payload":{"reason":"logoff"}})", false},
  };
  for (const auto& r : rows) {
    const auto event = session_event_of(r.change);
    EXPECT_EQ(json::parse(event_message(event.name, event.payload)), json::parse(r.message)) << r.message;
    EXPECT_EQ(reasserts_lock(r.change), r.reasserts) << r.message;
  }
}

}  // namespace
}  // namespace norvik::host
