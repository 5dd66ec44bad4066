#include "platform/processes.h"

#include <algorithm>
#include <string>

namespace norvik::platform {

std::string time_limit_text(const process_request& request) {
  const auto ms = request.time_limit.count();
  const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return request.program.filename().string() + " did not end within " + limit + " and was stopped";
}

// The rules CommandLineToArgvW and the C runtime apply when splitting: backslashes are literal
// unless they precede a double quote, where 2n backslashes give n and 2n+1 give n plus a quote.
std::string quote_windows_argument(const std::string& arg) {
  const bool enclose = arg.empty() || arg.find_first_of(" \t\n\v") != std::string::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote must not escape it.
  out.append(enclose ? backslashes * 2 : backslashes, '\\');
  if (enclose) out += '"';
  return out;
}

int count_other_instances(const std::vector<running_process>& all, std::uint32_t self,
                          const std::filesystem::path& image, bool same_session) {
  const auto me = std::find_if(all.begin(), all.end(), [self](const running_process& p) { return p.pid == self; });
  int count = 0;
  for (const running_process& p : all) {
    if (p.pid == self || p.image.empty() || !same_image(p.image, image)) continue;
    // Without our own entry the session cannot be compared; such a process does not count.
    if (same_session && (me == all.end() || p.session != me->session)) continue;
    ++count;
  }
  return count;
}

}  // namespace norvik::platform
