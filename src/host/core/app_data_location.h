#pragma once
// The app data directory as the host commands use it: the known folder is looked up, and the folder
// with its "logs" folder created, once; after that only when an operation on it fails and finds the
// folders gone. The page reads and writes its files several times a minute, and looking the folder
// up and probing every level of it each time cost more than the read itself.
#include <filesystem>
#include <optional>

#include "platform/result.h"
#include "platform/system.h"

namespace norvik::host {

class app_data_location {
 public:
  explicit app_data_location(platform::system& ctx) : ctx_(ctx) {}

  platform::system& ctx() { return ctx_; }

  // The folder, resolved and created on first use; its errors are those of resolving it.
  result<std::filesystem::path> dir();

  // Runs `op(folder)`; when it fails and the folder or its "logs" folder has gone, creates them again
  // and runs it once more, so no operation fails because a folder was deleted behind the host's back.
  template <class Op>
  auto with_dir(Op op) -> decltype(op(std::filesystem::path{})) {
    auto folder = dir();
    if (!folder) return fail(folder.error());
    auto first = op(*folder);
    if (first || !forget_if_gone(*folder)) return first;
    folder = dir();
    if (!folder) return fail(folder.error());
    return op(*folder);
  }

 private:
  // True (and the folder forgotten) when the folder or its "logs" folder no longer exists.
  bool forget_if_gone(const std::filesystem::path& folder);

  platform::system& ctx_;
  std::optional<std::filesystem::path> dir_;
};

}  // namespace norvik::host
