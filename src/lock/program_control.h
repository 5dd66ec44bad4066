#pragma once
// What ending a program asks of the system: the facts about one process, and the two ways to end
// it (asking its windows to close, ending the process).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace norvik::lock {

struct process_facts {
  // Full path of the program file as the system reports it (for Linux, /proc/<pid>/exe); empty when
  // it cannot be read.
  std::u16string program_path;
  // The process runs as the user this host runs as.
  bool same_user = false;
  // The program file lies where only the system writes (the Windows folder; on Linux a file of root's
  // in a folder this user cannot write): a copy the child made under a shell's name is not.
  bool system_file = false;
};

class program_control {
 public:
  virtual ~program_control() = default;
  // Nullopt when there is no such process.
  virtual std::optional<process_facts> facts(std::uint32_t pid) = 0;
  virtual std::uint32_t own_process_id() = 0;
  // The full path of this host's own program file.
  virtual std::u16string own_program_path() = 0;
  // Asks every top-level window of the process to close, as its close button would; fails when the
  // process has none.
  virtual status ask_to_close(std::uint32_t pid) = 0;
  // Ends the process at once.
  virtual status end(std::uint32_t pid) = 0;
};

// The running system's processes (Win32 on Windows, /proc and X11 on Linux).
std::unique_ptr<program_control> make_system_program_control();

}  // namespace norvik::lock
