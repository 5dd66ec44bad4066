#pragma once
#include <string_view>

namespace norvik::platform {

enum class instance_claim { acquired, already_running, unavailable };

// Windows: CreateMutexW(nullptr, TRUE, name as UTF-16), handle kept for the process's life.
// Linux: an exclusive lock on a file under $XDG_RUNTIME_DIR (per login session), held for the process's life.
instance_claim claim_single_instance(std::string_view name);

}  // namespace norvik::platform
