#include "platform/web_view_variables.h"

#include <array>

namespace norvik::platform {
namespace {

#if defined(_WIN32)
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
#endif

// Windows compares variable names without case; a POSIX environment keeps `webkit_x` and `WEBKIT_X`
// apart, and only the upper-case names are read there.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
#if defined(_WIN32)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
#else
    if (a[i] != b[i]) return false;
#endif
  }
  return true;
}

}  // namespace

bool is_web_view_variable(std::string_view name) {
  static constexpr std::array<std::string_view, 2> prefixes{"WEBVIEW2_", "WEBKIT_"};
  static constexpr std::array<std::string_view, 4> names{"GTK_DEBUG", "GTK_MODULES", "GTK3_MODULES", "GOBJECT_DEBUG"};
  for (std::string_view prefix : prefixes) {
    if (name.size() > prefix.size() && same_name(name.substr(0, prefix.size()), prefix)) return true;
  }
  for (std::string_view exact : names) {
    if (same_name(name, exact)) return true;
  }
  return false;
}

}  // namespace norvik::platform
