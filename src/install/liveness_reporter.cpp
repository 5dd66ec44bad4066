#include "install/liveness_reporter.h"

#include <algorithm>
#include <thread>

#include "host/core/typed_command.h"
#include "install/liveness_channel.h"
#include "install/liveness_protocol.h"

namespace norvik::install {

void liveness_reporter::start() {
  if (started_) return;
  started_ = true;
  std::thread([this] {
    unsigned failures = 0;
    for (;;) {
      if (auto link = connect_service_link(address_, require_service_)) {
        failures = 0;
        while ((*link)->send_line(alive_line(applied_lock_()))) std::this_thread::sleep_for(liveness_report_period);
      }
      std::this_thread::sleep_for(liveness_retry_wait(failures));
      if (failures < 16) ++failures;
    }
  }).detach();
}

std::chrono::milliseconds liveness_retry_wait(unsigned failures) {
  const std::chrono::milliseconds cap = liveness_report_period;
  std::chrono::milliseconds wait{1000};
  for (unsigned i = 0; i < failures && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

result<json> liveness_reporter::ask(const std::string& line) {
  auto link = connect_service_link(address_, require_service_);
  if (!link) return fail(link.error());
  if (auto sent = (*link)->send_line(line); !sent) return fail(sent.error());
  auto reply = (*link)->read_line();
  if (!reply) return fail(reply.error());
  auto value = json::parse(*reply, nullptr, false);
  if (!value.is_object()) return fail("The watchdog's reply is not an object.");
  return value;
}

result<std::uint64_t> liveness_reporter::request_exit_pause() {
  auto reply = ask(exit_line());
  if (!reply) return fail(reply.error());
  auto until = reply->find("pauseUntil");
  if (until == reply->end() || !until->is_number_unsigned()) return fail("The watchdog gave no pause.");
  return until->get<std::uint64_t>();
}

result<json> liveness_reporter::fetch_record() {
  auto reply = ask(record_line());
  if (!reply) return fail(reply.error());
  auto ends = reply->find("ends");
  if (ends == reply->end() || !ends->is_array()) return fail("The watchdog's record has no ends.");
  // An older watchdog queues no events.
  auto events = reply->find("events");
  return json{{"ends", *ends}, {"events", events != reply->end() && events->is_array() ? *events : json::array()}};
}

void register_liveness_commands(host::command_table& table, liveness_reporter& reporter) {
  host::add_command(table, "get_run_record", [&reporter]() -> result<json> {
    auto record = reporter.fetch_record();
    return record ? *record : json(nullptr);
  });
}

}  // namespace norvik::install
