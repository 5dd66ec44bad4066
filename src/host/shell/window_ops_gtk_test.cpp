// The lock on a real GTK window under the test display, with a window manager (openbox) that
// minimises and makes full screen as a desktop does: the child's ways out, and the blocking windows
// over the other monitors of a fake layout.
#include "host/shell/window_ops_gtk.h"

#include <gtest/gtest.h>
// X11's macros (None, Bool, Status) must follow GoogleTest.
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"
#include "platform/fake_monitors.h"
#include "platform/monitors.h"

extern char** environ;

namespace norvik::host {
namespace {

// Runs the main loop until `done` holds or the time is up; true when it held.
bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration();
    if (done()) return true;
    g_usleep(10'000);
  }
  return done();
}

bool window_manager_running() {
  GdkScreen* screen = gdk_screen_get_default();
  return GDK_IS_X11_SCREEN(screen) &&
         gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

class gtk_lock_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gtk_init_check(nullptr, nullptr)) return;
    displayed_ = true;
    if (window_manager_running()) return;
    std::string program = "openbox";
    char* argv[] = {program.data(), nullptr};
    if (posix_spawnp(&openbox_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      openbox_ = 0;
      return;
    }
    // The window manager announces itself on the root window once it manages the screen.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!window_manager_running() && std::chrono::steady_clock::now() < end) g_usleep(50'000);
  }
  static void TearDownTestSuite() {
    if (openbox_ > 0) {
      kill(openbox_, SIGTERM);
      waitpid(openbox_, nullptr, 0);
      openbox_ = 0;
    }
  }

  void SetUp() override {
    if (!displayed_) GTEST_SKIP() << "no display";
    if (!window_manager_running()) GTEST_SKIP() << "no window manager (openbox) to minimise windows";
    lock::exchange_lock_flag(false);
    if (auto missing = prepare()) GTEST_SKIP() << *missing;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    content_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(content_, 520, 720);
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_window_set_resizable(window_, FALSE);
    ops_ = std::make_unique<gtk_window_ops>(window_, content_, 520, 720, monitor_source());
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), ops_.get());
    gtk_widget_show_all(GTK_WIDGET(window_));
    ASSERT_TRUE(settle_until([this] { return gdk_window_is_viewable(gdk()); }));
    GdkRectangle screen = monitor_area();
    monitors_.layout = {{screen.x, screen.y, screen.x + screen.width, screen.y + screen.height}};
  }

  // What a fixture needs of the display beyond a window manager and is missing, if anything.
  virtual std::optional<std::string> prepare() { return std::nullopt; }
  virtual platform::monitor_list* monitor_source() { return &monitors_; }

  void TearDown() override {
    lock::exchange_lock_flag(false);
    ops_.reset();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    settle_until([] { return false; }, std::chrono::milliseconds(50));
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer ops) {
    static_cast<gtk_window_ops*>(ops)->note_state(event->new_window_state);
    return FALSE;
  }

  GdkWindow* gdk() const { return gtk_widget_get_window(GTK_WIDGET(window_)); }
  GdkRectangle monitor_area() const {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk()), &area);
    return area;
  }
  bool covers_its_monitor() const {
    if (!gdk_window_is_viewable(gdk()) || ops_->iconified()) return false;
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk(), &frame);
    GdkRectangle area = monitor_area();
    return gdk_rectangle_equal(&frame, &area) != FALSE;
  }
  bool iconified_by_wm() const { return (gdk_window_get_state(gdk()) & GDK_WINDOW_STATE_ICONIFIED) != 0; }
  // The child's minimise. A window manager that has only just started may drop the first request, so
  // it is repeated, as a user would press the button again; the lock's answer is what is under test.
  bool minimise() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      gtk_window_iconify(window_);
      if (settle_until([this] { return iconified_by_wm() && ops_->iconified(); }, std::chrono::seconds(1))) return true;
    }
    return false;
  }

  static inline bool displayed_ = false;
  static inline pid_t openbox_ = 0;
  platform::fake_monitors monitors_;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::unique_ptr<gtk_window_ops> ops_;
};

