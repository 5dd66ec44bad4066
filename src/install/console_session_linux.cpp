#include <sstream>

#include "install/console_session.h"
#include "platform/tool_runner.h"

namespace norvik::install {
namespace {

constexpr const char* system_loginctl = "/usr/bin/loginctl";

result<std::filesystem::path> loginctl(platform::system& ctx) {
  if (auto found = platform::find_program(ctx, "loginctl")) return found;
  if (ctx.fs.exists(system_loginctl)) return std::filesystem::path(system_loginctl);
  return fail("loginctl is not present");
}

}  // namespace

std::optional<std::string> console_session_of(platform::system& ctx, std::uint32_t client_session) {
  auto program = loginctl(ctx);
  if (!program) return std::nullopt;
  auto run = ctx.procs.run_captured({*program, {"list-sessions", "--no-legend"}, true});
  if (!run || run->exit_code != 0) return std::nullopt;
  // SESSION UID USER SEAT ...: the user's session on the first seat.
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string session, uid, user, seat;
    if (fields >> session >> uid >> user >> seat && uid == std::to_string(client_session) && seat == "seat0") {
      return session;
    }
  }
  return std::nullopt;
}

status log_off_session(platform::system& ctx, const std::string& session) {
  auto program = loginctl(ctx);
  if (!program) return fail(program.error());
  auto run = ctx.procs.run_captured({*program, {"terminate-session", session}, true});
  if (!run) return fail(run.error());
  if (run->exit_code != 0) return fail("loginctl exited with " + platform::exit_status_text(run->exit_code));
  return {};
}

}  // namespace norvik::install
