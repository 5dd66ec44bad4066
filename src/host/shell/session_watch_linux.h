#pragma once
// The session and power changes from logind over the system bus: the session's Lock and Unlock
// signals and its "Active" property (switched to another seat session or back), the manager's
// PrepareForSleep (suspend, resume) and PrepareForShutdown. Where there is no system bus or no logind
// the watch does nothing. Callbacks come on the GLib main loop.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "host/shell/session_events.h"

namespace norvik::host {

class session_watch {
 public:
  // `bus`: the connection to watch on (the system bus in the client; a private bus in tests), or
  // nullptr for none. `session_path`: the logind object of the client's session; empty: found
  // through GetSessionByPID, and without one only the manager's signals are watched.
  session_watch(GDBusConnection* bus, std::string session_path, std::function<void(session_change)> on_change);
  ~session_watch();
  session_watch(const session_watch&) = delete;
  session_watch& operator=(const session_watch&) = delete;

  // The session object watched; empty when none.
  const std::string& session_path() const { return session_path_; }

 private:
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer self);
  void subscribe(const char* interface, const char* member, const char* path);

  GDBusConnection* bus_ = nullptr;
  std::string session_path_;
  std::function<void(session_change)> on_change_;
  std::vector<guint> subscriptions_;
};

// The system bus, or nullptr where there is none (a container, a test machine).
GDBusConnection* system_bus_or_null();

}  // namespace norvik::host
