#include "install/startup_task.h"

#include "platform/unicode_text.h"

namespace norvik::install {

std::string path_text(const std::filesystem::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string quoted_path_text(const std::filesystem::path& path) {
  std::string quoted(1, '"');
  quoted.append(path_text(path));
  quoted.push_back('"');
  return quoted;
}

std::string executable_folder_text(const std::filesystem::path& exe) {
  auto folder = exe.parent_path();
  if (folder.empty()) return "C:\\";
  return path_text(folder);
}

std::string startup_task_definition(std::string_view sid, const std::filesystem::path& exe) {
  const auto s = platform::xml_escape(sid);
  const auto command = platform::xml_escape(path_text(exe));
  const auto folder = platform::xml_escape(executable_folder_text(exe));
  const std::string lines[] = {
      R"(<?xml version="1.0" encoding="UTF-16"?>)",
      R"(<Task version="1.4" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">)",
      R"(  <RegistrationInfo><Description>Starts Norvik only for the Windows user selected during installation.</Description><SecurityDescriptor>)" +
          std::string(startup_task_sddl) + R"(</SecurityDescriptor></RegistrationInfo>)",
      "  <Triggers><LogonTrigger><Enabled>true</Enabled><UserId>" + s + "</UserId></LogonTrigger></Triggers>",
      R"(  <Principals><Principal id="Author"><UserId>)" + s +
          "</UserId><LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></Principal></"
          "Principals>",
      "  <Settings>",
      "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
      "    <AllowHardTerminate>true</AllowHardTerminate>",
      "    <StartWhenAvailable>true</StartWhenAvailable>",
      "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>",
      "    <AllowStartOnDemand>true</AllowStartOnDemand>",
      "    <Enabled>true</Enabled>",
      "    <Hidden>false</Hidden>",
      "    <RunOnlyIfIdle>false</RunOnlyIfIdle>",
      "    <WakeToRun>false</WakeToRun>",
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
      "    <Priority>4</Priority>",
      "  </Settings>",
      R"(  <Actions Context="Author"><Exec><Command>)" + command + "</Command><WorkingDirectory>" + folder +
          "</WorkingDirectory></Exec></Actions>",
      "</Task>",
  };
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

status register_startup_task(platform::system& ctx, std::string_view sid, const std::filesystem::path& exe) {
  auto bytes = platform::utf16le_with_bom(startup_task_definition(sid, exe));
  auto file = ctx.env.temp_dir() / ("norvik-client-task-" + std::to_string(ctx.env.process_id()) + ".xml");
  if (auto written = ctx.fs.write_whole(file, bytes); !written) return fail(written.error());
  auto created =
      run_tool(ctx, "schtasks", {"/Create", "/TN", std::string(startup_task_name), "/XML", path_text(file), "/F"});
  // The definition names the target user; never leave it behind, whatever schtasks said.
  (void)ctx.fs.remove(file);
  return created;
}

}  // namespace norvik::install
