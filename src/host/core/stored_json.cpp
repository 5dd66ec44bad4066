#include "host/core/stored_json.h"

#include <algorithm>
#include <vector>

namespace norvik::host {

json with_sorted_keys(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(with_sorted_keys(element));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<const std::string*> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
  // std::string's operator< compares char_traits<char>, which orders bytes as unsigned char.
  std::sort(keys.begin(), keys.end(), [](const auto* a, const auto* b) { return *a < *b; });
  json out = json::object();
  for (const auto* key : keys) out[*key] = with_sorted_keys(value.at(*key));
  return out;
}

std::string to_indented_text(const json& value) {
  return with_sorted_keys(value).dump(2, ' ', false, json::error_handler_t::replace);
}

std::string to_compact_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

status check_json_nesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return fail("JSON nesting is deeper than " + std::to_string(limit) + " levels.");
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

result<json> parse_json_text(std::string_view text) {
  if (auto nesting = check_json_nesting(text); !nesting) return fail(nesting.error());
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace norvik::host
