#include "platform/utf16_win.h"

#include "platform/unicode_text.h"

namespace norvik::platform {

// The wide Win32 APIs take UTF-16 as wchar_t; the conversion itself is the Unicode text module's.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring to_utf16(std::string_view utf8) {
  const std::u16string units = utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string to_utf8(std::wstring_view utf16) {
  const std::u16string units(utf16.begin(), utf16.end());
  return utf16_to_utf8(units);
}

}  // namespace norvik::platform
