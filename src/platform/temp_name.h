#pragma once
// Name of the temporary file that an atomic whole-file write fills before renaming it over the target.
#include <cstdint>
#include <filesystem>
#include <string>

namespace norvik::platform {

// Same folder as the target (a rename never crosses volumes), hidden-ish and unique per process and call.
inline std::filesystem::path temp_sibling(const std::filesystem::path& target, std::uint32_t pid,
                                          std::uint64_t counter) {
  // Built in the path's native encoding so that non-ASCII names survive on Windows.
  std::filesystem::path name(".");
  name += target.filename().native();
  std::string suffix(".tmp-");
  suffix += std::to_string(pid);
  suffix += '-';
  suffix += std::to_string(counter);
  name += suffix;
  return target.parent_path() / name;
}

}  // namespace norvik::platform
