#pragma once
// Shared by the Linux stand-ins for the Windows tools: where they keep their state, whole-file
// access under a lock, the Windows-style SID of a Linux user, and small text helpers.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::tools {

// $NORVIK_TOOL_STORE, else "Norvik/tool-store" in the machine data root ($PROGRAMDATA or /var/lib).
std::filesystem::path store_dir();

// Holds an exclusive lock on the store while the tool reads and rewrites its files.
class store_lock {
 public:
  store_lock();
  ~store_lock();
  store_lock(const store_lock&) = delete;
  store_lock& operator=(const store_lock&) = delete;

 private:
  int fd_ = -1;
};

std::optional<std::string> read_file(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, std::string_view bytes);  // temporary file + rename

// A stable SID-form text for a Linux account.
std::string sid_of_uid(uid_t uid);
// The account signed in at the desktop: the one that invoked sudo/pkexec, else the caller.
uid_t console_uid();

std::string ascii_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

// UTF-16LE bytes (a leading FF FE mark is skipped) as UTF-8.
std::string utf16le_to_utf8(std::string_view bytes);

std::vector<std::string> args_of(int argc, char** argv);  // without the program

}  // namespace norvik::tools
