#pragma once
// The window shell: one frameless main window with a web view, the script bridge to it, a tray menu
// and the event loop. Platform-free interface shared by every shell (GTK/WebKit on Linux, WebView2 on
// Windows); the handlers behind it (tray menu, run events, setup step) are written against it only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/app_handle.h"
#include "platform/monitors.h"
#include "platform/result.h"
#include "platform/system.h"

namespace norvik::lock {
class window_ops;
}

namespace norvik::host {

class command_table;
class host_incidents;

// The main window as the shell creates it when its event loop starts.
struct window_config {
  std::string label;
  std::string title;
  std::string start_page;  // path inside the interface files
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool decorations = true;
  bool transparent = false;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool developer_tools = false;
  // 16x16 RGBA, row-major, 4 bytes per pixel.
  std::vector<std::uint8_t> icon_rgba;
  // 0xRRGGBB painted behind the page where it is transparent and the window cannot be (Win32): the
  // page's own surface colour, so its rounded corners blend in.
  std::uint32_t background_rgb = 0xFFFFFF;
  // The backend service's origin ("https://host[:port]"), the one place besides its own that the page
  // may connect to; empty: nowhere else.
  std::string service_origin;
};

// Label "main", 520x720 (also the minimum), frameless, transparent, fixed size, visible and focused.
window_config main_window_config();

// The application icon: 16x16 RGBA.
std::vector<std::uint8_t> app_icon_rgba();

struct tray_item {
  std::string id;
  std::string label;
};

// placement_changed: the window was minimised, moved or resized, or the monitors changed (added,
// removed, resolution, DPI); while locked it gets the focus guard like a loss of focus.
enum class window_event_kind { close_requested, focus_lost, placement_changed, other };

struct window_event {
  std::string label;  // the window that reports it
  window_event_kind kind = window_event_kind::other;
};

// The running application as the handlers see it.
class shell_app : public app_handle {
 public:
  // nullptr when no window has that label.
  virtual lock::window_ops* window(std::string_view label) = 0;
  // Sends the event to every listener of the page, payload null.
  virtual status emit(std::string_view event) = 0;
  // Tray icon with the application's icon and the window title as tooltip; the menu opens on any
  // click; selections go to on_select.
  virtual status create_tray(const std::vector<tray_item>& items,
                             std::function<void(shell_app&, std::string_view id)> on_select) = 0;
  // Arms the platform's keyboard guard for the life of the process (it acts only while locked).
  virtual status install_keyboard_guard() = 0;
};

using setup_step = std::function<status(shell_app&)>;
using run_event_handler = std::function<void(shell_app&, const window_event&)>;

// What the shells and their handlers need of the lock, handed in by whoever puts the client
// together, so that no shell depends on the lock's code.
struct lock_hooks {
  std::function<bool()> is_locked;
  std::function<void(lock::window_ops&)> apply_focus_guard;
  // The Windows keyboard hook; the GTK shell grabs the keyboard itself while locked.
  std::function<status()> install_keyboard_hook;
  // Puts the keyboard hook in again: the system may have dropped it while the machine slept or the
  // session was away.
  std::function<void()> reinstall_keyboard_hook;
  // Turns the lock flag on, so the keyboard guard acts: while the shell covers the screen itself
  // because there is no page to decide.
  std::function<void()> hold_lock;
};

struct shell_parts {
  window_config window;
  const command_table* commands = nullptr;
  setup_step setup;
  run_event_handler on_event;
  lock_hooks lock;
  // The system the shell reaches for its own files (web view data, the install log); outlives it.
  platform::system* sys = nullptr;
  // The monitors the lock covers besides the main window's own; outlives the shell. Without it the
  // lock covers the main window's monitor only.
  platform::monitor_list* monitors = nullptr;
  // Where the shell notes what went wrong around the page (web view outages, failed page processes)
  // for the page to take and report; outlives the shell. May be null.
  host_incidents* incidents = nullptr;
};

class window_shell {
 public:
  virtual ~window_shell() = default;
  // Runs the event loop on the calling thread: creates the main window, loads the interface, runs the
  // setup step. Returns the exit status requested through app_handle::exit; a failing setup step
  // returns its error.
  virtual result<int> run() = 0;
};

// The platform's shell. Fails when it cannot be built (no display, web view unavailable).
result<std::unique_ptr<window_shell>> build_window_shell(shell_parts parts);

}  // namespace norvik::host
