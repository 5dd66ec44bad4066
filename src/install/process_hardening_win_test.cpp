// Hardening a real process under the OS's own security calls, read back from the process object.
#include <windows.h>

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "install/process_hardening.h"
#include "platform/environment.h"
#include "platform/held_process_win.h"

namespace norvik::install {
namespace {

// Runs only inside a process that a test below started.
TEST(hardening_holder, holds) {
  if (!platform::testing::hold_until_released()) GTEST_SKIP() << "started by the tests below only";
}

std::string own_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  BYTE buffer[256];
  DWORD size = 0;
  std::string out;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    LPSTR text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return out;
}

// The owners of the process's threads (a thread left to the user could be suspended on its own).
std::vector<std::string> thread_owners(DWORD pid) {
  std::vector<std::string> owners;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(READ_CONTROL, FALSE, entry.th32ThreadID);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::string text = "?";
    if (thread != nullptr && GetSecurityInfo(thread, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                             nullptr, nullptr, &sd) == ERROR_SUCCESS) {
      LPSTR sid = nullptr;
      if (ConvertSidToStringSidA(owner, &sid)) {
        text = sid;
        LocalFree(sid);
      }
      LocalFree(sd);
    }
    if (thread != nullptr) CloseHandle(thread);
    owners.push_back(text);
  }
  CloseHandle(snapshot);
  return owners;
}

TEST(process_hardening, a_hardened_process_reads_back_owned_by_system_with_the_user_left_two_rights) {
  const std::string user = own_user_sid();
  ASSERT_FALSE(user.empty());
  platform::testing::held_process client(platform::real_environment().executable_path().value(),
                                         "hardening_holder.holds");
  ASSERT_TRUE(client.started());
  auto& hardener = real_process_hardener();
  ASSERT_TRUE(hardener.supported());

  auto before = hardener.protection(client.pid());
  ASSERT_TRUE(before) << before.error();
  EXPECT_FALSE(is_hardened(*before, user)) << "a new process is open to its user";

  auto applied = hardener.harden(client.pid(), user);
  ASSERT_TRUE(applied) << applied.error();
  auto after = hardener.protection(client.pid());
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->owner_sid, "S-1-5-18");
  int user_entries = 0;
  for (const auto& entry : after->entries) {
    if (entry.sid != user) continue;
    ++user_entries;
    EXPECT_TRUE(entry.allow);
    EXPECT_EQ(entry.mask, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    // What the child must not get: end, suspend, write, inject, re-permission, take ownership.
    for (DWORD right :
         {DWORD{PROCESS_TERMINATE}, DWORD{PROCESS_SUSPEND_RESUME}, DWORD{PROCESS_VM_WRITE}, DWORD{PROCESS_VM_OPERATION},
          DWORD{PROCESS_CREATE_THREAD}, DWORD{PROCESS_DUP_HANDLE}, DWORD{WRITE_DAC}, DWORD{WRITE_OWNER}}) {
      EXPECT_EQ(entry.mask & right, 0u) << "right " << right;
    }
  }
  EXPECT_EQ(user_entries, 1);
  for (const auto& entry : after->entries) {
    EXPECT_TRUE(entry.sid == "S-1-5-18" || entry.sid == "S-1-5-32-544" || entry.sid == user)
        << "an entry for " << entry.sid;
  }
  EXPECT_TRUE(is_hardened(*after, user));
  const auto owners = thread_owners(client.pid());
  EXPECT_FALSE(owners.empty());
  for (const auto& owner : owners) EXPECT_EQ(owner, "S-1-5-18") << "a thread left to its user";
}

TEST(process_hardening, an_invalid_user_or_an_ended_process_fails) {
  auto& hardener = real_process_hardener();
  EXPECT_FALSE(hardener.harden(GetCurrentProcessId(), "S-1-5-21-x"));
  EXPECT_FALSE(hardener.harden(0xFFFFFFF0u, own_user_sid()));
  EXPECT_FALSE(hardener.protection(0xFFFFFFF0u));
}

}  // namespace
}  // namespace norvik::install
