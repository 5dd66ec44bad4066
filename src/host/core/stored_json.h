#pragma once
// How the host writes JSON: object members in ascending byte order of their keys, non-ASCII characters
// as themselves, invalid UTF-8 in strings replaced rather than thrown.
#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::host {

// A copy whose objects (at every depth) list their members in ascending byte order of their keys.
json with_sorted_keys(const json& value);

// Two spaces per level, "[]" and "{}" for empty containers, no line feed at the end.
std::string to_indented_text(const json& value);
// One line, no spaces.
std::string to_compact_text(const json& value);

// The deepest nesting of arrays and objects a parsed text may have. Writing and sorting a value walk
// it recursively; a file the child wrote 20,000 levels deep would overflow the stack.
inline constexpr std::size_t max_json_nesting = 256;

// "JSON nesting is deeper than 256 levels." when `text` opens more than `limit` arrays and objects
// inside each other (brackets inside strings do not count).
status check_json_nesting(std::string_view text, std::size_t limit = max_json_nesting);

// One JSON value with white space around it allowed, nested at most max_json_nesting levels; the
// parser's message (line and column) or the nesting text on failure.
result<json> parse_json_text(std::string_view text);

}  // namespace norvik::host
