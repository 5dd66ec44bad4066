// The stored JSON read of the app data files, which the child can edit: any bytes in any of the
// allowed files. A read either fails with one line of text or gives a value that the store writes back
// and reads again unchanged (members in key order), and that the bridge can carry to the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "host/core/bridge_message.h"
#include "host/core/data_store.h"
#include "host/core/json_builder.h"
#include "host/core/stored_json.h"
#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"

namespace {

using norvik::json;
using norvik::fuzz::require;

constexpr std::string_view files[] = {
    "config.json",           "policy_cache.json",       "usage_queue.json",        "usage_log_queue.json",
    "checklist_queue.json",  "time_request_queue.json", "policy_event_queue.json", "run_state.json",
    "group_usage_queue.json"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view file = files[data[0] % std::size(files)];
  const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);

  norvik::platform::fake_environment env;
  norvik::platform::fake_files fs;
  norvik::platform::fake_processes procs;
  norvik::platform::system sys{env, fs, procs};
  fs.put(env.roaming.value() / "Norvik" / "Norvik" / "data" / std::string(file), content);

  // The store's linear-time parser against the library's own: same value, member order and error text.
  auto linear = norvik::host::parse_json_linear(content);
  const json library = json::parse(content, nullptr, /*allow_exceptions=*/false);
  require(linear.has_value() == !library.is_discarded(), "both parsers accept the same texts");
  if (linear) require(*linear == library, "both parsers give the same value in the same order");

  auto read = norvik::host::read_app_json(sys, file);
  if (!read) {
    require(!read.error().empty(), "a failed read says why");
    require(read.error().find('\n') == std::string::npos, "a failed read's text is one line");
    return 0;
  }
  const json sorted = norvik::host::with_sorted_keys(*read);
  require(norvik::host::write_app_json(sys, file, *read).has_value(), "a value that was read can be written");
  auto again = norvik::host::read_app_json(sys, file);
  require(again.has_value(), "what the store wrote it reads again");
  require(*again == sorted, "writing and reading again keeps the value");
  require(norvik::host::to_indented_text(*again) == norvik::host::to_indented_text(sorted),
          "the stored text is stable");

  const std::string answer = norvik::host::encode_bridge_answer(json(1), *read);
  const json carried = json::parse(answer, nullptr, /*allow_exceptions=*/false);
  require(carried.is_object() && carried.value("ok", false), "the bridge carries the value");
  require(carried["value"] == *read, "the page gets the value unchanged");
  return 0;
}
