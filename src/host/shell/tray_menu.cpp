#include "host/shell/tray_menu.h"

#include "host/core/window_ops.h"

namespace norvik::host {

std::vector<tray_item> tray_menu_items() {
  return {
      {"show", "상태창 열기"},
      {"sync", "동기화"},
      {"quit", "종료"},
  };
}

void handle_tray_menu(shell_app& app, std::string_view id) {
  if (id != "show" && id != "sync" && id != "quit") return;
  lock::window_ops* main = app.window("main");
  if (main == nullptr) return;
  // Every result is ignored: the remaining requests are still issued.
  if (id == "sync") {
    (void)app.emit("request-sync");
    return;
  }
  // A window the page's minimise button put away comes back too: "show" that left it minimised would
  // do nothing, and the exit dialog would open out of sight.
  (void)main->show();
  (void)main->unminimize();
  (void)main->focus();
  if (id == "quit") (void)app.emit("request-exit-auth");
}

}  // namespace norvik::host
