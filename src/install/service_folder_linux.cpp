#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "install/service_folder.h"

namespace norvik::install {

status secure_service_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  // O_NOFOLLOW | O_DIRECTORY: a link the child put in its place is not followed.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("The service folder is not a plain folder: " + std::string(std::strerror(errno)));
  const bool ok = ::fchown(fd, 0, 0) == 0 && ::fchmod(fd, 0755) == 0;
  const std::string why = std::strerror(errno);
  ::close(fd);
  if (!ok) return fail("Could not secure the service folder: " + why);
  return {};
}

}  // namespace norvik::install
