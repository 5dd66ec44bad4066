// One client per login session: an exclusive flock on a file in the session's runtime folder. The
// descriptor stays open for the life of the process and is not inherited by children (O_CLOEXEC), so a
// tool the client started cannot keep the lock after the client ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/environment.h"
#include "platform/instance_mutex.h"

namespace norvik::platform {

namespace {

// "Local\NorvikClientMainInstance" -> "Local_NorvikClientMainInstance.lock"
std::string lock_file_name(std::string_view name) {
  std::string out;
  for (char c : name) out += (c == '\\' || c == '/') ? '_' : c;
  return out + ".lock";
}

// $XDG_RUNTIME_DIR is per session and private; without it, the temp folder with the user id in the name.
std::filesystem::path lock_file_path(std::string_view name) {
  auto runtime = real_environment().get("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && runtime->front() == '/')
    return std::filesystem::path(*runtime) / lock_file_name(name);
  return std::filesystem::path("/tmp") / (std::to_string(::getuid()) + "-" + lock_file_name(name));
}

}  // namespace

instance_claim claim_single_instance(std::string_view name) {
  auto path = lock_file_path(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return instance_claim::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return instance_claim::acquired;  // fd kept open on purpose
  int error = errno;
  ::close(fd);
  return error == EWOULDBLOCK ? instance_claim::already_running : instance_claim::unavailable;
}

}  // namespace norvik::platform
