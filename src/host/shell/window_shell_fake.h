#pragma once
// A shell for tests: one window "main" (a recording fake), recorded emissions, a tray that keeps its
// items and handler, and a keyboard guard that can be made to fail.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/fake_window_ops.h"
#include "host/shell/window_shell.h"

namespace norvik::host {

class fake_shell_app final : public shell_app {
 public:
  lock::fake_window_ops main;
  bool has_main = true;
  std::vector<std::string> emitted;
  std::optional<int> exit_status;

  std::vector<tray_item> tray_items;
  std::function<void(shell_app&, std::string_view)> tray_handler;
  std::optional<std::string> tray_failure;
  std::optional<std::string> guard_failure;
  int guard_installs = 0;

  lock::window_ops* window(std::string_view label) override { return has_main && label == "main" ? &main : nullptr; }
  status emit(std::string_view event) override {
    emitted.emplace_back(event);
    return {};
  }
  status create_tray(const std::vector<tray_item>& items,
                     std::function<void(shell_app&, std::string_view)> on_select) override {
    if (tray_failure) return fail(*tray_failure);
    tray_items = items;
    tray_handler = std::move(on_select);
    return {};
  }
  status install_keyboard_guard() override {
    ++guard_installs;
    if (guard_failure) return fail(*guard_failure);
    return {};
  }
  void exit(int status) override { exit_status = status; }
};

}  // namespace norvik::host
