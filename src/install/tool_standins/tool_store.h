#pragma once
// Shared by the Linux stand-ins for the Windows tools: where they keep their state, whole-file
// access under a lock, the Windows-style SID of a Linux user, and small text helpers.
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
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
  std::intptr_t fd_ = -1;  // a file descriptor, or a Windows handle
};

std::optional<std::string> read_file(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, std::string_view bytes);  // temporary file + rename

unsigned long process_id();

// The SID texts the identity questions ask for: the caller, the user signed in at the desktop, and a
// named account (nullopt when there is no such account).
std::string current_user_sid_text();
std::string console_user_sid_text();
std::optional<std::string> account_sid_text(const std::string& account);

#ifndef _WIN32
// A stable SID-form text for a Linux account.
std::string sid_of_uid(uid_t uid);
// The account signed in at the desktop: the one that invoked sudo/pkexec, else the caller.
uid_t console_uid();
#endif

std::string ascii_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);

// UTF-16LE bytes (a leading FF FE mark is skipped) as UTF-8.
std::string utf16le_to_utf8(std::string_view bytes);

std::vector<std::string> args_of(int argc, char** argv);  // without the program

}  // namespace norvik::tools
