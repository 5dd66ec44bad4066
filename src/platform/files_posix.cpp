// POSIX files: plain descriptors, so every append is one write(2) on an O_APPEND descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/temp_name.h"

namespace norvik::platform {

namespace {

// Gives each write in this process its own number; it is atomic because threads may write at the
// same time. The process id passed along with it separates processes.
std::atomic<std::uint64_t> temp_counter{0};

// Owns one descriptor and closes it on every return path. Copying is disabled because two owners
// would close the same number twice, and by then it could belong to another file.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { (void)close_now(); }  // a destructor has no one to report to
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Reports the error of close(2) too: on some file systems that is where a failed write shows.
  status close_now() {
    if (fd_ < 0) return {};
    int rc = ::close(fd_);
    // Cleared before the result is checked, so the destructor does not close again after an
    // explicit close, even a failed one.
    fd_ = -1;
    if (rc != 0) return fail(last_os_error_text());
    return {};
  }

 private:
  int fd_;
};

// The kernel may accept only part of the data: if 4 of 10 bytes are written, the next pass sends
// the other 6. A call interrupted by a signal before writing anything is simply repeated.
status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error_text());
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

status fill_and_sync(const std::filesystem::path& temp, std::string_view bytes) {
  // O_EXCL makes the open fail if the name already exists, so another writer's temporary file is
  // never overwritten.
  descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.ok()) return fail(last_os_error_text());
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // The data must reach the disk before the caller renames the file; otherwise a crash could leave
  // the new name pointing at incomplete contents.
  if (::fsync(fd.get()) != 0) return fail(last_os_error_text());
  return fd.close_now();
}

// Makes the rename itself durable; a failure here does not undo the write, so it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) (void)::fsync(fd.get());
}

class posix_files : public files {
 public:
  result<std::string> read_whole(const std::filesystem::path& path) override {
    // The largest possible limit never stops the loop, so reading ends at end of file.
    return read_prefix(path, std::string::npos);
  }

  result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) override {
    descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return fail(last_os_error_text());
    std::string out;
    char buffer[65536];
    while (out.size() < limit) {
      // Asks for no more than is still allowed: with a limit of 100000, the first read asks for up
      // to 65536 bytes, and after a full one the next asks for 34464.
      ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - out.size()));
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(last_os_error_text());
      }
      if (n == 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  status write_whole(const std::filesystem::path& path, std::string_view bytes) override {
    auto temp = temp_sibling(path, static_cast<std::uint32_t>(::getpid()), temp_counter++);
    auto filled = fill_and_sync(temp, bytes);
    // Renaming within one folder swaps the name in a single step, so readers see the old file or
    // the new one. The error text is taken here, before unlink below can change errno.
    if (filled && ::rename(temp.c_str(), path.c_str()) != 0) filled = fail(last_os_error_text());
    if (!filled) {
      ::unlink(temp.c_str());
      return filled;
    }
    sync_folder(path.parent_path());
    return {};
  }

  status append(const std::filesystem::path& path, std::string_view bytes) override {
    descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(last_os_error_text());
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    return fd.close_now();
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat info{};
    // Folders count as existing too. stat follows symbolic links, so a link whose target is gone
    // does not.
    return ::stat(path.c_str(), &info) == 0;
  }

  status create_directories(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by the error code alone, because the function's own return value is false
    // for a folder that already exists.
    if (ec) return fail(os_error_text(static_cast<std::uint32_t>(ec.value())));
    return {};
  }

  status remove(const std::filesystem::path& path) override {
    // A missing file is already the wanted end state, so ENOENT counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(last_os_error_text());
    return {};
  }
};

}  // namespace

files& real_files() {
  static posix_files instance;
  return instance;
}

}  // namespace norvik::platform
