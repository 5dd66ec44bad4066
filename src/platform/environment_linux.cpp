// Linux stand-ins for the Windows known folders: XDG data home for the roaming profile, $PROGRAMDATA or
// /var/lib for the machine-wide data.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/environment.h"
#include "platform/os_error.h"

namespace norvik::platform {

namespace {

std::optional<std::string> non_empty_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

class linux_environment : public environment {
 public:
  std::optional<std::string> get(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  result<std::filesystem::path> roaming_app_data() override {
    // Relative values are invalid by the XDG rules and are ignored.
    if (auto xdg = non_empty_var("XDG_DATA_HOME"); xdg && xdg->front() == '/') return std::filesystem::path(*xdg);
    if (auto home = non_empty_var("HOME"); home && home->front() == '/') {
      return std::filesystem::path(*home) / ".local" / "share";
    }
    return fail("neither XDG_DATA_HOME nor HOME names a folder");
  }

  std::filesystem::path program_data() override {
    if (auto root = non_empty_var("PROGRAMDATA")) return *root;
    return "/var/lib";
  }

  result<std::filesystem::path> executable_path() override {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(os_error_text(static_cast<std::uint32_t>(ec.value())));
    return path;
  }

  std::vector<std::filesystem::path> tool_search_dirs() override {
    std::vector<std::filesystem::path> dirs;
    if (auto exe = executable_path()) dirs.push_back(exe->parent_path());
    std::string path_var = non_empty_var("PATH").value_or("");
    std::size_t start = 0;
    while (start <= path_var.size()) {
      std::size_t end = path_var.find(':', start);
      if (end == std::string::npos) end = path_var.size();
      std::string entry = path_var.substr(start, end - start);
      // An empty or relative entry would mean the current folder, which is never searched.
      if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
      start = end + 1;
    }
    return dirs;
  }

  std::filesystem::path system_tools_dir() override {
    auto exe = executable_path();
    return exe ? exe->parent_path() : std::filesystem::path("/usr/bin");
  }

  std::filesystem::path temp_dir() override {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : dir;
  }

  std::uint32_t process_id() override { return static_cast<std::uint32_t>(::getpid()); }

  std::uint64_t unix_seconds() override {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
  }

  std::vector<std::string> arguments() override {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      args.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }

  result<std::string> hardware_identity() override {
    // The D-Bus copy is the same id on systems that keep only that one.
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(file);
      std::string id;
      if (in && std::getline(in, id) && !id.empty()) return id;
    }
    return fail("no machine id in /etc/machine-id");
  }
};

}  // namespace

environment& real_environment() {
  static linux_environment instance;
  return instance;
}

}  // namespace norvik::platform