enum class answer { first_lock, reassertion, guard };

TEST_F(gtk_lock_test, a_minimised_window_is_brought_back_over_its_monitor) {
  struct escape {
    const char* name;
    answer by;
  } escapes[] = {
      {"minimised before the lock", answer::first_lock},
      {"minimised while locked, re-assertion", answer::reassertion},
      {"minimised while locked, focus guard", answer::guard},
  };
  for (const auto& e : escapes) {
    ASSERT_TRUE(lock::set_system_lock_mode(*ops_, false)) << e.name;
    if (e.by != answer::first_lock) {
      ASSERT_TRUE(lock::set_system_lock_mode(*ops_, true)) << e.name;
      ASSERT_TRUE(settle_until([this] { return covers_its_monitor(); })) << e.name << ": lock did not cover";
    }
    ASSERT_TRUE(minimise()) << e.name;
    if (e.by == answer::guard) {
      lock::apply_focus_guard(*ops_);
    } else {
      ASSERT_TRUE(lock::set_system_lock_mode(*ops_, true)) << e.name;
    }
    EXPECT_TRUE(settle_until([this] { return covers_its_monitor(); }))
        << e.name << ": the window stayed minimised or off its monitor";
  }
}

// Every head of a layout GDK does not show (two heads side by side) gets a viewable blocking window.
TEST_F(gtk_lock_test, every_other_head_of_a_fake_layout_is_covered) {
  const auto own = monitors_.layout.front();
  const platform::screen_rect right{own.right, own.top, own.right + 1024, own.top + 768};
  const platform::screen_rect below{own.left, own.bottom, own.left + 800, own.bottom + 600};
  monitors_.layout = {own, right};

  auto covered = [this] {
    std::vector<platform::screen_rect> out;
    for (GtkWidget* cover : ops_->covers()) {
      GdkWindow* w = gtk_widget_get_window(cover);
      if (w == nullptr || !gdk_window_is_viewable(w)) continue;
      int x = 0, y = 0, width = 0, height = 0;
      gdk_window_get_geometry(w, &x, &y, &width, &height);
      out.push_back({x, y, x + width, y + height});
    }
    return out;
  };
  using rects = std::vector<platform::screen_rect>;

  ASSERT_TRUE(lock::set_system_lock_mode(*ops_, true));
  EXPECT_TRUE(settle_until([&] { return covered() == rects{right}; }));
  monitors_.layout = {own, right, below};
  lock::apply_focus_guard(*ops_);
  EXPECT_TRUE(settle_until([&] { return covered() == (rects{right, below}); }));
  ASSERT_TRUE(lock::set_system_lock_mode(*ops_, false));
  EXPECT_TRUE(ops_->covers().empty());
}

// The same attempts on a display whose heads sit side by side (Xorg's dummy driver with Xinerama, as
// scripts/test-native provides one), with the monitor list the client itself uses. GDK reports such a
// display as one monitor spanning both heads, so "its monitor" here is the head under the window.
class gtk_two_heads_test : public gtk_lock_test {
 protected:
  std::optional<std::string> prepare() override {
    auto found = platform::real_monitors().monitors();
    if (!found || found->size() < 2)
      return "needs a display with two heads side by side (scripts/test-native starts one)";
    heads_ = *found;
    return std::nullopt;
  }
  platform::monitor_list* monitor_source() override { return &platform::real_monitors(); }

