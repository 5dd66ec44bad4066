/*
 * Keeps a list of GTK windows matched one to one to the monitors it is given, and holds the
 * keyboard through the first of them. cover() can be called repeatedly: it adjusts the number of
 * windows, places and raises each, then lets grab() take or retake the keyboard. clear(), which
 * the destructor also calls, releases the grab first and then destroys the windows.
 */
#include "host/shell/outage_cover_gtk.h"

#include <gdk/gdkx.h>

namespace norvik::host {
namespace {

// The lock screen's colours.
constexpr GdkRGBA background{17.0 / 255, 24.0 / 255, 39.0 / 255, 1.0};
constexpr GdkRGBA foreground{241.0 / 255, 245.0 / 255, 249.0 / 255, 1.0};

// TRUE stops GTK's default handling, which would destroy the window and leave a dangling pointer
// in windows_.
gboolean refuse_close(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }  // only the host removes it

// Whether the window manager advertises full screen; false without one, or on a display that is
// not X11, and cover() then sets the geometry itself.
bool wm_fullscreen(GdkWindow* window) {
  GdkScreen* screen = gdk_window_get_screen(window);
  return GDK_IS_X11_SCREEN(screen) &&
         gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

}  // namespace

outage_cover::~outage_cover() { clear(); }

GtkWidget* outage_cover::make_window() {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, "Norvik");
  gtk_window_set_role(window, outage_cover_role);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_deletable(window, FALSE);
  gtk_widget_override_background_color(widget, GTK_STATE_FLAG_NORMAL, &background);
  GtkWidget* label = gtk_label_new(outage_cover_text);
  gtk_widget_override_color(label, GTK_STATE_FLAG_NORMAL, &foreground);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_scale_new(1.6));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  // The label keeps its own reference to the list.
  pango_attr_list_unref(attributes);
  gtk_container_add(GTK_CONTAINER(widget), label);
  g_signal_connect(widget, "delete-event", G_CALLBACK(refuse_close), nullptr);
  return widget;
}

status outage_cover::cover(const std::vector<platform::screen_rect>& monitors) {
  // Checked before anything changes, so existing covers stay as they are; grab() also relies on
  // windows_ not being empty.
  if (monitors.empty()) return fail("There is no monitor to cover.");
  // Surplus windows go from the back, so the first one, which the keyboard grab is on, survives.
  while (windows_.size() > monitors.size()) {
    gtk_widget_destroy(windows_.back());
    windows_.pop_back();
  }
  while (windows_.size() < monitors.size()) windows_.push_back(make_window());
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    GtkWindow* window = GTK_WINDOW(windows_[i]);
    // On its own head first: the window manager makes a window full screen on the head it is on.
    gtk_window_move(window, m.left, m.top);
    gtk_window_resize(window, m.width(), m.height());
    // Showing also realizes the window, which gives it the GdkWindow used below.
    gtk_widget_show_all(windows_[i]);
    GdkWindow* native = gtk_widget_get_window(windows_[i]);
    if (native == nullptr) continue;
    if ((gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0) gtk_window_deiconify(window);
    gtk_window_set_keep_above(window, TRUE);
    if (wm_fullscreen(native)) {
      gtk_window_fullscreen(window);
    } else {
      gdk_window_move_resize(native, m.left, m.top, m.width(), m.height());
    }
    gdk_window_raise(native);
  }
  grab();
  // Sends the queued requests now rather than when the event loop next runs.
  gdk_display_flush(gdk_display_get_default());
  return {};
}

// The keyboard goes to the first cover alone: no shortcut reaches the desktop or another program.
// A grab something broke (another program's, the window unmapped) is taken again at the next call.
void outage_cover::grab() {
  GdkWindow* native = gtk_widget_get_window(windows_.front());
  // X refuses a grab on a window that is not viewable, so one only just shown may have to wait for
  // the next cover().
  if (native == nullptr || !gdk_window_is_viewable(native)) {
    grabbed_ = false;
    return;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(native));
  GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
  if (seat == nullptr) return;
  // The flag alone is not enough: the display is asked too, as a grab can end without this class
  // hearing of it.
  if (grabbed_ && keyboard != nullptr && gdk_display_device_is_grabbed(gdk_window_get_display(native), keyboard)) {
    return;
  }
  grabbed_ = gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) ==
             GDK_GRAB_SUCCESS;
}

void outage_cover::clear() {
  // The grab is released while its window still exists.
  if (grabbed_ && !windows_.empty()) {
    if (GdkWindow* native = gtk_widget_get_window(windows_.front()); native != nullptr) {
      gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(native)));
    }
  }
  grabbed_ = false;
  for (GtkWidget* window : windows_) gtk_widget_destroy(window);
  windows_.clear();
  if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) gdk_display_flush(display);
}

}  // namespace norvik::host
