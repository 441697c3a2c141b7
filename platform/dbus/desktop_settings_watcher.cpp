#include "platform/dbus/desktop_settings_watcher.hpp"

#include "platform/base/log.hpp"
#include "platform/dbus/dbus_connection.hpp"
#include "platform/dbus/portal_request.hpp"

#include <gio/gio.h>

#include <cstring>
#include <utility>

namespace tarvik::platform {
namespace {

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kLogger = "tarvik.desktop_settings";

/// Reads one setting into `appearance`; other keys and values of another type change
/// nothing.
void read(DesktopAppearance& appearance, const char* key, GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* unwrapped = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = unwrapped;
  }
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    const guint32 number = g_variant_get_uint32(inner);
    // color-scheme: 0 no preference, 1 dark, 2 light; contrast: 0 normal, 1 higher.
    if (std::strcmp(key, "color-scheme") == 0) appearance.dark = number == 1;
    if (std::strcmp(key, "contrast") == 0) appearance.highContrast = number == 1;
  }
  g_variant_unref(inner);
}

}  // namespace

DesktopSettingsWatcher::DesktopSettingsWatcher(boost::asio::any_io_executor executor)
    : executor_(executor), tasks_(executor, kLogger) {}

DesktopSettingsWatcher::~DesktopSettingsWatcher() = default;

void DesktopSettingsWatcher::start() {
  if (std::exchange(started_, true)) return;
  tasks_.spawn(run());
}

awaitable<void> DesktopSettingsWatcher::ready() const { return ready_.get(); }

Subscription DesktopSettingsWatcher::onChanged(std::function<void(const DesktopAppearance&)> listener) {
  return changes_.listen(std::move(listener));
}

awaitable<void> DesktopSettingsWatcher::run() {
  auto weak = weak_.weak();
  DbusConnectResult connected = co_await DbusConnection::connectSession(executor_);
  if (!weak) co_return;
  if (auto* error = std::get_if<DbusError>(&connected)) {
    logInfo(kLogger, "no desktop settings (" + error->message + "): light, normal contrast");
    ready_.set();
    co_return;
  }
  auto connection = std::get<std::shared_ptr<DbusConnection>>(std::move(connected));
  connection_ = connection;

  // Listen first: a change between the read and the subscription is not lost.
  DbusSignalMatch match{kPortalBusName, kPortalObjectPath, kSettingsInterface, "SettingChanged"};
  settingChanged_ = connection->subscribe(std::move(match), bindWeak(weak, [](DesktopSettingsWatcher& self,
                                                                                const DbusSignal& signal) {
    GVariant* parameters = signal.parameters.get();
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* nameSpace = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    DesktopAppearance next = self.appearance_;
    if (std::strcmp(nameSpace, kAppearance) == 0) read(next, key, value);
    g_variant_unref(value);
    self.apply(next);
  }));

  const gchar* namespaces[] = {kAppearance, nullptr};
  DbusMethodCall readAll{kPortalBusName, kPortalObjectPath, kSettingsInterface, "ReadAll",
                         DbusVariant::adopt(g_variant_new("(^as)", namespaces)), "(a{sa{sv}})"};
  DbusCallResult reply = co_await connection->call(std::move(readAll));
  if (!weak) co_return;
  if (auto* error = std::get_if<DbusError>(&reply)) {
    logInfo(kLogger, "no desktop settings (" + error->message + "): light, normal contrast");
  } else {
    DesktopAppearance next = appearance_;
    GVariantIter* groups = nullptr;
    g_variant_get(std::get<DbusVariant>(reply).get(), "(a{sa{sv}})", &groups);
    const gchar* nameSpace = nullptr;
    GVariantIter* values = nullptr;
    while (g_variant_iter_loop(groups, "{&sa{sv}}", &nameSpace, &values)) {
      if (std::strcmp(nameSpace, kAppearance) != 0) continue;
      const gchar* key = nullptr;
      GVariant* value = nullptr;
      while (g_variant_iter_loop(values, "{&sv}", &key, &value)) read(next, key, value);
    }
    g_variant_iter_free(groups);
    apply(next);
  }
  ready_.set();
}

void DesktopSettingsWatcher::apply(DesktopAppearance next) {
  if (next == appearance_) return;
  appearance_ = next;
  changes_.emit(appearance_);
}

}  // namespace tarvik::platform
