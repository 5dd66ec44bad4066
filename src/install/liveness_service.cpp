#include "install/liveness_service.h"

#include "host/core/data_store.h"
#include "host/core/json.h"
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
      return json{{"ends", record_.take_ends()}}.dump();
  }
  return std::nullopt;
}

}  // namespace norvik::install
