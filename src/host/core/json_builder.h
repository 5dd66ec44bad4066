#pragma once
// Parses JSON text into the host's insertion-ordered JSON in time proportional to its size. The
// library's own parser looks every new object member up by a linear search of the members before it,
// so an object of n members takes n² steps: a 400 KB file of 40,000 keys, which the child can write
// into its own app data folder, would freeze the client for seconds, a few megabytes for many minutes.
// Members keep their order of first appearance; a repeated key keeps its first place and its last value,
// as the library's parser does.
#include <string_view>

#include "host/core/json.h"
#include "platform/result.h"

namespace norvik::host {

// One JSON value with white space around it; the library parser's message (line and column) on failure.
result<json> parse_json_linear(std::string_view text);

// The members of `object` (which must be an object) appended without looking for an existing key:
// for building an object whose keys are known to be distinct.
void append_distinct_member(json& object, std::string key, json value);

}  // namespace norvik::host
