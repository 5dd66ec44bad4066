#pragma once
// Hardened client processes: SYSTEM owns them and their DACL leaves the target user only waiting on
// them and reading their basic information, so the child can neither end, suspend, write to, inject
// into nor re-permission the client (a standard user holds no debug privilege to bypass the DACL).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace norvik::install {

// SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION: all the target user keeps of a client process.
inline constexpr std::uint32_t target_user_process_rights = 0x00100000u | 0x1000u;
inline constexpr std::string_view system_sid = "S-1-5-18";
inline constexpr std::string_view administrators_sid = "S-1-5-32-544";

struct access_entry {
  std::string sid;
  std::uint32_t mask = 0;
  bool allow = true;
  bool operator==(const access_entry&) const = default;
};

// A process's owner and its DACL's entries, as read back from the OS.
struct process_protection {
  std::string owner_sid;
  std::vector<access_entry> entries;
  bool protected_dacl = false;  // marked as not inheriting (set when hardening, for readers)
};

class process_hardener {
 public:
  virtual ~process_hardener() = default;
  // False where processes carry no access control at all (Linux).
  virtual bool supported() const = 0;
  // Owner SYSTEM; a protected DACL of SYSTEM and Administrators (full) and the user (the two rights
  // above); the same for every thread of the process, whose own DACLs would otherwise still let the
  // user suspend it thread by thread.
  virtual status harden(std::uint32_t pid, std::string_view user_sid) = 0;
  virtual result<process_protection> protection(std::uint32_t pid) = 0;
};

// Windows: the process security calls. Linux: processes carry no DACL; every process counts as
// hardened and the liveness channel is the defence there.
process_hardener& real_process_hardener();

// Owner SYSTEM, and no entry grants anyone but SYSTEM and Administrators more
// than the two rights (an entry for Everyone or Users would hand the child back what its own
// entry withholds).
bool is_hardened(const process_protection& protection, std::string_view user_sid);

}  // namespace norvik::install
