// Stand-in for tasklist.exe on Linux: the running processes in the Windows table layout, with the
// Linux client reported by its Windows image name. The tool store stands for one Windows machine, so
// only processes that run with the same NORVIK_TOOL_STORE (or, like this tool, without one) are
// listed; clients of other stores on the same host stay invisible.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

namespace {

struct process {
  std::string image;
  long pid;
};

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

std::vector<process> processes() {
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

std::string row(const process& p) {
  char line[160];
  std::snprintf(line, sizeof line, "%-25.25s %8ld %-16s %11d %12s\r\n", p.image.c_str(), p.pid, "Console", 1,
                "10,240 K");
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = args_of(argc, argv);
  bool header = true;
  std::optional<std::string> image;
  std::optional<long> pid;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto a = ascii_lower(args[i]);
    if (a == "/nh") {
      header = false;
    } else if (a == "/fi" && i + 1 < args.size()) {
      const auto& filter = args[++i];
      auto lower = ascii_lower(filter);
      if (lower.starts_with("imagename eq "))
        image = filter.substr(13);
      else if (lower.starts_with("pid eq "))
        pid = std::atol(filter.substr(7).c_str());
      else {
        std::cerr << "ERROR: The search filter cannot be recognized.\r\n";
        return 1;
      }
    } else {
      std::cerr << "ERROR: Invalid argument/option - '" << args[i] << "'.\r\n";
      return 1;
    }
  }
  std::string rows;
  for (const auto& p : processes()) {
    if (image && !iequals(p.image, *image)) continue;
    if (pid && p.pid != *pid) continue;
    rows += row(p);
  }
  if (rows.empty()) {
    std::cout << "INFO: No tasks are running which match the specified criteria.\r\n";
    return 0;
  }
  std::cout << "\r\n";
  if (header) {
    std::cout << "Image Name                     PID Session Name        Session#    Mem Usage\r\n"
              << "========================= ======== ================ =========== ============\r\n";
  }
  std::cout << rows;
  return 0;
}
