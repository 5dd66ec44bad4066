// The POSIX side of the tool store: a flock on the store, and Linux accounts in SID form.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "install/tool_standins/tool_store.h"

namespace norvik::tools {

store_lock::store_lock() {
  fd_ = ::open((store_dir() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) flock(static_cast<int>(fd_), LOCK_EX);
}

store_lock::~store_lock() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));
}

std::string sid_of_uid(uid_t uid) {
  // Windows user RIDs start at 1000; the machine part is fixed so the text stays the same.
  return "S-1-5-21-3623811015-3361044348-30300820-" + std::to_string(1000 + static_cast<unsigned long>(uid));
}

uid_t console_uid() {
  for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    char* end = nullptr;
    auto uid = std::strtoul(value, &end, 10);
    if (end != nullptr && *end == '\0') return static_cast<uid_t>(uid);
  }
  return getuid();
}

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::string current_user_sid_text() { return sid_of_uid(getuid()); }

std::string console_user_sid_text() { return sid_of_uid(console_uid()); }

std::optional<std::string> account_sid_text(const std::string& account) {
  const passwd* entry = getpwnam(account.c_str());
  if (entry == nullptr) return std::nullopt;
  return sid_of_uid(entry->pw_uid);
}

}  // namespace norvik::tools
