#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/web_view_variables.h"

namespace norvik::platform {

void clear_web_view_variables() {
  // Collected first: unsetenv changes the array being walked.
  std::vector<std::string> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (is_web_view_variable(name)) found.emplace_back(name);
  }
  for (const std::string& name : found) unsetenv(name.c_str());
}

}  // namespace norvik::platform
