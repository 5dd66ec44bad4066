#pragma once
// Tests only: the machine data folder ("Norvik" in the OS's known ProgramData folder) cannot be
// redirected, so tests that need it use the real one, but only inside a Wine prefix, which belongs to
// the build. What a test finds there is moved aside for the test and put back afterwards; whatever the
// test leaves is removed, so tests neither see each other's files nor leave any behind. Anywhere else
// (a real PC, whose machine data must never be touched) it changes nothing and says why.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/core/names.h"
#include "platform/environment.h"

namespace norvik::host::testing {

// Wine's ntdll exports its version; Windows' does not.
inline bool runs_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class scratch_machine_data {
 public:
  scratch_machine_data() {
    if (!runs_under_wine()) {
      refusal_ = "needs the machine data folder of a Wine prefix; not run under Wine, so the real one is left alone";
      return;
    }
    folder_ = platform::real_environment().program_data() / names::machine_data_folder;
    kept_ = folder_;
    kept_ += ".kept-during-test";
    std::error_code ec;
    if (std::filesystem::exists(kept_, ec)) {
      // An earlier test run ended before putting it back: what is in the folder now is that run's.
      std::filesystem::remove_all(folder_, ec);
    } else if (std::filesystem::exists(folder_, ec)) {
      std::filesystem::rename(folder_, kept_, ec);
    }
    if (ec || std::filesystem::exists(folder_, ec)) {
      refusal_ = "could not clear " + folder_.string() + ": " + ec.message();
      return;
    }
    ready_ = true;
  }
  scratch_machine_data(const scratch_machine_data&) = delete;
  scratch_machine_data& operator=(const scratch_machine_data&) = delete;
  ~scratch_machine_data() {
    if (!ready_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (std::filesystem::exists(kept_, ignored)) std::filesystem::rename(kept_, folder_, ignored);
  }

  // False (with the reason in refusal()) when nothing was touched; the test must then be skipped.
  bool ready() const { return ready_; }
  const std::string& refusal() const { return refusal_; }
  // <known ProgramData>\Norvik, absent when the test starts.
  const std::filesystem::path& path() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path kept_;
  std::string refusal_;
  bool ready_ = false;
};

}  // namespace norvik::host::testing
