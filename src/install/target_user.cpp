#include "install/target_user.h"

#include <algorithm>

#include "platform/unicode_text.h"

namespace norvik::install {

result<std::string> parse_target_user_sid(std::string_view reg_output) {
  auto text = platform::encode_utf8(platform::decode_utf8(reg_output));
  for (const auto& line : platform::split_lines(text)) {
    if (line.find(target_user_value) == std::string::npos) continue;
    // The line names the value, so it has at least that one piece.
    return platform::split_white_space(line).back();
  }
  return fail(std::string(unparsable_sid_text));
}

result<std::optional<std::string>> read_target_user_sid(platform::system& ctx) {
  auto run = run_captured_tool(ctx, "reg",
                               {"query", std::string(target_user_key), "/v", std::string(target_user_value)}, true);
  if (!run) return fail(run.error());
  // Missing key or value, or access refused: nothing recorded.
  if (run->exit_code != 0) return std::optional<std::string>{};
  auto sid = parse_target_user_sid(run->out);
  if (!sid) return fail(sid.error());
  return std::optional<std::string>{std::move(*sid)};
}

status validate_sid(std::string_view sid) {
  bool valid = sid.size() >= 4 && sid.starts_with("S-1-") &&
               std::ranges::all_of(sid, [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == 'S'; });
  if (!valid) return fail(std::string(invalid_sid_text));
  return {};
}

result<std::string> current_user_sid(platform::system& ctx) { return run_powershell(ctx, current_user_command); }

result<std::string> resolve_console_user_sid(platform::system& ctx) {
  return run_powershell(ctx, console_user_command);
}

bool same_sid(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

result<bool> is_target_user(platform::system& ctx) {
  auto stored = read_target_user_sid(ctx);
  if (!stored) return fail(stored.error());
  const std::optional<std::string>& sid = *stored;
  if (!sid) return true;
  if (auto valid = validate_sid(*sid); !valid) return fail(valid.error());
  auto current = current_user_sid(ctx);
  if (!current) return fail(current.error());
  return same_sid(*current, *sid);
}

}  // namespace norvik::install
