#include "host/shell/window_ops_gtk.h"

#include <gdk/gdkx.h>

namespace norvik::host {
namespace {

status not_realized() { return fail("The main window has no native window yet."); }

void flush() { gdk_display_flush(gdk_display_get_default()); }

// A window manager that does not know the full-screen state (or no window manager at all) gets the
// monitor's whole area by geometry instead.
bool wm_supports(GdkWindow* window, const char* hint) {
  GdkScreen* screen = gdk_window_get_screen(window);
  return GDK_IS_X11_SCREEN(screen) && gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint));
}

}  // namespace

gtk_window_ops::gtk_window_ops(GtkWindow* window, GtkWidget* content, int width, int height,
                               platform::monitor_list* monitors)
    : window_(window), content_(content), width_(width), height_(height), monitors_(monitors) {}

gtk_window_ops::~gtk_window_ops() { clear_covers(); }

GdkWindow* gtk_window_ops::gdk_window() const { return gtk_widget_get_window(GTK_WIDGET(window_)); }

GdkMonitor* gtk_window_ops::monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* window = gdk_window();
  GdkMonitor* found = window != nullptr ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  return found != nullptr ? found : gdk_display_get_primary_monitor(display);
}

status gtk_window_ops::show() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_widget_show(GTK_WIDGET(window_));
    flush();
  }
  return {};
}

status gtk_window_ops::focus() {
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  if (!gtk_widget_get_visible(GTK_WIDGET(window_)) || iconified_ || gtk_window_is_active(window_)) return {};
  // A real server timestamp: window managers refuse activation requests stamped "now" (0).
  const guint32 stamp = GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, stamp);
  flush();
  return {};
}

status gtk_window_ops::set_always_on_top(bool on) {
  if (above_ == on) return {};
  gtk_window_set_keep_above(window_, on);
  above_ = on;
  flush();
  return {};
}

status gtk_window_ops::set_skip_taskbar(bool skip) {
  gtk_window_set_skip_taskbar_hint(window_, skip);
  gtk_window_set_skip_pager_hint(window_, skip);
  flush();
  return {};
}

status gtk_window_ops::apply_functions() {
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  int functions = GDK_FUNC_MOVE;
  if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
  if (maximizable_) functions |= GDK_FUNC_MAXIMIZE;
  if (closable_) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(functions));
  gtk_window_set_deletable(window_, closable_);
  flush();
  return {};
}

status gtk_window_ops::set_minimizable(bool on) {
  if (minimizable_ == on) return {};
  minimizable_ = on;
  return apply_functions();
}

status gtk_window_ops::set_maximizable(bool on) {
  if (maximizable_ == on) return {};
  maximizable_ = on;
  return apply_functions();
}

status gtk_window_ops::set_closable(bool on) {
  if (closable_ == on) return {};
  closable_ = on;
  return apply_functions();
}

result<GdkRectangle> gtk_window_ops::monitor_area() const {
  GdkMonitor* mon = monitor();
  if (mon == nullptr) return fail("The main window is on no monitor.");
  GdkRectangle area;
  gdk_monitor_get_geometry(mon, &area);
  return area;
}

status gtk_window_ops::recover_fullscreen() {
  // No trust in the remembered state: the window may have been minimised, moved or resized since, or
  // the monitors changed. Anything but a window that still covers its monitor is asked again.
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  auto monitor_rect = monitor_area();
  if (!monitor_rect) return fail(monitor_rect.error());
  GdkRectangle area = *monitor_rect;
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  const bool wm_fullscreen = (gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  const bool by_wm = wm_supports(window, "_NET_WM_STATE_FULLSCREEN");
  if (!iconified_ && gdk_window_is_viewable(window) && (by_wm ? wm_fullscreen : gdk_rectangle_equal(&frame, &area)))
    return {};
  if (iconified_) gtk_window_deiconify(window_);
  if (by_wm) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_move(window_, area.x, area.y);
    gtk_window_resize(window_, area.width, area.height);
  }
  flush();
  return {};
}

result<std::vector<platform::screen_rect>> gtk_window_ops::heads() const {
  if (monitors_ != nullptr) return monitors_->monitors();
  std::vector<platform::screen_rect> out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
  }
  return out;
}

void gtk_window_ops::clear_covers() {
  for (GtkWidget* cover : covers_) gtk_widget_destroy(cover);
  covers_.clear();
}

