#pragma once
// The watchdog's folder in the machine data folder: made (or its permissions put right) by the service
// at start so that only SYSTEM and Administrators (root on Linux) may write in it; everyone may read.
// A reparse point or symbolic link in its place is refused.
#include <filesystem>

#include "platform/result.h"

namespace norvik::install {

status secure_service_folder(const std::filesystem::path& folder);

}  // namespace norvik::install
