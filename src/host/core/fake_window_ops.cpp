#include "host/core/fake_window_ops.h"

namespace norvik::lock {
namespace {
std::string flag_text(bool value) { return value ? "true" : "false"; }
}  // namespace

void fake_window_ops::fail_on(const std::string& op, const std::string& message, int times) {
  failures_[op] = {message, times};
}

status fake_window_ops::request(const std::string& name, const std::string& args) {
  std::string call = args.empty() ? name : name + "(" + args + ")";
  calls.push_back(call);
  for (const auto& key : {call, name}) {
    auto it = failures_.find(key);
    if (it == failures_.end() || it->second.times == 0) continue;
    if (it->second.times > 0) --it->second.times;
    return fail(it->second.message);
  }
  return {};
}

void fake_window_ops::acted() { effects.push_back(calls.back()); }

void fake_window_ops::set_flag(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  acted();
}

status fake_window_ops::show() {
  if (auto s = request("show", ""); !s) return s;
  set_flag(state.visible, true);
  return {};
}

status fake_window_ops::focus() {
  if (auto s = request("focus", ""); !s) return s;
  if (state.visible && !state.minimized) set_flag(state.foreground, true);
  return {};
}

status fake_window_ops::set_always_on_top(bool on) {
  if (auto s = request("set_always_on_top", flag_text(on)); !s) return s;
  set_flag(state.always_on_top, on);
  return {};
}

status fake_window_ops::set_skip_taskbar(bool skip) {
  if (auto s = request("set_skip_taskbar", flag_text(skip)); !s) return s;
  state.skip_taskbar = skip;
  acted();
  return {};
}

status fake_window_ops::set_minimizable(bool on) {
  if (auto s = request("set_minimizable", flag_text(on)); !s) return s;
  set_flag(state.minimizable, on);
  return {};
}

status fake_window_ops::set_maximizable(bool on) {
  if (auto s = request("set_maximizable", flag_text(on)); !s) return s;
  set_flag(state.maximizable, on);
  return {};
}

status fake_window_ops::set_closable(bool on) {
  if (auto s = request("set_closable", flag_text(on)); !s) return s;
  set_flag(state.closable, on);
  return {};
}

status fake_window_ops::set_fullscreen(bool on) {
  if (auto s = request("set_fullscreen", flag_text(on)); !s) return s;
  const bool covers = state.x == 0 && state.y == 0 && state.width == monitor_width && state.height == monitor_height &&
                      !state.minimized;
  if (state.fullscreen == on && (!on || covers)) return {};
  if (on && state.fullscreen) {
    // Moved, resized or minimised while in full screen: back over the whole monitor.
    state.minimized = false;
    state.x = 0;
    state.y = 0;
    state.width = monitor_width;
    state.height = monitor_height;
    acted();
    return {};
  }
  if (on) {
    saved_ = {state.x, state.y, state.width, state.height};
    state.x = 0;
    state.y = 0;
    state.width = monitor_width;
    state.height = monitor_height;
  } else {
    state.x = saved_.x;
    state.y = saved_.y;
    state.width = saved_.width;
    state.height = saved_.height;
  }
  state.fullscreen = on;
  acted();
  return {};
}

status fake_window_ops::set_other_monitors_covered(bool on) {
  if (auto s = request("set_other_monitors_covered", flag_text(on)); !s) return s;
  set_flag(state.others_covered, on);
  return {};
}

status fake_window_ops::set_position(int x, int y) {
  if (auto s = request("set_position", std::to_string(x) + "," + std::to_string(y)); !s) return s;
  state.x = x;
  state.y = y;
  acted();
  return {};
}

status fake_window_ops::set_size(int width, int height) {
  if (auto s = request("set_size", std::to_string(width) + "," + std::to_string(height)); !s) return s;
  state.width = width;
  state.height = height;
  acted();
  return {};
}

status fake_window_ops::center() {
  if (auto s = request("center", ""); !s) return s;
  state.x = (monitor_width - state.width) / 2;
  state.y = (monitor_height - state.height) / 2;
  acted();
  return {};
}

status fake_window_ops::unminimize() {
  if (auto s = request("unminimize", ""); !s) return s;
  set_flag(state.minimized, false);
  return {};
}

status fake_window_ops::start_dragging() {
  if (auto s = request("start_dragging", ""); !s) return s;
  state.dragging = true;
  acted();
  return {};
}

}  // namespace norvik::lock
