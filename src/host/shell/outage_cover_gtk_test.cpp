// The host's own cover under the test display: one undecorated window per monitor with the line of
// text, the keyboard held while it is up, and nothing left behind when the page is back.
#include "host/shell/outage_cover_gtk.h"

#include <gtest/gtest.h>
// X11's macros (None, Bool, Status) must follow GoogleTest.
#include <gdk/gdkx.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace norvik::host {
namespace {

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

bool keyboard_grabbed_here() {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  return keyboard != nullptr && gdk_display_device_is_grabbed(display, keyboard);
}

// Another X client's view: it cannot take the keyboard while the cover holds it.
bool another_client_can_grab() {
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return true;
  const int r = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (r == GrabSuccess) XUngrabKeyboard(other, CurrentTime);
  XCloseDisplay(other);
  return r == GrabSuccess;
}

std::string label_text(GtkWidget* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child != nullptr && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

platform::screen_rect placed(GtkWidget* window) {
  GdkWindow* native = gtk_widget_get_window(window);
  if (native == nullptr) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(native, &x, &y);
  return {x, y, x + gdk_window_get_width(native), y + gdk_window_get_height(native)};
}

class gtk_outage_cover_test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

TEST_F(gtk_outage_cover_test, covers_every_monitor_with_the_line_and_holds_the_keyboard_until_cleared) {
  const std::vector<platform::screen_rect> two{{0, 0, 640, 480}, {640, 0, 1024, 300}};
  outage_cover cover;
  ASSERT_TRUE(cover.cover(two).has_value());
  ASSERT_EQ(cover.windows().size(), 2u);
  const bool by_geometry = !window_manager_running();
  ASSERT_TRUE(settle_until([&] {
    for (std::size_t i = 0; i < two.size(); ++i) {
      if (!gtk_widget_get_mapped(cover.windows()[i])) return false;
      if (by_geometry && placed(cover.windows()[i]) != two[i]) return false;
    }
    return true;
  })) << "each cover shown, and on its own monitor";
  for (GtkWidget* window : cover.windows()) {
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(window)));
    EXPECT_STREQ(gtk_window_get_role(GTK_WINDOW(window)), outage_cover_role);
    EXPECT_EQ(label_text(window), "화면을 다시 불러오는 중입니다. 잠시 기다려 주세요.");
  }
  EXPECT_TRUE(settle_until([&] {
    (void)cover.cover(two);  // the shell's re-assertion takes the grab once the window is viewable
    return cover.keyboard_grabbed() && keyboard_grabbed_here();
  }));
  EXPECT_FALSE(another_client_can_grab()) << "the keyboard is the cover's while it is up";

  // A close request (the window manager's, Alt+F4) leaves it up.
  GdkEvent* close = gdk_event_new(GDK_DELETE);
  close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(cover.windows()[0])));
  gtk_main_do_event(close);
  gdk_event_free(close);
  EXPECT_TRUE(gtk_widget_get_mapped(cover.windows()[0]));

  // One monitor unplugged: one cover.
  ASSERT_TRUE(cover.cover({two[0]}).has_value());
  EXPECT_EQ(cover.windows().size(), 1u);

  cover.clear();
  EXPECT_FALSE(cover.shown());
  EXPECT_TRUE(settle_until([] { return !keyboard_grabbed_here() && another_client_can_grab(); }))
      << "the keyboard is free once the page is back";
}

TEST_F(gtk_outage_cover_test, refuses_to_cover_nothing) {
  outage_cover cover;
  EXPECT_FALSE(cover.cover({}).has_value());
  EXPECT_FALSE(cover.shown());
}

}  // namespace
}  // namespace norvik::host