  // As the shell does: while locked, a move or resize is answered by the focus guard once the burst
  // of events is over (the window manager applies full screen after the lock's call, and only then is
  // it known which head the window covers). A minimise is left to the answer each case names.
  void SetUp() override {
    gtk_lock_test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_placement), this);
  }
  void TearDown() override {
    if (guard_source_ != 0) g_source_remove(guard_source_);
    guard_source_ = 0;
    gtk_lock_test::TearDown();
  }
  static gboolean on_placement(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<gtk_two_heads_test*>(data);
    if (lock::lock_flag_set() && !self->iconified_by_wm() && self->guard_source_ == 0)
      self->guard_source_ = g_timeout_add(50, on_settled, self);
    return FALSE;
  }
  static gboolean on_settled(gpointer data) {
    auto* self = static_cast<gtk_two_heads_test*>(data);
    self->guard_source_ = 0;
    if (!self->iconified_by_wm()) lock::apply_focus_guard(*self->ops_);
    return G_SOURCE_REMOVE;
  }
  // The lock command: the flag, then the window.
  bool lock_mode(bool on) {
    lock::exchange_lock_flag(on);
    return static_cast<bool>(lock::set_system_lock_mode(*ops_, on));
  }
  guint guard_source_ = 0;

  GdkRectangle frame() const {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk(), &r);
    return r;
  }
  static bool inside(const platform::screen_rect& head, const GdkRectangle& r) {
    return head.left >= r.x && head.top >= r.y && head.right <= r.x + r.width && head.bottom <= r.y + r.height;
  }
  // The window is up (not minimised) and every head lies under it or under a viewable blocking window
  // of exactly that head's area; at least one head is under the window itself.
  bool locked_over_every_head() const {
    if (!gdk_window_is_viewable(gdk()) || ops_->iconified() || iconified_by_wm()) return false;
    std::vector<platform::screen_rect> covered;
    for (GtkWidget* cover : ops_->covers()) {
      GdkWindow* w = gtk_widget_get_window(cover);
      if (w == nullptr || !gdk_window_is_viewable(w)) continue;
      int x = 0, y = 0, width = 0, height = 0;
      gdk_window_get_geometry(w, &x, &y, &width, &height);
      covered.push_back({x, y, x + width, y + height});
    }
    const GdkRectangle f = frame();
    int under_window = 0;
    for (const auto& head : heads_) {
      if (inside(head, f)) {
        ++under_window;
      } else if (std::count(covered.begin(), covered.end(), head) != 1) {
        return false;
      }
    }
    return under_window > 0;
  }
  std::vector<platform::screen_rect> heads_;
};

TEST_F(gtk_two_heads_test, no_head_stays_usable_whatever_the_child_does_to_the_window) {
  struct escape {
    const char* name;
    answer by;
  } escapes[] = {
      {"minimised before the lock", answer::first_lock},
      {"minimised while locked, re-assertion", answer::reassertion},
      {"minimised while locked, focus guard", answer::guard},
  };
  for (const auto& e : escapes) {
    ASSERT_TRUE(lock_mode(false)) << e.name;
    EXPECT_TRUE(settle_until([this] { return ops_->covers().empty() && !locked_over_every_head(); }))
        << e.name << ": unlocking left the lock on the screen";
    if (e.by != answer::first_lock) {
      ASSERT_TRUE(lock_mode(true)) << e.name;
      ASSERT_TRUE(settle_until([this] { return locked_over_every_head(); })) << e.name << ": lock did not cover";
    }
    ASSERT_TRUE(minimise()) << e.name;
    if (e.by == answer::guard) {
      lock::apply_focus_guard(*ops_);
    } else {
      ASSERT_TRUE(lock_mode(true)) << e.name;
    }
    EXPECT_TRUE(settle_until([this] { return locked_over_every_head(); }))
        << e.name << ": a head stayed open, or the window stayed minimised or off its head";
  }
}

// The window starts on the other head: it fills that one, and the first head is the covered one.
TEST_F(gtk_two_heads_test, a_window_on_the_second_head_covers_it_and_the_first_is_blocked) {
  const auto& second = heads_[1];
  gtk_window_move(window_, second.left + 40, second.top + 40);
  ASSERT_TRUE(settle_until([&] {
    const GdkRectangle f = frame();
    return f.x >= second.left && f.x < second.right;
  }));
  ASSERT_TRUE(lock_mode(true));
  EXPECT_TRUE(settle_until([this] { return locked_over_every_head(); }));
  const GdkRectangle f = frame();
  EXPECT_TRUE(inside(second, f)) << "the window left the head it was on: " << f.width << "x" << f.height << "+" << f.x
                                 << "+" << f.y << ", " << ops_->covers().size() << " blocking windows";
}

}  // namespace
}  // namespace norvik::host
