#include "host/core/stored_json.h"

#include <algorithm>
#include <vector>

#include "host/core/json_builder.h"

namespace norvik::host {

json with_sorted_keys(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(with_sorted_keys(element));
    return out;
  }
  if (!value.is_object()) return value;
  // Members by pointer, sorted, then appended: no member is looked up by key, which in the
  // insertion-ordered object would be a linear search each time.
  std::vector<const json::object_t::value_type*> members;
  for (const auto& member : value.get_ref<const json::object_t&>()) members.push_back(&member);
  // std::string's operator< compares char_traits<char>, which orders bytes as unsigned char.
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  json out = json::object();
  for (const auto* member : members) append_distinct_member(out, member->first, with_sorted_keys(member->second));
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
  return parse_json_linear(text);
}

}  // namespace norvik::host
