// The system's process list from /proc: each process's executable (its "exe" link) and user id.
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/processes.h"

namespace norvik::platform {

result<std::vector<running_process>> list_running_processes() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return fail(ec.message());
  std::vector<running_process> out;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    std::uint32_t pid = 0;
    auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc{} || end != name.data() + name.size()) continue;
    running_process p;
    p.pid = pid;
    struct stat info{};
    if (stat(entry.path().c_str(), &info) == 0) p.session = info.st_uid;
    std::error_code link_error;
    p.image = std::filesystem::read_symlink(entry.path() / "exe", link_error);
    out.push_back(std::move(p));
  }
  return out;
}

bool same_image(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace norvik::platform
