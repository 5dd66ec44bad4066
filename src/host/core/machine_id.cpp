#include "host/core/machine_id.h"

namespace norvik::host {

std::string format_uuid_v4(std::array<std::byte, 16> bytes) {
  bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
  bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    auto value = std::to_integer<unsigned>(bytes[i]);
    out += digits[value >> 4];
    out += digits[value & 0x0F];
  }
  return out;
}

}  // namespace norvik::host
