#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "install/tool_standins/tasklist_processes.h"
#include "install/tool_standins/tool_store.h"

namespace norvik::tools {

namespace {

std::string image_name(const std::filesystem::path& proc) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink(proc / "exe", ec);
  std::string name;
  if (!ec) {
    name = exe.filename().string();
    if (auto deleted = name.find(" (deleted)"); deleted != std::string::npos) name.erase(deleted);
  } else {
    name = read_file(proc / "comm").value_or("");
    while (!name.empty() && name.back() == '\n') name.pop_back();
  }
  if (name == "norvik-client") return "norvik-client.exe";
  return name;
}

// The process's NORVIK_TOOL_STORE as it was started; unreadable environments count as unset.
std::string store_of(const std::filesystem::path& proc) {
  auto environ_bytes = read_file(proc / "environ").value_or("");
  constexpr std::string_view key = "NORVIK_TOOL_STORE=";
  std::size_t start = 0;
  while (start < environ_bytes.size()) {
    auto end = environ_bytes.find('\0', start);
    if (end == std::string::npos) end = environ_bytes.size();
    std::string_view entry(environ_bytes.data() + start, end - start);
    if (entry.starts_with(key)) return std::string(entry.substr(key.size()));
    start = end + 1;
  }
  return {};
}

}  // namespace

std::vector<process> running_processes() {
  const char* own = std::getenv("NORVIK_TOOL_STORE");
  const std::string own_store = own != nullptr ? own : "";
  std::vector<process> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (store_of(entry.path()) != own_store) continue;
    auto image = image_name(entry.path());
    if (!image.empty()) out.push_back({image, std::stol(name)});
  }
  return out;
}

}  // namespace norvik::tools
