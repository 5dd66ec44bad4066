#pragma once
// Unicode lower-case mapping of one code point, without context (A to Z become a to z, other
// letters their Unicode lower-case forms).

namespace norvik::lock {

struct lowercase_form {
  char32_t code_points[2];
  int count;
};

lowercase_form unicode_lowercase(char32_t code_point) noexcept;

}  // namespace norvik::lock
