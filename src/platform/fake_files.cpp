/*
 * Keeps files and folders in two containers indexed by a normalised path string, so different
 * spellings of a path reach the same entry. The operations that return a result or status first
 * look for an injected failure, then check the stored state, and only then change anything. Test
 * helpers such as put and get use the same containers but skip parts of those checks.
 */
#include "platform/fake_files.h"

namespace norvik::platform {

namespace {
const char* const missing_text = "No such file or directory (os error 2)";
}

// Normalising is purely textual: "/a/b/./c.json" becomes "/a/b/c.json", and "/d/logs/" loses its
// last slash. The size check keeps the root "/" from becoming empty.
std::string fake_files::key(const std::filesystem::path& path) {
  auto text = path.lexically_normal().generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> fake_files::failure(op what, const std::filesystem::path& path) const {
  auto it = failures_.find({what, key(path)});
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

bool fake_files::parent_exists(const std::filesystem::path& path) const {
  auto parent = std::filesystem::path(key(path)).parent_path();
  // A bare relative name has no parent, and a root is never stored in dirs_, so both count as
  // existing.
  return parent.empty() || parent == parent.root_path() || dirs_.contains(key(parent));
}

result<std::string> fake_files::read_whole(const std::filesystem::path& path) {
  if (auto text = failure(op::read, path)) return fail(*text);
  auto it = files_.find(key(path));
  if (it == files_.end()) return fail(missing_text);
  return it->second;
}

result<std::string> fake_files::read_prefix(const std::filesystem::path& path, std::size_t limit) {
  // Recorded before the read, so a call that then fails is listed too. The read goes through
  // read_whole, so a failure set for op::read applies here as well.
  prefix_reads_.push_back(limit);
  auto whole = read_whole(path);
  if (whole && whole->size() > limit) whole->resize(limit);
  return whole;
}

status fake_files::write_whole(const std::filesystem::path& path, std::string_view bytes) {
  if (auto text = failure(op::write, path)) return fail(*text);
  if (!parent_exists(path)) return fail(missing_text);
  files_[key(path)] = std::string(bytes);
  ++writes_;
  return {};
}

status fake_files::append(const std::filesystem::path& path, std::string_view bytes) {
  if (auto text = failure(op::append, path)) return fail(*text);
  if (!parent_exists(path)) return fail(missing_text);
  // The index operator creates an empty entry for a new file, so appending also creates it.
  files_[key(path)] += bytes;
  ++writes_;
  return {};
}

bool fake_files::exists(const std::filesystem::path& path) {
  auto k = key(path);
  return files_.contains(k) || dirs_.contains(k);
}

status fake_files::create_directories(const std::filesystem::path& path) {
  if (auto text = failure(op::create_directories, path)) return fail(*text);
  // Walks up from the deepest folder: "/a/b" inserts "/a/b", then "/a", and stops at the root,
  // whose parent is itself. A relative path ends when the parent is empty.
  for (auto p = std::filesystem::path(key(path)); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (files_.contains(key(p))) return fail("File exists (os error 17)");
    dirs_.insert(key(p));
  }
  return {};
}

status fake_files::remove(const std::filesystem::path& path) {
  if (auto text = failure(op::remove, path)) return fail(*text);
  // Erasing an absent key does nothing, so removing a missing file succeeds.
  files_.erase(key(path));
  return {};
}

void fake_files::put(const std::filesystem::path& path, std::string_view bytes) {
  auto parent = std::filesystem::path(key(path)).parent_path();
  // The outcome is ignored, so the file is stored even if creating its folder was told to fail.
  // Set-up like this is not counted in writes_.
  if (!parent.empty()) (void)create_directories(parent);
  files_[key(path)] = std::string(bytes);
}

std::optional<std::string> fake_files::get(const std::filesystem::path& path) const {
  auto it = files_.find(key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

bool fake_files::has_directory(const std::filesystem::path& path) const { return dirs_.contains(key(path)); }

void fake_files::remove_directory_tree(const std::filesystem::path& path) {
  auto root = key(path);
  // The added slash limits the match to real descendants: "/d/logs/client.log" is inside
  // "/d/logs", but "/d/logs2" is not.
  auto inside = [&](const std::string& k) { return k == root || k.starts_with(root + "/"); };
  std::erase_if(files_, [&](const auto& entry) { return inside(entry.first); });
  std::erase_if(dirs_, [&](const auto& dir) { return inside(dir); });
}

void fake_files::fail_on(op what, const std::filesystem::path& path, std::string text) {
  failures_[{what, key(path)}] = std::move(text);
}

}  // namespace norvik::platform
