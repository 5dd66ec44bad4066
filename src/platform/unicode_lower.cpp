// Lower-casing of the Unicode text module, from the generated table of one-to-one mappings.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/unicode_text.h"

namespace norvik::platform {
namespace {

struct lowercase_run {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

constexpr lowercase_run runs[] = {
#include "platform/lowercase_table.inc"
};

}  // namespace

lowercase_form unicode_lowercase(char32_t code_point) noexcept {
  // The one letter whose lower-case form is two code points: i followed by a combining dot above.
  if (code_point == 0x130) return {{U'i', 0x307}, 2};
  const auto* run = std::upper_bound(std::begin(runs), std::end(runs), code_point,
                                     [](char32_t cp, const lowercase_run& r) { return cp < r.first; });
  if (run != std::begin(runs)) {
    --run;
    if (code_point <= run->last && (code_point - run->first) % run->stride == 0)
      return {{static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run->delta), 0}, 1};
  }
  return {{code_point, 0}, 1};
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode_utf8(text)) {
    lowercase_form lower = unicode_lowercase(cp);
    for (int i = 0; i < lower.count; ++i) append_utf8(out, lower.code_points[i]);
  }
  return out;
}

}  // namespace norvik::platform
