#pragma once
// Tests only: read an environment variable of this process, or set one for a test's lifetime.
#include <windows.h>

#include <optional>
#include <string>

namespace norvik::platform::testing {

// Unset and empty both read as nothing; a value of any length is read whole, so that a scope puts
// back exactly what it found.
inline std::optional<std::wstring> variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  value.resize(n);
  return value;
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
