#pragma once

// Test helpers: a private message bus and services written with GDBus on it. Include from
// tests only.

#include "platform/async/awaitable.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/glib_context_pump.hpp"
#include "platform/dbus/portal_request.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik::platform::dbus_testing {

/// A message bus daemon of the test's own, named by `DBUS_SESSION_BUS_ADDRESS` while it
/// lives. It starts no services, and it ends with the test process even when that dies.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    folder_ = g_dir_make_tmp("tarvik-bus-XXXXXX", nullptr);
    if (!folder_) throw std::runtime_error("no folder for the test bus");
    const std::string config = std::string(folder_) + "/bus.conf";
    const std::string text = "<busconfig><type>session</type><listen>unix:dir=" + std::string(folder_) +
                             "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                             "<allow own=\"*\"/></policy></busconfig>";
    if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) {
      throw std::runtime_error("cannot write the test bus configuration");
    }
    const std::string configArgument = "--config-file=" + config;
    const gchar* argv[] = {"dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=1", nullptr};
    gint out = -1;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, &endWithParent, nullptr,
                                  &pid_, nullptr, &out, nullptr, &error)) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot start dbus-daemon: " + message);
    }
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address_ += c;
    close(out);
    if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) previous_ = previous;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (previous_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
    GDir* dir = g_dir_open(folder_, 0, nullptr);
    while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr) {
      gchar* path = g_build_filename(folder_, name, nullptr);
      g_unlink(path);
      g_free(path);
    }
    if (dir) g_dir_close(dir);
    g_rmdir(folder_);
    g_free(folder_);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  static void endWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

  gchar* folder_ = nullptr;
  GPid pid_ = 0;
  std::string address_;
  std::optional<std::string> previous_;
};

/// Connects to the test's bus; throws when that fails.
inline awaitable<std::shared_ptr<DbusConnection>> connectForTest(boost::asio::any_io_executor executor) {
  auto connected = co_await DbusConnection::connectSession(std::move(executor));
  if (auto* error = std::get_if<DbusError>(&connected)) throw std::runtime_error("no test bus: " + error->message);
  co_return std::get<std::shared_ptr<DbusConnection>>(std::move(connected));
}

/// Objects of a fake service: every interface of `introspection` at `objectPath`, each
/// call handed to `onCall` on the loop, which answers through the invocation.
class FakeDbusService {
 public:
  using CallHandler = std::function<void(const std::string& method, GVariant* parameters,
                                         GDBusMethodInvocation* invocation)>;

  FakeDbusService(std::shared_ptr<DbusConnection> connection, const char* introspection, std::string objectPath,
                  CallHandler onCall)
      : connection_(std::move(connection)), objectPath_(std::move(objectPath)), onCall_(std::move(onCall)) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (!node) throw std::runtime_error(error->message);
    static const GDBusInterfaceVTable vtable{&FakeDbusService::dispatch, nullptr, nullptr, {}};
    GlibContextPump::Scope scope(connection_->pump());
    for (GDBusInterfaceInfo** info = node->interfaces; info && *info; ++info) {
      guint id = g_dbus_connection_register_object(connection_->raw(), objectPath_.c_str(), *info, &vtable, this,
                                                   nullptr, &error);
      if (id == 0) throw std::runtime_error(error->message);
      registrations_.push_back(id);
    }
    g_dbus_node_info_unref(node);
  }
  ~FakeDbusService() {
    for (guint id : registrations_) g_dbus_connection_unregister_object(connection_->raw(), id);
  }
  FakeDbusService(const FakeDbusService&) = delete;
  FakeDbusService& operator=(const FakeDbusService&) = delete;

  /// Takes `name` on the bus.
  awaitable<void> own(std::string name) {
    DbusMethodCall request{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                           DbusVariant::adopt(g_variant_new("(su)", name.c_str(), 4u)), "(u)"};
    DbusCallResult reply = co_await connection_->call(std::move(request));
    if (std::holds_alternative<DbusError>(reply)) throw std::runtime_error("cannot own " + name);
  }

  /// Emits a signal from this service's connection (to everyone, or to `destination`).
  void emit(const std::string& path, const std::string& interface, const std::string& member, GVariant* parameters,
            const std::string& destination = "") {
    g_dbus_connection_emit_signal(connection_->raw(), destination.empty() ? nullptr : destination.c_str(),
                                  path.c_str(), interface.c_str(), member.c_str(), parameters, nullptr);
  }

  DbusConnection& connection() const { return *connection_; }

 private:
  static void dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakeDbusService*>(self)->onCall_(method, parameters, invocation);
  }

  std::shared_ptr<DbusConnection> connection_;
  std::string objectPath_;
  CallHandler onCall_;
  std::vector<guint> registrations_;
};

/// The request path a portal gives a call from `sender` whose options (a{sv}) carry a
/// handle token.
inline std::string portalRequestPath(const std::string& sender, GVariant* options) {
  const gchar* token = "none";
  g_variant_lookup(options, "handle_token", "&s", &token);
  std::string name = sender.substr(1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalObjectPath) + "/request/" + name + "/" + token;
}

/// The desktop portal's settings as a desktop publishes them: "org.freedesktop.appearance"
/// holds `appearance` (numbers by key), beside a neighbouring namespace with a key of the
/// same name. It answers ReadAll, Read and ReadOne, and `change` sends SettingChanged.
class FakeSettingsPortal {
 public:
  static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
  static constexpr const char* kAppearance = "org.freedesktop.appearance";

  explicit FakeSettingsPortal(std::shared_ptr<DbusConnection> connection)
      : service(std::move(connection), kIntrospection, kPortalObjectPath,
                [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                  ++reads;
                  if (method == "ReadAll") return readAll(invocation);
                  const gchar* nameSpace = nullptr;
                  const gchar* key = nullptr;
                  g_variant_get(parameters, "(&s&s)", &nameSpace, &key);
                  const auto found = appearance.find(key);
                  if (std::string(nameSpace) != kAppearance || found == appearance.end()) {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                               "Requested setting not found");
                    return;
                  }
                  GVariant* value = g_variant_new_uint32(found->second);
                  // The older Read wraps the value in one more variant.
                  if (method == "Read") value = g_variant_new_variant(value);
                  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
                }) {}

  /// Sets `key` of `nameSpace` and tells the bus; numbers of the appearance namespace are
  /// also what later reads answer.
  void change(const char* nameSpace, const char* key, GVariant* value) {
    g_variant_ref_sink(value);
    if (std::string(nameSpace) == kAppearance && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      appearance[key] = g_variant_get_uint32(value);
    }
    service.emit(kPortalObjectPath, kInterface, "SettingChanged", g_variant_new("(ssv)", nameSpace, key, value));
    g_variant_unref(value);
  }

  std::map<std::string, std::uint32_t> appearance;
  /// Calls answered so far.
  int reads = 0;
  FakeDbusService service;

 private:
  static constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

  void readAll(GDBusMethodInvocation* invocation) {
    GVariantBuilder groups;
    g_variant_builder_init(&groups, G_VARIANT_TYPE("a{sa{sv}}"));
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE_VARDICT);
    for (const auto& [key, value] : appearance) {
      g_variant_builder_add(&values, "{sv}", key.c_str(), g_variant_new_uint32(value));
    }
    g_variant_builder_add(&groups, "{sa{sv}}", kAppearance, &values);
    g_variant_builder_add_parsed(&groups, "{'org.example.desktop', {'color-scheme': <uint32 1>}}");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &groups));
  }
};

}  // namespace tarvik::platform::dbus_testing
