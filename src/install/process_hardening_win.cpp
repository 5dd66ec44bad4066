// The process and thread security descriptors through the Win32 security calls.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdint>
#include <memory>
#include <string>

#include "install/process_hardening.h"
#include "platform/os_error.h"

namespace norvik::install {

namespace {

struct handle_closer {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using unique_handle = std::unique_ptr<void, handle_closer>;

struct local_freer {
  void operator()(void* p) const { LocalFree(p); }
};
using local_ptr = std::unique_ptr<void, local_freer>;

std::string sid_text(PSID sid) {
  LPSTR text = nullptr;
  if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return {};
  std::string out(text);
  LocalFree(text);
  return out;
}

local_ptr sid_from(std::string_view text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidA(std::string(text).c_str(), &sid)) return nullptr;
  return local_ptr(sid);
}

std::string hex(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + out;
}

// SYSTEM and Administrators: everything; the user: the two rights. Built as SDDL, where each SID is
// checked by the OS's own parser.
result<local_ptr> hardened_descriptor(std::string_view user_sid, std::uint32_t full_rights) {
  const std::string rights = hex(target_user_process_rights);
  const std::string full = hex(full_rights);
  const std::string sddl =
      "O:SYD:P(A;;" + full + ";;;SY)(A;;" + full + ";;;BA)(A;;" + rights + ";;;" + std::string(user_sid) + ")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return fail(platform::last_os_error_text());
  }
  return local_ptr(sd);
}

status apply(HANDLE object, PSECURITY_DESCRIPTOR sd) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorOwner(sd, &owner, &defaulted)) {
    return fail(platform::last_os_error_text());
  }
  const DWORD what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  if (DWORD error = SetSecurityInfo(object, SE_KERNEL_OBJECT, what, owner, nullptr, dacl, nullptr);
      error != ERROR_SUCCESS) {
    return fail(platform::os_error_text(error));
  }
  return {};
}

// Every thread of the process; one that ended meanwhile is skipped.
status harden_threads(std::uint32_t pid, std::string_view user_sid) {
  auto sd = hardened_descriptor(user_sid, THREAD_ALL_ACCESS);
  if (!sd) return fail(sd.error());
  unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return fail(platform::last_os_error_text());
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    unique_handle thread(OpenThread(READ_CONTROL | WRITE_DAC | WRITE_OWNER, FALSE, entry.th32ThreadID));
    if (thread == nullptr) continue;
    if (auto s = apply(thread.get(), sd->get()); !s) return s;
  }
  return {};
}

class win_hardener final : public process_hardener {
 public:
  bool supported() const override { return true; }

  status harden(std::uint32_t pid, std::string_view user_sid) override {
    if (sid_from(user_sid) == nullptr) return fail("Target Windows user SID is invalid.");
    unique_handle process(OpenProcess(READ_CONTROL | WRITE_DAC | WRITE_OWNER, FALSE, pid));
    if (process == nullptr) return fail(platform::last_os_error_text());
    auto sd = hardened_descriptor(user_sid, PROCESS_ALL_ACCESS);
    if (!sd) return fail(sd.error());
    if (auto s = apply(process.get(), sd->get()); !s) return s;
    return harden_threads(pid, user_sid);
  }

  result<process_protection> protection(std::uint32_t pid) override {
    unique_handle process(OpenProcess(READ_CONTROL, FALSE, pid));
    if (process == nullptr) return fail(platform::last_os_error_text());
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (DWORD error =
            GetSecurityInfo(process.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &sd);
        error != ERROR_SUCCESS) {
      return fail(platform::os_error_text(error));
    }
    local_ptr held(sd);
    process_protection out;
    out.owner_sid = sid_text(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(sd, &control, &revision)) out.protected_dacl = (control & SE_DACL_PROTECTED) != 0;
    if (dacl == nullptr) return out;  // a null DACL grants everyone everything: never hardened
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      ACE_HEADER* header = nullptr;
      if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
      if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        out.entries.push_back({sid_text(&ace->SidStart), ace->Mask, true});
      } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
        auto* ace = reinterpret_cast<ACCESS_DENIED_ACE*>(header);
        out.entries.push_back({sid_text(&ace->SidStart), ace->Mask, false});
      } else {
        // An entry of another kind (callback, object) is not ours: report it as granting all.
        out.entries.push_back({"?", 0xFFFFFFFFu, true});
      }
    }
    return out;
  }
};

}  // namespace

process_hardener& real_process_hardener() {
  static win_hardener instance;
  return instance;
}

}  // namespace norvik::install
