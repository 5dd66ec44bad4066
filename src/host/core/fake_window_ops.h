#pragma once
// A window for tests: records every requested operation in order, keeps the window's state with the
// "nothing when already so" rules, and fails any operation with a chosen message.
#include <map>
#include <string>
#include <vector>

#include "host/core/window_ops.h"

namespace norvik::lock {

struct fake_window_state {
  bool visible = true;
  bool minimized = false;
  bool foreground = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool fullscreen = false;
  int x = 100;
  int y = 80;
  int width = 520;
  int height = 720;
  bool dragging = false;
  bool others_covered = false;

  bool operator==(const fake_window_state&) const = default;
};

class fake_window_ops final : public window_ops {
 public:
  // Every request, e.g. "show", "set_always_on_top(true)", "set_size(520,720)".
  std::vector<std::string> calls;
  // The requests that acted on the window (not failed, not skipped as already in that state).
  std::vector<std::string> effects;
  fake_window_state state;
  int monitor_width = 1920;
  int monitor_height = 1080;

  // Makes requests fail with `message`: `op` is either a bare name ("set_size") or a whole
  // request as recorded in `calls` ("set_always_on_top(false)"). `times` < 0: every time.
  void fail_on(const std::string& op, const std::string& message, int times = -1);

  status show() override;
  status focus() override;
  status set_always_on_top(bool on) override;
  status set_skip_taskbar(bool skip) override;
  status set_minimizable(bool on) override;
  status set_maximizable(bool on) override;
  status set_closable(bool on) override;
  status set_fullscreen(bool on) override;
  status set_other_monitors_covered(bool on) override;
  status set_position(int x, int y) override;
  status set_size(int width, int height) override;
  status center() override;
  status unminimize() override;
  status start_dragging() override;

 private:
  // Records the request; returns the configured failure, if any.
  status request(const std::string& name, const std::string& args);
  void acted();
  void set_flag(bool& flag, bool value);

  struct failure {
    std::string message;
    int times;
  };
  std::map<std::string, failure> failures_;
  struct placement {
    int x, y, width, height;
  } saved_{};
};

}  // namespace norvik::lock
