#pragma once
// Whole-file access. Paths are UTF-8 std::filesystem paths on every OS.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace norvik::platform {

class files {
 public:
  virtual ~files() = default;
  // Raw bytes of the whole file; the OS error text on failure.
  virtual result<std::string> read_whole(const std::filesystem::path& path) = 0;
  // The first `limit` bytes at most (all of a shorter file): a file someone else controls is read
  // without taking its size on trust. The OS error text on failure.
  virtual result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) = 0;
  // Replaces the file atomically: temporary file in the same folder, flushed, renamed over the target.
  virtual status write_whole(const std::filesystem::path& path, std::string_view bytes) = 0;
  // One append of the whole text (file created if missing).
  virtual status append(const std::filesystem::path& path, std::string_view bytes) = 0;
  // True when the file's attributes can be read.
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Creates the folder and all missing parents; success when it already exists.
  virtual status create_directories(const std::filesystem::path& path) = 0;
  // Removes a file; success when it does not exist.
  virtual status remove(const std::filesystem::path& path) = 0;
};

files& real_files();

}  // namespace norvik::platform
