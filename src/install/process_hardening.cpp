#include "install/process_hardening.h"

#include "install/target_user.h"

namespace norvik::install {

bool is_hardened(const process_protection& protection, std::string_view user_sid) {
  // Process objects have no parent to inherit entries from, so the protected flag decides nothing.
  if (!same_sid(protection.owner_sid, system_sid)) return false;
  bool user_entry = false;
  for (const auto& entry : protection.entries) {
    if (!entry.allow) continue;  // a deny entry only takes away
    if (same_sid(entry.sid, system_sid) || same_sid(entry.sid, administrators_sid)) continue;
    if ((entry.mask & ~target_user_process_rights) != 0) return false;
    if (same_sid(entry.sid, user_sid)) user_entry = true;
  }
  return user_entry;
}

}  // namespace norvik::install