status gtk_window_ops::set_other_monitors_covered(bool on) {
  if (!on) {
    clear_covers();
    flush();
    return {};
  }
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  auto all = heads();
  if (!all) return fail(all.error());
  // The head under the window's centre is the one it covers itself (the window manager may not have
  // applied full screen yet, so the frame's size says nothing).
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  const int cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
  platform::screen_rect own{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
  for (const auto& head : *all) {
    if (cx >= head.left && cx < head.right && cy >= head.top && cy < head.bottom) {
      own = head;
      break;
    }
  }
  const auto areas = platform::areas_to_cover(*all, own);
  while (covers_.size() > areas.size()) {
    gtk_widget_destroy(covers_.back());
    covers_.pop_back();
  }
  static const GdkRGBA background{17.0 / 255, 24.0 / 255, 39.0 / 255, 1.0};  // the lock screen's
  while (covers_.size() < areas.size()) {
    // Override-redirect: no window manager moves, minimises or closes it, and it takes no focus.
    GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_title(GTK_WINDOW(cover), "Norvik");
    gtk_widget_override_background_color(cover, GTK_STATE_FLAG_NORMAL, &background);
    gtk_window_set_keep_above(GTK_WINDOW(cover), TRUE);
    covers_.push_back(cover);
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    GtkWindow* cover = GTK_WINDOW(covers_[i]);
    gtk_window_move(cover, areas[i].left, areas[i].top);
    gtk_window_resize(cover, areas[i].width(), areas[i].height());
    gtk_widget_show(covers_[i]);
    if (GdkWindow* w = gtk_widget_get_window(covers_[i]); w != nullptr) {
      gdk_window_move_resize(w, areas[i].left, areas[i].top, areas[i].width(), areas[i].height());
      gdk_window_raise(w);
    }
  }
  flush();
  return {};
}

status gtk_window_ops::set_fullscreen(bool on) {
  if (on && fullscreen_) return recover_fullscreen();
  if (fullscreen_ == on) return {};
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  auto monitor_rect = monitor_area();
  if (!monitor_rect) return fail(monitor_rect.error());
  GdkRectangle area = *monitor_rect;
  const bool by_wm = wm_supports(window, "_NET_WM_STATE_FULLSCREEN");
  if (on) {
    // A maximised window is first given back its fixed size, which it then has again when unlocked.
    if (maximized_) gtk_window_unmaximize(window_);
    gtk_window_get_position(window_, &saved_.x, &saved_.y);
    // A fixed-size window cannot be made to cover the monitor; lock mode lifts that for its duration.
    gtk_window_set_resizable(window_, TRUE);
    hold_size(false);
    if (by_wm) {
      // The window manager fills the head the window is on. Naming a monitor would go through GDK's
      // list, which can show several heads side by side (Xinerama) as one monitor: the window would
      // jump to the first head and leave its own uncovered.
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_move(window_, area.x, area.y);
      gtk_window_resize(window_, area.width, area.height);
    }
  } else {
    fullscreen_ = false;
    if (by_wm && wm_fullscreen_) {
      // The window manager puts back its own saved geometry once it has left full screen; the fixed
      // size is settled after that (note_state), not before, where the restore would override it.
      back_to_saved_place_ = true;
      gtk_window_unfullscreen(window_);
    } else {
      if (by_wm) gtk_window_unfullscreen(window_);
      settle_fixed_size();
      gtk_window_move(window_, saved_.x, saved_.y);
    }
  }
  fullscreen_ = on;
  flush();
  return {};
}

void gtk_window_ops::settle_fixed_size() {
  if (fullscreen_ || maximized_ || wm_fullscreen_) return;
  // Fixed by size limits rather than by GTK's "not resizable", which pins the window to its content's
  // natural size: after the web view has filled the screen (and after a new web process while locked)
  // that is the full-screen size.
  hold_size(true);
  gtk_window_resize(window_, width_, height_);
  if (back_to_saved_place_) gtk_window_move(window_, saved_.x, saved_.y);
  back_to_saved_place_ = false;
  flush();
}

void gtk_window_ops::hold_size(bool fixed) {
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width_;
  hints.min_height = hints.max_height = height_;
  const auto mask = fixed ? static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE) : GDK_HINT_MIN_SIZE;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, mask);
  // GTK passes new hints on at its next layout; the window manager may act before that.
  if (GdkWindow* window = gdk_window(); window != nullptr) gdk_window_set_geometry_hints(window, &hints, mask);
}

status gtk_window_ops::set_position(int x, int y) {
  gtk_window_move(window_, x, y);
  flush();
  return {};
}

status gtk_window_ops::set_size(int width, int height) {
  if (width <= 0 || height <= 0) return fail("Window size must be positive.");
  width_ = width;
  height_ = height;
  gtk_widget_set_size_request(content_, width, height);
  gtk_window_resize(window_, width, height);
  flush();
  return {};
}

status gtk_window_ops::center() {
  GdkMonitor* mon = monitor();
  if (mon == nullptr) return fail("The main window is on no monitor.");
  GdkRectangle area;
  gdk_monitor_get_workarea(mon, &area);
  // The size last asked for: the window manager may not have applied a resize yet.
  int width = width_, height = height_;
  if (fullscreen_) gtk_window_get_size(window_, &width, &height);
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  flush();
  return {};
}

status gtk_window_ops::unminimize() {
  if (!iconified_) return {};
  gtk_window_deiconify(window_);
  flush();
  return {};
}

status gtk_window_ops::toggle_maximized() {
  if (maximized_) {
    // Made fixed-size again once the window manager has restored it (note_state): a window made fixed
    // while still maximised would keep the maximised size.
    gtk_window_unmaximize(window_);
  } else {
    // Window managers do not maximise a fixed-size window; its size limits are lifted while maximised.
    gtk_window_set_resizable(window_, TRUE);
    hold_size(false);
    gtk_window_maximize(window_);
  }
  flush();
  return {};
}

status gtk_window_ops::start_dragging() {
  GdkWindow* window = gdk_window();
  if (window == nullptr) return not_realized();
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return fail("No pointer device to drag the window with.");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const guint32 stamp = GDK_IS_X11_WINDOW(window) ? gdk_x11_get_server_time(window) : GDK_CURRENT_TIME;
  gtk_window_begin_move_drag(window_, 1, x, y, stamp);
  flush();
  return {};
}

}  // namespace norvik::host
