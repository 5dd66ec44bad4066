// How long the lock takes to cover every monitor on X11: from set_system_lock_mode(true) until the
// main window covers its monitor and the blocking window over a second (fake) head is viewable,
// against a plain move of the same window seen back from the server in the same run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "host/shell/window_ops_gtk.h"
#include "lock/lock_flag.h"
#include "lock/system_lock_mode.h"
#include "platform/fake_monitors.h"

namespace {

using namespace norvik;

void settle(const std::function<bool()>& done) {
  for (int i = 0; i < 100'000 && !done(); ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    if (!done()) g_usleep(200);
  }
}

struct bench_window {
  GtkWindow* window = nullptr;
  platform::fake_monitors monitors;
  std::unique_ptr<host::gtk_window_ops> ops;

  bool make() {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* content = gtk_drawing_area_new();
    gtk_widget_set_size_request(content, 520, 720);
    gtk_container_add(GTK_CONTAINER(window), content);
    ops = std::make_unique<host::gtk_window_ops>(window, content, 520, 720, &monitors);
    gtk_widget_show_all(GTK_WIDGET(window));
    settle([this] { return gdk_window_is_viewable(gdk()); });
    GdkRectangle area = monitor();
    monitors.layout = {{area.x, area.y, area.x + area.width, area.y + area.height},
                       {area.x + area.width, area.y, area.x + area.width + 1024, area.y + 768}};
    return true;
  }
  ~bench_window() {
    lock::exchange_lock_flag(false);
    ops.reset();
    if (window != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
  }
  GdkWindow* gdk() const { return gtk_widget_get_window(GTK_WIDGET(window)); }
  GdkRectangle monitor() const {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk()), &area);
    return area;
  }
  GdkRectangle frame() const {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk(), &r);
    return r;
  }
  bool every_monitor_covered() const {
    GdkRectangle area = monitor(), now = frame();
    if (!gdk_rectangle_equal(&area, &now) || ops->covers().size() != 1) return false;
    GdkWindow* cover = gtk_widget_get_window(ops->covers().front());
    return cover != nullptr && gdk_window_is_viewable(cover);
  }
};

void lock_until_every_monitor_covered(benchmark::State& state) {
  bench_window w;
  if (!w.make()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    (void)lock::set_system_lock_mode(*w.ops, true);
    settle([&w] { return w.every_monitor_covered(); });
    state.PauseTiming();
    (void)lock::set_system_lock_mode(*w.ops, false);
    settle([&w] { return !w.every_monitor_covered() && w.ops->covers().empty(); });
    state.ResumeTiming();
  }
}
BENCHMARK(lock_until_every_monitor_covered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The baseline: one move of the same window, until the server reports it.
void window_move_round_trip(benchmark::State& state) {
  bench_window w;
  if (!w.make()) {
    state.SkipWithError("no display");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    const int x = 10 + (++step % 2) * 20;
    gtk_window_move(w.window, x, 10);
    settle([&w, x] { return w.frame().x == x; });
  }
}
BENCHMARK(window_move_round_trip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
