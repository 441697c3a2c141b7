#pragma once

// Test helpers: the desktop's accessibility service on the test's own session bus. Include
// from tests only, after a `dbus_testing::PrivateSessionBus` is up.

#include <gio/gio.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarvik::platform::atspi_testing {

/// The accessibility service as a desktop runs it: the bus launcher on the session bus,
/// which starts the accessibility bus (and the registry on it when first asked). Both
/// readers and screen readers off at first; its settings stay in memory, its socket in a
/// folder of its own. It ends with the test process even when that dies.
class AccessibilityService {
 public:
  AccessibilityService() {
    gchar* folder = g_dir_make_tmp("tarvik-a11y-XXXXXX", nullptr);
    if (!folder) throw std::runtime_error("no folder for the accessibility bus");
    folder_ = folder;
    g_free(folder);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("GSETTINGS_BACKEND=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + folder_.string());
    env.push_back("GSETTINGS_BACKEND=memory");
    std::vector<gchar*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const gchar* argv[] = {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately", nullptr};
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL |
                                                G_SPAWN_STDOUT_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), envp.data(), flags, &endWithParent, nullptr, &pid_, &error)) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot start the accessibility bus launcher: " + message);
    }
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) throw std::runtime_error("no session bus");
    session_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!session_) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("no session bus: " + message);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!running()) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the accessibility bus launcher did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ~AccessibilityService() {
    if (session_) g_object_unref(session_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  AccessibilityService(const AccessibilityService&) = delete;
  AccessibilityService& operator=(const AccessibilityService&) = delete;

  /// As a screen reader starting says so (the service then turns accessibility on too).
  void setScreenReaderEnabled(bool enabled) { set("ScreenReaderEnabled", enabled); }
  /// As the desktop's accessibility setting does.
  void setAccessibilityEnabled(bool enabled) { set("IsEnabled", enabled); }

  /// The accessibility bus, as readers find it.
  std::string busAddress() {
    GVariant* reply = g_dbus_connection_call_sync(session_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  10000, nullptr, nullptr);
    if (!reply) throw std::runtime_error("the accessibility bus has no address");
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    std::string out = address;
    g_variant_unref(reply);
    return out;
  }

  /// The folder whose `XDG_RUNTIME_DIR` the service was given.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  static void endWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

  void set(const char* property, bool enabled) {
    GVariant* reply = g_dbus_connection_call_sync(
        session_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", property, g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!reply) throw std::runtime_error(std::string("cannot set ") + property);
    g_variant_unref(reply);
  }

  bool running() {
    GVariant* reply = g_dbus_connection_call_sync(session_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.a11y.Bus"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (!reply) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
  }

  std::filesystem::path folder_;
  GPid pid_ = 0;
  GDBusConnection* session_ = nullptr;
};

}  // namespace tarvik::platform::atspi_testing
