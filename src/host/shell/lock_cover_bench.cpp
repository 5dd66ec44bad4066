// How long the lock takes to cover every monitor on X11: from set_system_lock_mode(true) until the
// main window covers its monitor and the blocking window over the second head is viewable, against a
// plain move of the same window seen back from the server, measured in the same run ("x_move" is the
// ratio). The heads are the display's own when it has two (scripts/with-two-heads), else the test
// display's one monitor and a fake second head beside it.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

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
  platform::fake_monitors fake;
  platform::monitor_list* monitors = &fake;
  std::vector<platform::screen_rect> heads;
  std::unique_ptr<host::gtk_window_ops> ops;

  bool make() {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* content = gtk_drawing_area_new();
    gtk_widget_set_size_request(content, 520, 720);
    gtk_container_add(GTK_CONTAINER(window), content);
    if (auto real = platform::real_monitors().monitors(); real && real->size() >= 2) {
      monitors = &platform::real_monitors();
      heads = *real;
    }
    ops = std::make_unique<host::gtk_window_ops>(window, content, 520, 720, monitors);
    gtk_widget_show_all(GTK_WIDGET(window));
    settle([this] { return gdk_window_is_viewable(gdk()); });
    if (heads.empty()) {
      GdkRectangle area = monitor();
      fake.layout = {{area.x, area.y, area.x + area.width, area.y + area.height},
                     {area.x + area.width, area.y, area.x + area.width + 1024, area.y + 768}};
      heads = fake.layout;
    }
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
  void settle_frame_x(int x) {
    settle([this, x] { return frame().x == x; });
  }
  GdkRectangle frame() const {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk(), &r);
    return r;
  }
  bool every_monitor_covered() const {
    const GdkRectangle now = frame();
    const platform::screen_rect own{now.x, now.y, now.x + now.width, now.y + now.height};
    if (std::find(heads.begin(), heads.end(), own) == heads.end() || ops->covers().size() != heads.size() - 1)
      return false;
    GdkWindow* cover = gtk_widget_get_window(ops->covers().front());
    return cover != nullptr && gdk_window_is_viewable(cover);
  }
};

using steady = std::chrono::steady_clock;

// One move of the window until the server reports it: the baseline.
double move_round_trip_ms(bench_window& w, int step) {
  const int x = 10 + (step % 2) * 20;
  const auto start = steady::now();
  gtk_window_move(w.window, x, 10);
  w.settle_frame_x(x);
  return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration: lock until every monitor is covered (timed), unlock until nothing is covered, and
// one baseline move (both untimed by the benchmark, the move timed by hand).
void lock_until_every_monitor_covered(benchmark::State& state) {
  bench_window w;
  if (!w.make()) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<double> locks, moves;
  int step = 0;
  for (auto _ : state) {
    const auto start = steady::now();
    (void)lock::set_system_lock_mode(*w.ops, true);
    settle([&w] { return w.every_monitor_covered(); });
    locks.push_back(std::chrono::duration<double, std::milli>(steady::now() - start).count());
    state.PauseTiming();
    (void)lock::set_system_lock_mode(*w.ops, false);
    settle([&w] { return !w.every_monitor_covered() && w.ops->covers().empty(); });
    moves.push_back(move_round_trip_ms(w, ++step));
    state.ResumeTiming();
  }
  const double lock_ms = median(locks), move_ms = median(moves);
  state.counters["heads"] = static_cast<double>(w.heads.size());
  state.counters["lock_median_ms"] = lock_ms;
  state.counters["move_median_ms"] = move_ms;
  state.counters["x_move"] = move_ms > 0 ? lock_ms / move_ms : 0;
}
BENCHMARK(lock_until_every_monitor_covered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
