#include "host/shell/session_watch_linux.h"

#include <unistd.h>

#include <cstring>
#include <utility>

namespace norvik::host {
namespace {

constexpr const char* logind = "org.freedesktop.login1";
constexpr const char* manager_path = "/org/freedesktop/login1";
constexpr const char* manager_interface = "org.freedesktop.login1.Manager";
constexpr const char* session_interface = "org.freedesktop.login1.Session";

std::string own_session(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, logind, manager_path, manager_interface, "GetSessionByPID",
                                                g_variant_new("(u)", static_cast<guint32>(::getpid())),
                                                G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return {};
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string out = path != nullptr ? path : "";
  g_variant_unref(reply);
  return out;
}

}  // namespace

GDBusConnection* system_bus_or_null() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  g_clear_error(&error);
  return bus;
}

session_watch::session_watch(GDBusConnection* bus, std::string session_path,
                             std::function<void(session_change)> on_change)
    : bus_(bus), session_path_(std::move(session_path)), on_change_(std::move(on_change)) {
  if (bus_ == nullptr) return;
  g_object_ref(bus_);
  if (session_path_.empty()) session_path_ = own_session(bus_);
  subscribe(manager_interface, "PrepareForSleep", manager_path);
  subscribe(manager_interface, "PrepareForShutdown", manager_path);
  if (session_path_.empty()) return;
  subscribe(session_interface, "Lock", session_path_.c_str());
  subscribe(session_interface, "Unlock", session_path_.c_str());
  subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", session_path_.c_str());
}

session_watch::~session_watch() {
  if (bus_ == nullptr) return;
  for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
  g_object_unref(bus_);
}

void session_watch::subscribe(const char* interface, const char* member, const char* path) {
  // No sender filter: on a test's private bus the signals come from a stand-in without logind's name.
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, nullptr, interface, member, path, nullptr,
                                                              G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr));
}

void session_watch::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                              GVariant* parameters, gpointer self) {
  auto* watch = static_cast<session_watch*>(self);
  auto tell = [watch](session_change change) {
    if (watch->on_change_) watch->on_change_(change);
  };
  if (std::strcmp(signal, "Lock") == 0) return tell(session_change::locked);
  if (std::strcmp(signal, "Unlock") == 0) return tell(session_change::unlocked);
  if (std::strcmp(signal, "PrepareForSleep") == 0 || std::strcmp(signal, "PrepareForShutdown") == 0) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    if (std::strcmp(signal, "PrepareForShutdown") == 0) {
      if (starting) tell(session_change::ending_shutdown);
      return;
    }
    return tell(starting ? session_change::suspend : session_change::resume);
  }
  if (std::strcmp(signal, "PropertiesChanged") == 0) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    gboolean active = FALSE;
    const bool has_active =
        std::strcmp(interface, session_interface) == 0 && g_variant_lookup(changed, "Active", "b", &active);
    g_variant_unref(changed);
    if (has_active) tell(active ? session_change::connected : session_change::disconnected);
  }
}

}  // namespace norvik::host
