#pragma once
// In-memory files for tests: a map of path to bytes and a set of folders, with failures on demand.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace norvik::platform {

class fake_files : public files {
 public:
  enum class op { read, write, append, create_directories, remove };

  result<std::string> read_whole(const std::filesystem::path& path) override;
  result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) override;
  // The limit of every read_prefix call, in order (read_whole is not one).
  const std::vector<std::size_t>& prefix_reads() const { return prefix_reads_; }
  status write_whole(const std::filesystem::path& path, std::string_view bytes) override;
  status append(const std::filesystem::path& path, std::string_view bytes) override;
  bool exists(const std::filesystem::path& path) override;
  status create_directories(const std::filesystem::path& path) override;
  status remove(const std::filesystem::path& path) override;

  // Test set-up and inspection. A file's folder must exist (as on disk) for writes and appends.
  void put(const std::filesystem::path& path, std::string_view bytes);  // also creates its folders
  std::optional<std::string> get(const std::filesystem::path& path) const;
  bool has_directory(const std::filesystem::path& path) const;
  void remove_directory_tree(const std::filesystem::path& path);
  // Every later `what` on `path` fails with `text` (the path is compared after normalisation).
  void fail_on(op what, const std::filesystem::path& path, std::string text);
  // Number of successful whole-file writes and appends, to prove that nothing was written.
  int writes() const { return writes_; }

 private:
  std::vector<std::size_t> prefix_reads_;
  static std::string key(const std::filesystem::path& path);
  std::optional<std::string> failure(op what, const std::filesystem::path& path) const;
  bool parent_exists(const std::filesystem::path& path) const;

  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
  std::map<std::pair<op, std::string>, std::string> failures_;
  int writes_ = 0;
};

}  // namespace norvik::platform
