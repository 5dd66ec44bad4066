/*
 * Returns whatever its public members hold, so a test changes an answer by assigning to a member
 * before the call. The members are independent of each other and nothing is computed: a new exe
 * leaves search_dirs and args as they were.
 */
#pragma once
// A settable environment for tests: variables, known folders, executable path and clock are plain members.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace norvik::platform {

class fake_environment : public environment {
 public:
  // The transparent comparator lets get look up a string_view without building a string. Names are
  // compared exactly, so "Path" and "PATH" are two variables here, unlike on Windows.
  std::map<std::string, std::string, std::less<>> vars;
  // Members of type result can also be assigned a failure, to test how callers handle one.
  result<std::filesystem::path> roaming = std::filesystem::path("/home/child/AppData/Roaming");
  std::filesystem::path machine_root = "/ProgramData";
  result<std::filesystem::path> exe = std::filesystem::path("/opt/norvik/norvik-client.exe");
  std::vector<std::filesystem::path> search_dirs = {"/opt/norvik", "/usr/bin"};
  std::filesystem::path system_tools = "/Windows/System32";
  std::filesystem::path temp = "/tmp";
  std::uint32_t pid = 4242;
  // Time stands still until a test changes this value.
  std::uint64_t now = 1'700'000'000;
  std::vector<std::string> args = {"/opt/norvik/norvik-client.exe"};
  result<std::string> hardware = std::string("0f8e1c1e-7d4a-4c55-9a51-2b8f3f0e6c21");

  std::optional<std::string> get(std::string_view name) override {
    auto it = vars.find(name);
    // Only a missing key counts as unset; a stored empty string is returned as a value.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  result<std::filesystem::path> roaming_app_data() override { return roaming; }
  std::filesystem::path program_data() override { return machine_root; }
  result<std::filesystem::path> executable_path() override { return exe; }
  std::vector<std::filesystem::path> tool_search_dirs() override { return search_dirs; }
  std::filesystem::path system_tools_dir() override { return system_tools; }
  std::filesystem::path temp_dir() override { return temp; }
  std::uint32_t process_id() override { return pid; }
  std::uint64_t unix_seconds() override { return now; }
  std::vector<std::string> arguments() override { return args; }
  result<std::string> hardware_identity() override { return hardware; }
};

}  // namespace norvik::platform
