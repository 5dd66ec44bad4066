#include "platform/tool_runner.h"

#include <utility>

namespace norvik::platform {

namespace {

platform::process_request request_for(std::filesystem::path program, const std::vector<std::string>& args, bool hidden,
                                      std::chrono::milliseconds time_limit = tool_time_limit) {
  return platform::process_request{std::move(program), args, hidden, time_limit};
}

}  // namespace

result<std::filesystem::path> find_program(platform::system& ctx, std::string_view program) {
  std::string file_name(program);
  if (!std::filesystem::path(file_name).has_extension()) file_name += ".exe";
  for (const auto& dir : ctx.env.tool_search_dirs()) {
    // A relative entry (an empty PATH element included) would mean the current folder, which is
    // never searched.
    if (!dir.has_root_directory()) continue;
    auto candidate = dir / file_name;
    if (ctx.fs.exists(candidate)) return candidate;
  }
  return fail("program not found");
}

result<platform::captured_run> run_captured_tool(platform::system& ctx, std::string_view program,
                                                 const std::vector<std::string>& args, bool hidden,
                                                 std::chrono::milliseconds time_limit) {
  auto path = find_program(ctx, program);
  if (!path) return fail(path.error());
  return ctx.procs.run_captured(request_for(std::move(*path), args, hidden, time_limit));
}

status run_tool(platform::system& ctx, std::string_view program, const std::vector<std::string>& args) {
  auto run = run_captured_tool(ctx, program, args, true);
  if (!run) return fail(run.error());
  if (run->exit_code == 0) return {};
  return fail(std::string(program) + " exited with " + exit_status_text(run->exit_code) + ": " +
              captured_text(run->out) + " " + captured_text(run->err));
}

result<std::string> run_powershell(platform::system& ctx, std::string_view command) {
  const std::vector<std::string> args = {"-NoLogo", "-NoProfile", "-NonInteractive",   "-ExecutionPolicy",
                                         "Bypass",  "-Command",   std::string(command)};
  auto run = run_captured_tool(ctx, "powershell.exe", args, true);
  if (!run) return fail(run.error());
  if (run->exit_code != 0) {
    return fail("PowerShell exited with " + exit_status_text(run->exit_code) + ": " + captured_text(run->err));
  }
  auto out = captured_text(run->out);
  if (out.empty()) return fail("PowerShell returned an empty value.");
  return out;
}

result<std::uint32_t> run_and_wait(platform::system& ctx, std::string_view program,
                                   const std::vector<std::string>& args) {
  auto path = find_program(ctx, program);
  if (!path) return fail(path.error());
  // Without a console window: the client is a windowed program, and a console tool it starts would
  // otherwise get a console window of its own on the child's desktop. The streams are still
  // inherited, so an installer run from a console shows the tool's output there.
  return ctx.procs.run_inherited(request_for(std::move(*path), args, true));
}

result<std::uint32_t> run_system_tool(platform::system& ctx, std::string_view program,
                                      const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  std::string file_name(program);
  if (!std::filesystem::path(file_name).has_extension()) file_name += ".exe";
  return ctx.procs.run_inherited(request_for(ctx.env.system_tools_dir() / file_name, args, true, limit));
}

status start_tool_detached(platform::system& ctx, std::string_view program, const std::vector<std::string>& args) {
  auto path = find_program(ctx, program);
  if (!path) return fail(path.error());
  // Not waited for, so no time limit; no console window either.
  return ctx.procs.start_detached(request_for(std::move(*path), args, true, std::chrono::milliseconds(0)));
}

}  // namespace norvik::platform
