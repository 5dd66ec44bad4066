#pragma once
// The watchdog's side of the liveness channel: only a process running the installed client's
// executable is admitted; its reports feed the run record, its approved exit gets the pause (written
// and logged here, in the service folder), and its question about the past gets the record's ends.
#include <filesystem>
#include <string>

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
  platform::system& sys_;
  run_record& record_;
  std::filesystem::path client_image_;
};

}  // namespace norvik::install
