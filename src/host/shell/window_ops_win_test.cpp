#include "host/shell/window_ops_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"
#include "platform/fake_monitors.h"

namespace norvik::lock {
namespace {

LRESULT CALLBACK plain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND create_window(DWORD style) {
  static const ATOM window_class = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = plain_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"norvik_window_ops_test";
    return RegisterClassW(&wc);
  }();
  (void)window_class;
  return CreateWindowExW(0, L"norvik_window_ops_test", L"Norvik", style | WS_VISIBLE, 40, 30, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

RECT monitor_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcMonitor;
}

RECT window_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

LONG_PTR style_of(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

bool close_item_greyed(HWND window) {
  return (GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

int x_of(LPARAM lparam) { return static_cast<short>(LOWORD(lparam)); }
int y_of(LPARAM lparam) { return static_cast<short>(HIWORD(lparam)); }

void pump_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A real window on the Wine desktop (Xvfb), in the frame style given by the parameter: the main
// window is frameless, a framed one proves the inner size is the client area.
class win32_window_ops_test : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    exchange_lock_flag(false);
    window_ = create_window(GetParam());
    ASSERT_NE(window_, nullptr);
    pump_messages();
  }
  void TearDown() override {
    exchange_lock_flag(false);
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

TEST_P(win32_window_ops_test, locking_makes_a_topmost_full_screen_window_without_controls) {
  win32_window_ops ops(window_);
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  pump_messages();

  EXPECT_NE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT monitor = monitor_of(window_);
  RECT now = window_rect(window_);
  EXPECT_EQ(now.left, monitor.left);
  EXPECT_EQ(now.top, monitor.top);
  EXPECT_EQ(now.right, monitor.right);
  EXPECT_EQ(now.bottom, monitor.bottom);
  EXPECT_EQ(style_of(window_) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CAPTION | WS_THICKFRAME), 0);
  EXPECT_TRUE(close_item_greyed(window_));
  EXPECT_TRUE(lock_flag_set());
}

TEST_P(win32_window_ops_test, unlocking_restores_520_by_720_centred_with_its_controls) {
  win32_window_ops ops(window_);
  const LONG_PTR frame_before = style_of(window_) & (WS_CAPTION | WS_THICKFRAME);
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  ASSERT_TRUE(set_system_lock_mode(ops, false));
  pump_messages();

  EXPECT_EQ(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(style_of(window_) & (WS_CAPTION | WS_THICKFRAME), frame_before);
  EXPECT_NE(style_of(window_) & WS_MINIMIZEBOX, 0);
  EXPECT_NE(style_of(window_) & WS_MAXIMIZEBOX, 0);
  EXPECT_FALSE(close_item_greyed(window_));

  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right - client.left, 520);
  EXPECT_EQ(client.bottom - client.top, 720);
  RECT monitor = monitor_of(window_);
  RECT outer = window_rect(window_);
  // Equal margins on both sides, give or take the odd pixel of an odd difference.
  EXPECT_NEAR(outer.left - monitor.left, monitor.right - outer.right, 1);
  EXPECT_NEAR(outer.top - monitor.top, monitor.bottom - outer.bottom, 1);
}

TEST_P(win32_window_ops_test, full_screen_off_restores_the_earlier_placement) {
  win32_window_ops ops(window_);
  RECT before = window_rect(window_);
  ASSERT_TRUE(ops.set_fullscreen(true));
  ASSERT_TRUE(ops.set_fullscreen(true));  // already so: nothing
  ASSERT_TRUE(ops.set_fullscreen(false));
  RECT after = window_rect(window_);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
}

TEST_P(win32_window_ops_test, taskbar_button_is_removed_and_restored_through_the_taskbar_list) {
  win32_window_ops ops(window_);
  auto removed = ops.set_skip_taskbar(true);
  EXPECT_TRUE(removed) << removed.error();
  auto restored = ops.set_skip_taskbar(false);
  EXPECT_TRUE(restored) << restored.error();
}

TEST_P(win32_window_ops_test, focus_makes_it_the_foreground_window) {
  HWND other = create_window(WS_OVERLAPPEDWINDOW);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  pump_messages();
  win32_window_ops ops(window_);
  EXPECT_TRUE(ops.focus());
  pump_messages();
  EXPECT_EQ(GetForegroundWindow(), window_);
  DestroyWindow(other);
}

TEST_P(win32_window_ops_test, unminimize_and_show) {
  win32_window_ops ops(window_);
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_));
  ASSERT_TRUE(ops.unminimize());
  EXPECT_FALSE(IsIconic(window_));

  ShowWindow(window_, SW_HIDE);
  ASSERT_TRUE(ops.show());
  EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_P(win32_window_ops_test, position_is_the_outer_corner) {
  win32_window_ops ops(window_);
  ASSERT_TRUE(ops.set_position(12, 34));
  RECT r = window_rect(window_);
  EXPECT_EQ(r.left, 12 * static_cast<int>(GetDpiForWindow(window_)) / 96);
  EXPECT_EQ(r.top, 34 * static_cast<int>(GetDpiForWindow(window_)) / 96);
}

TEST_P(win32_window_ops_test, dragging_presses_the_title_bar_at_the_cursor) {
  win32_window_ops ops(window_);
  POINT cursor{};
  GetCursorPos(&cursor);
  ASSERT_TRUE(ops.start_dragging());
  // Taken off the queue here, so no move loop runs in the test.
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, window_, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(x_of(msg.lParam), cursor.x);
  EXPECT_EQ(y_of(msg.lParam), cursor.y);
}

TEST_P(win32_window_ops_test, a_destroyed_window_fails_every_operation_with_the_system_text) {
  win32_window_ops ops(window_);
  DestroyWindow(window_);
  window_ = nullptr;
  const status results[] = {ops.show(),
                            ops.focus(),
                            ops.set_always_on_top(true),
                            ops.set_skip_taskbar(true),
                            ops.set_minimizable(false),
                            ops.set_closable(false),
                            ops.set_fullscreen(true),
                            ops.set_other_monitors_covered(true),
                            ops.set_position(0, 0),
                            ops.set_size(520, 720),
                            ops.center(),
                            ops.unminimize(),
                            ops.start_dragging()};
  for (const auto& r : results) {
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error 1400)"), std::string::npos) << r.error();
  }
}

bool covers_its_monitor(HWND window) {
  RECT monitor = monitor_of(window);
  RECT now = window_rect(window);
  return EqualRect(&monitor, &now) != FALSE;
}

bool is_topmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// The child's ways out of the lock on a real window, each followed by what the client does: lock
// for the first time, the 5-second re-assertion, or the focus guard the shell runs.
enum class answer { first_lock, reassertion, guard };
struct escape {
  const char* name;
  answer by;
  void (*attempt)(HWND);
};

void minimise(HWND w) { ShowWindow(w, SW_MINIMIZE); }
void move_and_shrink(HWND w) { SetWindowPos(w, nullptr, 60, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE); }

class lock_holds_against : public win32_window_ops_test {};

TEST_P(lock_holds_against, every_escape_in_the_table) {
  const escape escapes[] = {
      {"minimised before the lock", answer::first_lock, minimise},
      {"minimised while locked, re-assertion", answer::reassertion, minimise},
      {"minimised while locked, focus guard", answer::guard, minimise},
      {"moved and shrunk while locked, re-assertion", answer::reassertion, move_and_shrink},
      {"moved and shrunk while locked, focus guard", answer::guard, move_and_shrink},
  };
  win32_window_ops ops(window_);
  for (const auto& e : escapes) {
    ASSERT_TRUE(set_system_lock_mode(ops, false)) << e.name;
    if (e.by != answer::first_lock) {
      ASSERT_TRUE(set_system_lock_mode(ops, true)) << e.name;
    }
    e.attempt(window_);
    pump_messages();
    if (e.by == answer::guard) {
      apply_focus_guard(ops);
    } else {
      ASSERT_TRUE(set_system_lock_mode(ops, true)) << e.name;
    }
    pump_messages();
    EXPECT_FALSE(IsIconic(window_)) << e.name << ": still minimised";
    EXPECT_TRUE(IsWindowVisible(window_)) << e.name;
    EXPECT_TRUE(covers_its_monitor(window_)) << e.name << ": does not cover its monitor";
    EXPECT_TRUE(is_topmost(window_)) << e.name;
  }
}

// Wine cannot show two monitors side by side: the layout is a fake around the real monitor the
// window is on, and the blocking windows are real ones.
TEST_P(lock_holds_against, every_other_monitor_of_a_fake_layout_being_used) {
  const RECT own = monitor_of(window_);
  const platform::screen_rect mine{own.left, own.top, own.right, own.bottom};
  const platform::screen_rect right{own.right, own.top, own.right + 1024, own.top + 768};
  const platform::screen_rect left{own.left - 1280, own.top, own.left, own.top + 1024};
  platform::fake_monitors monitors;
  monitors.layout = {mine, right};
  win32_window_ops ops(window_, &monitors);

  auto covered = [&ops] {
    std::vector<platform::screen_rect> out;
    for (HWND w : ops.covers().windows()) {
      RECT r = window_rect(w);
      EXPECT_TRUE(IsWindowVisible(w));
      EXPECT_TRUE(is_topmost(w));
      out.push_back({r.left, r.top, r.right, r.bottom});
    }
    return out;
  };

  ASSERT_TRUE(set_system_lock_mode(ops, true));
  pump_messages();
  EXPECT_EQ(covered(), std::vector<platform::screen_rect>{right});
  EXPECT_TRUE(covers_its_monitor(window_));

  // A monitor plugged in while locked is covered at the next re-assertion; one removed loses its cover.
  monitors.layout = {left, mine, right};
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  EXPECT_EQ(covered(), (std::vector<platform::screen_rect>{left, right}));
  monitors.layout = {mine, left};
  apply_focus_guard(ops);
  EXPECT_EQ(covered(), std::vector<platform::screen_rect>{left});

  // A cover the child minimised or closed comes back topmost over its monitor.
  HWND cover = ops.covers().windows().front();
  ShowWindow(cover, SW_MINIMIZE);
  PostMessageW(cover, WM_CLOSE, 0, 0);
  pump_messages();
  apply_focus_guard(ops);
  EXPECT_EQ(covered(), std::vector<platform::screen_rect>{left});

  ASSERT_TRUE(set_system_lock_mode(ops, false));
  EXPECT_TRUE(ops.covers().windows().empty());
  EXPECT_FALSE(IsWindow(cover));
}

// The real monitor list (EnumDisplayMonitors) on the one monitor Wine shows here: nothing to cover.
TEST_P(lock_holds_against, nothing_on_the_real_single_monitor) {
  auto all = platform::real_monitors().monitors();
  ASSERT_TRUE(all.has_value()) << all.error();
  ASSERT_FALSE(all->empty());
  const RECT own = monitor_of(window_);
  win32_window_ops ops(window_, &platform::real_monitors());
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  EXPECT_EQ(ops.covers().windows().size(),
            platform::areas_to_cover(*all, {own.left, own.top, own.right, own.bottom}).size());
}

// Another program's window that keeps itself topmost ("Always on top"), raised over the lock after
// it was locked, made on a thread of its own as another program would.
class rival_topmost_window {
 public:
  rival_topmost_window() {
    std::promise<HWND> made;
    auto window = made.get_future();
    thread_ = std::thread([this, made = std::move(made)]() mutable {
      thread_id_ = GetCurrentThreadId();
      HWND rival = CreateWindowExW(WS_EX_TOPMOST, L"norvik_window_ops_test", L"Rival", WS_POPUP | WS_VISIBLE, 0, 0,
                                   2000, 2000, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      made.set_value(rival);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP) {
          DestroyWindow(rival);
          break;
        }
        DispatchMessageW(&msg);
      }
    });
    window_ = window.get();
  }
  rival_topmost_window(const rival_topmost_window&) = delete;
  rival_topmost_window& operator=(const rival_topmost_window&) = delete;
  ~rival_topmost_window() {
    PostThreadMessageW(thread_id_, WM_APP, 0, 0);
    thread_.join();
  }
  HWND get() const { return window_; }
  // What "Always on top" does each time it wins the foreground: to the top of the topmost band.
  void raise() const { SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

 private:
  std::thread thread_;
  std::atomic<DWORD> thread_id_{0};
  HWND window_ = nullptr;
};

TEST_P(lock_holds_against, another_programs_topmost_window_within_one_reassertion) {
  win32_window_ops ops(window_);
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  pump_messages();
  ASSERT_NE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  rival_topmost_window rival;
  ASSERT_NE(rival.get(), nullptr);
  rival.raise();
  pump_messages();
  ASSERT_EQ(window_above(window_), rival.get()) << "the rival never got above the lock";

  // The window is topmost already: the re-assertion still raises it.
  ASSERT_TRUE(set_system_lock_mode(ops, true));
  pump_messages();
  EXPECT_EQ(window_above(window_), nullptr);
  EXPECT_EQ(window_above(rival.get()), window_);

  // And again after the rival raised itself once more, through the focus guard alone.
  rival.raise();
  pump_messages();
  ASSERT_EQ(window_above(window_), rival.get());
  apply_focus_guard(ops);
  pump_messages();
  EXPECT_EQ(window_above(window_), nullptr);
}

INSTANTIATE_TEST_SUITE_P(styles, lock_holds_against,
                         ::testing::Values(static_cast<DWORD>(WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                                              WS_MAXIMIZEBOX),
                                           static_cast<DWORD>(WS_OVERLAPPEDWINDOW)));

INSTANTIATE_TEST_SUITE_P(styles, win32_window_ops_test,
                         ::testing::Values(static_cast<DWORD>(WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                                              WS_MAXIMIZEBOX),
                                           static_cast<DWORD>(WS_OVERLAPPEDWINDOW)));

}  // namespace
}  // namespace norvik::lock
