#pragma once
// The window operations of the lock and window commands on a GTK toplevel (X11). Requests go to the
// window manager at once and the connection is flushed before returning.
#include <gtk/gtk.h>

#include <vector>

#include "host/core/window_ops.h"
#include "platform/monitors.h"

namespace norvik::host {

class gtk_window_ops final : public lock::window_ops {
 public:
  // `monitors` (may be null: then GDK's monitor list) outlives the object.
  gtk_window_ops(GtkWindow* window, GtkWidget* content, int width, int height,
                 platform::monitor_list* monitors = nullptr);
  ~gtk_window_ops() override;
  gtk_window_ops(const gtk_window_ops&) = delete;
  gtk_window_ops& operator=(const gtk_window_ops&) = delete;

  // Keeps the minimised and maximised states current; connected to the window's state events.
  void note_state(GdkWindowState state) {
    iconified_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    const bool was_enlarged = maximized_ || wm_fullscreen_;
    maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    wm_fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (was_enlarged && !maximized_ && !wm_fullscreen_) settle_fixed_size();
  }
  bool iconified() const { return iconified_; }
  const std::vector<GtkWidget*>& covers() const { return covers_; }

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
  // The page's maximise button: maximised, or back to the fixed size.
  status toggle_maximized();

 private:
  void settle_fixed_size();
  result<GdkRectangle> monitor_area() const;
  void hold_size(bool fixed);
  GdkWindow* gdk_window() const;
  status apply_functions();
  GdkMonitor* monitor() const;
  status recover_fullscreen();
  result<std::vector<platform::screen_rect>> heads() const;
  void clear_covers();

  GtkWindow* window_;
  GtkWidget* content_;
  int width_;
  int height_;
  platform::monitor_list* monitors_;
  std::vector<GtkWidget*> covers_;
  bool above_ = false;
  bool fullscreen_ = false;
  bool iconified_ = false;
  bool maximized_ = false;
  bool wm_fullscreen_ = false;
  bool back_to_saved_place_ = false;
  bool minimizable_ = true;
  bool maximizable_ = true;
  bool closable_ = true;
  struct {
    int x = 0, y = 0;
  } saved_;
};

}  // namespace norvik::host
