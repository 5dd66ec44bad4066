#pragma once
// The watchdog's side of the liveness channel: only a process running the installed client's
// executable is admitted; its reports feed the run record, its approved exit gets the pause (written
// and logged here, in the service folder), and its question about the past gets the record's ends and
// the events the service queued (a safe boot, another account at the console), each handed out once.
#include <filesystem>
#include <string>

#include "host/core/json.h"
#include "install/liveness_channel.h"
#include "install/run_record.h"
#include "platform/system.h"

namespace norvik::install {

class liveness_service final : public channel_handler {
 public:
  liveness_service(platform::system& sys, run_record& record, std::filesystem::path client_image)
      : sys_(sys), record_(record), client_image_(std::move(client_image)) {}

  bool admit(const channel_peer& peer) override;
  std::optional<std::string> on_line(const channel_peer& peer, std::string_view line) override;
  void closed(const channel_peer& peer) override;

 private:
  json taken_events();

  platform::system& sys_;
  run_record& record_;
  std::filesystem::path client_image_;
};

}  // namespace norvik::install
