#pragma once
// Tests only: read an environment variable of this process, or set one for a test's lifetime.
#include <windows.h>

#include <optional>
#include <string>

namespace norvik::platform::testing {

inline std::optional<std::wstring> variable(const wchar_t* name) {
  wchar_t buffer[512];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 512);
  if (n == 0 || n >= 512) return std::nullopt;
  return std::wstring(buffer, n);
}

// Sets (or, with nullptr, removes) the variable; what it was is put back at the end of the scope.
class scoped_variable {
 public:
  scoped_variable(const wchar_t* name, const wchar_t* value) : name_(name), saved_(variable(name)) { set(value); }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;
  ~scoped_variable() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }

  bool set(const wchar_t* value) const { return SetEnvironmentVariableW(name_, value) != FALSE; }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

}  // namespace norvik::platform::testing
