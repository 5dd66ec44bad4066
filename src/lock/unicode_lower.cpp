#include "lock/unicode_lower.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace norvik::lock {
namespace {

struct lowercase_run {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

constexpr lowercase_run runs[] = {
#include "lock/lowercase_table.inc"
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

}  // namespace norvik::lock
