#pragma once
// One JSON type for the host: insertion-ordered, so answers keep the member order a handler builds.
// Stored files and log metadata sort their members explicitly where byte order of keys is required.
#include <nlohmann/json.hpp>

namespace norvik {
using json = nlohmann::ordered_json;
}  // namespace norvik
