// Stand-in for tasklist.exe: the running processes (tasklist_processes.h) in the Windows table layout.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/tool_standins/tasklist_processes.h"
#include "install/tool_standins/tool_store.h"

using namespace norvik::tools;

namespace {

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
  for (const auto& p : running_processes()) {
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
