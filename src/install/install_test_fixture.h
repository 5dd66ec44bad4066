#pragma once
// Fakes wired into a platform::system, with every tool present in the executable's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_environment.h"
#include "platform/fake_files.h"
#include "platform/fake_processes.h"
#include "platform/tool_runner.h"

namespace norvik::install::testing {

using strings = std::vector<std::string>;
using mode = platform::fake_processes::mode;

class install_fixture : public ::testing::Test {
 protected:
  install_fixture() {
    env.exe = "/opt/norvik/norvik-client.exe";
    env.search_dirs = {"/opt/norvik", "/usr/bin"};
    for (const char* tool : {"reg.exe", "schtasks.exe", "icacls.exe", "tasklist.exe", "powershell.exe"}) {
      fs.put(std::filesystem::path("/opt/norvik") / tool, "");
    }
    (void)fs.create_directories(env.temp);
  }

  // "reg" tool name, then the arguments, of every run in order.
  std::vector<strings> runs() const {
    std::vector<strings> out;
    for (const auto& call : procs.calls()) {
      strings line{call.request.program.filename().string()};
      line.insert(line.end(), call.request.args.begin(), call.request.args.end());
      out.push_back(std::move(line));
    }
    return out;
  }

  static std::string reg_query_output(const std::string& data) {
    return "\r\nHKEY_LOCAL_MACHINE\\Software\\Norvik\r\n    TargetUserSid    REG_SZ    " + data + "\r\n\r\n";
  }

  std::string install_log() const { return fs.get("/ProgramData/Norvik/logs/install.log").value_or(""); }
  std::string log_line(const std::string& message) const {
    return "unix:" + std::to_string(env.now) + " " + message + "\n";
  }

  platform::fake_environment env;
  platform::fake_files fs;
  platform::fake_processes procs;
  platform::system ctx{env, fs, procs};
};

}  // namespace norvik::install::testing
