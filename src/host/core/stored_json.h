#pragma once
// How the host writes JSON: object members in ascending byte order of their keys, non-ASCII characters
// as themselves, invalid UTF-8 in strings replaced rather than thrown.
#include <string>

#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::host {

// A copy whose objects (at every depth) list their members in ascending byte order of their keys.
json with_sorted_keys(const json& value);

// Two spaces per level, "[]" and "{}" for empty containers, no line feed at the end.
std::string to_indented_text(const json& value);
// One line, no spaces.
std::string to_compact_text(const json& value);

// One JSON value with white space around it allowed; the parser's message (line and column) on failure.
result<json> parse_json_text(std::string_view text);

}  // namespace norvik::host
