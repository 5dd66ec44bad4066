// One bridge message from the page through decoding, the whole command table (over fakes) and the
// encoding of its answer. Whatever the page sends: exactly one answer that parses, carries the
// message's id when it had a usable one, and a call rejected while its arguments were decoded changes
// nothing (no file, no window, no process, no exit, no lock flag).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/core/app_handle.h"
#include "host/core/bridge_message.h"
#include "host/core/fake_window_ops.h"
#include "host/core/store_commands.h"
#include "install/autostart_command.h"
#include "lock/fake_active_window_source.h"
#include "lock/lock_commands.h"
#include "lock/lock_flag.h"
#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"

namespace {

using norvik::json;
using norvik::fuzz::require;

class counting_app final : public norvik::host::app_handle {
 public:
  void exit(int /*status*/) override { ++exits; }
  int exits = 0;
};

// A fresh machine for every message, so one input never depends on the ones before it.
struct machine {
  norvik::platform::fake_environment env;
  norvik::platform::fake_files fs;
  norvik::platform::fake_processes procs;
  norvik::platform::system sys{env, fs, procs};
  norvik::lock::fake_active_window_source probe;
  norvik::lock::fake_window_ops window;
  counting_app app;
  norvik::host::call_context ctx{&window, &app};
  norvik::host::command_table table;

  machine() {
    // The same three registrations the app assembles its table from.
    norvik::host::register_store_commands(table, sys);
    norvik::lock::register_lock_commands(table, {probe, sys});
    norvik::install::register_install_commands(table, sys);
    // A stored file so that reads find something.
    fs.put(env.roaming.value() / "Norvik" / "Norvik" / "data" / "config.json", R"({"pcId":"pc-1"})");
  }
};

bool usable_id(const json& id) { return id.is_number() || id.is_string(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  machine m;
  norvik::lock::exchange_lock_flag(false);
  const int writes_before = m.fs.writes();

  const std::string answer_text = norvik::host::handle_bridge_message(m.table, text, m.ctx);

  const json answer = json::parse(answer_text, nullptr, /*allow_exceptions=*/false);
  require(answer.is_object(), "the answer is one JSON object");
  require(answer.contains("id") && answer.contains("ok") && answer["ok"].is_boolean(), "the answer has id and ok");
  const bool ok = answer["ok"].get<bool>();
  require(ok ? answer.contains("value") && !answer.contains("error")
             : answer.contains("error") && answer["error"].is_string() && !answer.contains("value"),
          "a success carries a value, a failure an error text");

  const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_object() && message.contains("id") && usable_id(message["id"])) {
    require(answer["id"] == message["id"], "the answer carries the message's id");
  } else {
    require(answer["id"].is_null(), "a message without a usable id is answered under id null");
    require(!ok, "a message without a usable id runs nothing");
  }

  if (!ok && message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
    const std::string prefix = "command " + message["cmd"].get<std::string>() + ": ";
    if (answer["error"].get<std::string>().starts_with(prefix)) {
      require(m.fs.writes() == writes_before, "a rejected call writes no file");
      require(m.window.calls.empty(), "a rejected call touches no window");
      require(m.procs.calls().empty(), "a rejected call starts no process");
      require(m.app.exits == 0, "a rejected call does not end the client");
      require(!norvik::lock::lock_flag_set(), "a rejected call leaves the lock flag alone");
    }
  }
  norvik::lock::exchange_lock_flag(false);
  return 0;
}
