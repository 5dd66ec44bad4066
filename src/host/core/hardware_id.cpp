#include "host/core/hardware_id.h"

#include <algorithm>
#include <cctype>

#include "host/core/sha256.h"
#include "host/core/typed_command.h"

namespace norvik::host {

namespace {

// Tells this product's digest apart from any other digest of the same machine id.
constexpr std::string_view hardware_id_context = "norvik-hardware-v1:";

std::string normalized(std::string_view raw) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!raw.empty() && blank(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && blank(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  std::string text(raw);
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string digest_of(const std::string& normalized_identity) {
  return sha256_hex(std::string(hardware_id_context) + normalized_identity);
}

}  // namespace

std::string hardware_id_of(std::string_view raw_identity) { return digest_of(normalized(raw_identity)); }

result<std::string> get_hardware_id(platform::system& ctx) {
  auto raw = ctx.env.hardware_identity();
  if (!raw) return fail("Could not read the machine's identity: " + raw.error());
  const auto identity = normalized(*raw);
  if (identity.empty()) return fail("The machine's identity is empty.");
  return digest_of(identity);
}

void register_identity_commands(command_table& table, platform::system& ctx) {
  add_command(table, "get_hardware_id", [&ctx] { return get_hardware_id(ctx); });
}

}  // namespace norvik::host
