#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include "install/service_folder.h"
#include "platform/os_error.h"

namespace norvik::install {

status secure_service_folder(const std::filesystem::path& folder) {
  // Protected: SYSTEM and Administrators full control, Users read and traverse; nothing inherited.
  constexpr wchar_t sddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return fail(platform::last_os_error_text());
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const bool made = CreateDirectoryW(folder.c_str(), &attributes) != 0;
  const DWORD made_error = made ? ERROR_SUCCESS : GetLastError();
  status result{};
  if (!made && made_error != ERROR_ALREADY_EXISTS) {
    result = fail(platform::os_error_text(made_error));
  } else if (!made) {
    const DWORD attributes_now = GetFileAttributesW(folder.c_str());
    if (attributes_now == INVALID_FILE_ATTRIBUTES || !(attributes_now & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes_now & FILE_ATTRIBUTE_REPARSE_POINT)) {
      result = fail("The service folder is not a plain folder.");
    } else {
      BOOL present = FALSE, defaulted = FALSE;
      PACL dacl = nullptr;
      GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
      std::wstring path = folder.wstring();
      const DWORD set = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, dacl, nullptr);
      if (set != ERROR_SUCCESS) result = fail(platform::os_error_text(set));
    }
  }
  LocalFree(descriptor);
  return result;
}

}  // namespace norvik::install
