// The logind watch over a private peer-to-peer bus: the test plays logind and sends its signals.
#include "host/shell/session_watch_linux.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <thread>
#include <vector>

namespace norvik::host {
namespace {

constexpr const char* session = "/org/freedesktop/login1/session/_32";

GDBusConnection* connection_on(int fd, bool server, const gchar* guid) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(fd, &error);
  if (socket == nullptr) return nullptr;
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  g_object_unref(socket);
  GDBusConnection* bus = g_dbus_connection_new_sync(
      G_IO_STREAM(stream), server ? guid : nullptr,
      server ? G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER : G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
      nullptr, &error);
  g_object_unref(stream);
  g_clear_error(&error);
  return bus;
}

class logind_stand_in : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    gchar* guid = g_dbus_generate_guid();
    std::thread server([&] { logind_ = connection_on(fds[0], true, guid); });
    client_ = connection_on(fds[1], false, nullptr);
    server.join();
    g_free(guid);
    ASSERT_NE(logind_, nullptr);
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    if (client_ != nullptr) g_object_unref(client_);
    if (logind_ != nullptr) g_object_unref(logind_);
  }

  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
    ASSERT_TRUE(g_dbus_connection_emit_signal(logind_, nullptr, path, interface, signal, parameters, nullptr));
    g_dbus_connection_flush_sync(logind_, nullptr, nullptr);
  }

  // Runs the main loop until `count` changes arrived or two seconds passed.
  void wait_for(const std::vector<session_change>& seen, std::size_t count) {
    const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (seen.size() < count && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  }

  GDBusConnection* logind_ = nullptr;
  GDBusConnection* client_ = nullptr;
};

TEST_F(logind_stand_in, each_signal_becomes_its_session_change) {
  std::vector<session_change> seen;
  session_watch watch(client_, session, [&](session_change c) { seen.push_back(c); });
  ASSERT_EQ(watch.session_path(), session);

  GVariantBuilder inactive;
  g_variant_builder_init(&inactive, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&inactive, "{sv}", "Active", g_variant_new_boolean(FALSE));
  GVariantBuilder active;
  g_variant_builder_init(&active, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&active, "{sv}", "Active", g_variant_new_boolean(TRUE));
  GVariantBuilder other;
  g_variant_builder_init(&other, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&other, "{sv}", "IdleHint", g_variant_new_boolean(TRUE));

  emit(session, "org.freedesktop.login1.Session", "Lock", nullptr);
  emit(session, "org.freedesktop.login1.Session", "Unlock", nullptr);
  emit(session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &inactive, nullptr));
  emit(session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &other, nullptr));
  emit(session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &active, nullptr));
  // Another session's lock is not ours.
  emit("/org/freedesktop/login1/session/_33", "org.freedesktop.login1.Session", "Lock", nullptr);
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", TRUE));
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", FALSE));
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", g_variant_new("(b)", FALSE));
  emit("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown", g_variant_new("(b)", TRUE));

  const std::vector<session_change> expected = {
      session_change::locked,  session_change::unlocked, session_change::disconnected,   session_change::connected,
      session_change::suspend, session_change::resume,   session_change::ending_shutdown};
  wait_for(seen, expected.size());
  // A little longer, so that a change that should not come would be seen.
  const gint64 settle = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(seen, expected);
}

TEST(session_watch, without_a_bus_it_does_nothing) {
  std::vector<session_change> seen;
  session_watch watch(nullptr, "", [&](session_change c) { seen.push_back(c); });
  EXPECT_TRUE(watch.session_path().empty());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace norvik::host
