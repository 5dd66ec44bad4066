#include "install/liveness_service.h"

#include "host/core/data_store.h"
#include "host/core/json.h"
#include "host/core/service_events.h"
#include "host/core/watchdog_pause.h"
#include "install/liveness_protocol.h"
#include "platform/processes.h"

namespace norvik::install {

bool liveness_service::admit(const channel_peer& peer) {
  const bool client = !client_image_.empty() && !peer.image.empty() && peer.pid != sys_.env.process_id() &&
                      platform::same_image(peer.image, client_image_);
  if (!client) {
    (void)host::append_install_log(sys_, "[watchdog] Refused a liveness report from process " +
                                             std::to_string(peer.pid) + " (" + peer.image.string() +
                                             "): not the installed client.");
    return false;
  }
  record_.admitted(peer.pid, peer.session);
  return true;
}

void liveness_service::closed(const channel_peer& peer) { record_.disconnected(peer.pid); }

std::optional<std::string> liveness_service::on_line(const channel_peer& peer, std::string_view line) {
  auto message = parse_liveness_message(line);
  if (!message) return std::nullopt;
  switch (message->kind) {
    case liveness_kind::alive:
      record_.reported(peer.pid, message->locked);
      return std::nullopt;
    case liveness_kind::exit: {
      const auto until = record_.approve_exit();
      host::write_watchdog_pause(sys_, until);
      (void)host::append_install_log(sys_, "[watchdog] Approved exit of client process " + std::to_string(peer.pid) +
                                               "; pause until " + std::to_string(until) + ".");
      return json{{"pauseUntil", until}}.dump();
    }
    case liveness_kind::record:
      return json{{"ends", record_.take_ends()}, {"events", taken_events()}}.dump();
  }
  return std::nullopt;
}

json liveness_service::taken_events() {
  json out = json::array();
  auto events = host::take_service_events(sys_);
  if (!events) {
    (void)host::append_install_log(sys_, "[watchdog] Could not hand out the queued events: " + events.error());
    return out;
  }
  for (const auto& e : *events) {
    json item{{"type", e.type}, {"at", e.at}};
    if (!e.account.empty()) item["account"] = e.account;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace norvik::install
