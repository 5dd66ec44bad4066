#include "install/target_user.h"

#include <algorithm>
#include <cstdint>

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

namespace {

constexpr std::string_view account_command_head =
    "$n=[System.Text.Encoding]::Unicode.GetString([System.Convert]::"
    "FromBase64String('";
constexpr std::string_view account_command_tail =
    "')); $s=([System.Security.Principal.NTAccount]$n).Translate([System.Security.Principal.SecurityIdentifier]); "
    "if($null -eq $s.AccountDomainSid){exit 4}; $s.Value";
constexpr std::string_view base64_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? base64_digits[(chunk >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t chunk = 0;
    std::size_t pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const std::size_t digit = base64_digits.find(c);
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (pad > 0 || digit == std::string_view::npos) {
        return std::nullopt;
      }
      chunk = (chunk << 6) | static_cast<std::uint32_t>(c == '=' ? 0 : digit);
    }
    for (std::size_t k = 0; k < 3 - pad; ++k) out += static_cast<char>((chunk >> (16 - 8 * k)) & 0xFF);
  }
  return out;
}

}  // namespace

std::string account_sid_command(std::string_view account) {
  std::string utf16le;
  for (char16_t unit : platform::utf8_to_utf16(account)) {
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
  }
  return std::string(account_command_head) + base64(utf16le) + std::string(account_command_tail);
}

std::optional<std::string> account_of_sid_command(std::string_view command) {
  if (!command.starts_with(account_command_head) || !command.ends_with(account_command_tail)) return std::nullopt;
  command.remove_prefix(account_command_head.size());
  command.remove_suffix(account_command_tail.size());
  auto bytes = unbase64(command);
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < bytes->size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                   (static_cast<unsigned char>((*bytes)[i + 1]) << 8));
  }
  return platform::utf16_to_utf8(units);
}

result<std::string> resolve_account_sid(platform::system& ctx, std::string_view account) {
  return run_powershell(ctx, account_sid_command(account));
}

bool same_sid(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

identity_facts tool_identity_facts(platform::system& ctx) {
  return {[&ctx] { return read_target_user_sid(ctx); }, [&ctx] { return current_user_sid(ctx); }};
}

result<bool> is_target_user(const identity_facts& facts) {
  auto stored = facts.stored_sid();
  if (!stored) return fail(stored.error());
  const std::optional<std::string>& sid = *stored;
  if (!sid) return true;
  if (auto valid = validate_sid(*sid); !valid) return fail(valid.error());
  auto current = facts.current_sid();
  if (!current) return fail(current.error());
  return same_sid(*current, *sid);
}

result<bool> is_target_user(platform::system& ctx) { return is_target_user(os_identity_facts(ctx)); }

}  // namespace norvik::install
