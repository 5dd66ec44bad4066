#include "install/liveness_wiring.h"

#include <memory>

#include "host/core/data_store.h"
#include "install/client_process.h"
#include "install/console_session.h"
#include "install/liveness_channel.h"
#include "install/liveness_service.h"
#include "install/service_folder.h"
#include "install/target_user.h"
#include "install/target_user_setup.h"

namespace norvik::install {

void open_liveness_channel(platform::system& sys, watchdog_state& state, const std::filesystem::path& client_image) {
  auto log = [&sys](const std::string& text) { (void)host::append_install_log(sys, "[watchdog] " + text); };
  auto machine = host::resolve_machine_data_dir(sys);
  if (!machine) return log("No liveness channel: " + machine.error());
  const auto folder = *machine / names::service_folder;
  if (auto secured = secure_service_folder(folder); !secured) return log("No liveness channel: " + secured.error());
  auto sid = read_target_user_sid(sys);
  static std::unique_ptr<run_record> record;
  static std::unique_ptr<liveness_service> service;
  static std::unique_ptr<liveness_server> server;
  record = std::make_unique<run_record>(sys, folder / names::run_record_file);
  service = std::make_unique<liveness_service>(sys, *record, client_image);
  server = make_liveness_server(liveness_address(folder), sid ? *sid : std::nullopt);
  if (auto started = server->start(*service); !started) return log("No liveness channel: " + started.error());
  state.record = record.get();
  state.seams.end_process = end_client_process;
  state.seams.stopped = client_process_stopped;
  state.seams.console_session_of = [&sys](std::uint32_t session) { return console_session_of(sys, session); };
  state.seams.log_off = [&sys](const std::string& session) { return log_off_session(sys, session); };
  state.seams.enrolled = [&sys] { return is_enrolled(sys); };
  log("Liveness channel open.");
}

}  // namespace norvik::install
