#pragma once
// UTF-8 <-> UTF-16 for the wide Win32 APIs. Invalid input becomes U+FFFD rather than failing.
#include <string>
#include <string_view>

namespace norvik::platform {

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace norvik::platform
