#include "host/core/app_data_location.h"

#include "host/core/data_store.h"
#include "host/core/names.h"

namespace norvik::host {

result<std::filesystem::path> app_data_location::dir() {
  if (dir_) return *dir_;
  auto resolved = resolve_app_data_dir(ctx_);
  if (resolved) dir_ = *resolved;
  return resolved;
}

bool app_data_location::forget_if_gone(const std::filesystem::path& folder) {
  if (ctx_.fs.exists(folder / names::logs_folder)) return false;
  dir_.reset();
  return true;
}

}  // namespace norvik::host
