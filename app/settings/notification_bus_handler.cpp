#include "app/settings/notification_bus_handler.hpp"

#include "platform/base/log.hpp"
#include "platform/dbus/dbus_connection.hpp"

#include <gio/gio.h>

#include <chrono>

namespace tarvik {

namespace {

constexpr const char* kNotificationsBusName = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";
constexpr const char* kDigestId = "digest";
constexpr std::size_t kShownIdsKept = 256;

const engine::EncodableValue* notificationArgument(const engine::EncodableMap& map, const char* key) {
  const auto it = map.find(engine::EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

// Built outside the coroutines: g++ 12 mishandles an aggregate temporary passed to a coroutine call
// inside a coroutine.
platform::DbusMethodCall notificationCall(const char* method, platform::DbusVariant parameters, const char* replyType) {
  return {kNotificationsBusName,
          kNotificationsPath,
          kNotificationsInterface,
          method,
          std::move(parameters),
          replyType,
          5000};
}

}  // namespace

NotificationBusHandler::NotificationBusHandler(boost::asio::any_io_executor executor, platform::Clock& clock,
                                               engine::BinaryMessenger& platformMessenger)
    : executor_(executor),
      clock_(clock),
      channel_(platformMessenger, "com.tarvik.tarvik/notifications"),
      tasks_(executor, "tarvik.notifications") {
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, engine::MethodResult result) { handle(call, std::move(result)); });
}

NotificationBusHandler::~NotificationBusHandler() { channel_.setMethodCallHandler(nullptr); }

void NotificationBusHandler::handle(const engine::MethodCall& call, engine::MethodResult result) {
  if (call.method == "permission" || call.method == "requestPermission") {
    tasks_.spawn(answerPermission(std::move(result)));
  } else if (call.method == "submit") {
    tasks_.spawn(answerSubmit(call.arguments, std::move(result)));
  } else if (call.method == "cancelDigest") {
    tasks_.spawn(answerCancelDigest(std::move(result)));
  } else {
    result.notImplemented();
  }
}

awaitable<std::shared_ptr<platform::DbusConnection>> NotificationBusHandler::bus() {
  if (connection_ && !connection_->isClosed()) co_return connection_;
  auto weak = weak_.weak();
  auto connected = co_await platform::DbusConnection::connectSession(executor_);
  if (!weak) co_return nullptr;
  auto* connection = std::get_if<std::shared_ptr<platform::DbusConnection>>(&connected);
  if (connection == nullptr) co_return nullptr;
  connection_ = std::move(*connection);
  co_return connection_;
}

awaitable<void> NotificationBusHandler::answerPermission(engine::MethodResult result) {
  auto connection = co_await bus();
  bool answers = false;
  if (connection) {
    auto request = notificationCall("GetServerInformation", {}, "(ssss)");
    auto reply = co_await connection->call(std::move(request));
    answers = std::holds_alternative<platform::DbusVariant>(reply);
  }
  result.success(answers ? "authorized" : "unsupported");
}

awaitable<void> NotificationBusHandler::answerSubmit(engine::EncodableValue arguments, engine::MethodResult result) {
  const auto* map = std::get_if<engine::EncodableMap>(&arguments);
  const auto* id = map ? notificationArgument(*map, "id") : nullptr;
  const auto* title = map ? notificationArgument(*map, "title") : nullptr;
  const auto* body = map ? notificationArgument(*map, "body") : nullptr;
  const auto* sound = map ? notificationArgument(*map, "sound") : nullptr;
  const auto* at = map ? notificationArgument(*map, "at") : nullptr;
  const bool wellFormed = id && std::holds_alternative<std::string>(*id) && title &&
                          std::holds_alternative<std::string>(*title) && body &&
                          std::holds_alternative<std::string>(*body) && sound && std::holds_alternative<bool>(*sound) &&
                          (at == nullptr || at->isNull() || std::holds_alternative<std::int32_t>(*at) ||
                           std::holds_alternative<std::int64_t>(*at));
  if (!wellFormed) {
    result.error("bad-arguments",
                 "submit needs the texts id, title and body, "
                 "the flag sound and an optional time at");
    co_return;
  }
  Pending pending{std::get<std::string>(*title), std::get<std::string>(*body), std::get<bool>(*sound), {}};
  const auto key = std::get<std::string>(*id);
  // A new submission under an id replaces the one scheduled under it.
  scheduled_.erase(key);
  if (at != nullptr && !at->isNull()) {
    const platform::WallTime when{std::chrono::milliseconds(at->longValue())};
    const auto delay = when - clock_.wallNow();
    if (delay > platform::Duration::zero()) {
      const auto deadline = clock_.now() + std::chrono::duration_cast<platform::Duration>(delay);
      pending.timer = clock_.callAt(deadline, [weak = weak_.weak(), key] {
        if (weak) weak->fire(key);
      });
      scheduled_.insert_or_assign(key, std::move(pending));
      result.success(true);
      co_return;
    }
  }
  const bool shown = co_await show(key, std::move(pending.title), std::move(pending.body), pending.sound);
  result.success(shown);
}

void NotificationBusHandler::fire(const std::string& id) {
  const auto it = scheduled_.find(id);
  if (it == scheduled_.end()) return;
  auto pending = std::move(it->second);
  scheduled_.erase(it);
  tasks_.spawn([](platform::WeakPtr<NotificationBusHandler> weak, std::string id, Pending pending) -> awaitable<void> {
    if (!weak) co_return;
    const bool shown = co_await weak->show(id, std::move(pending.title), std::move(pending.body), pending.sound);
    if (!shown) {
      platform::logWarning("tarvik.notifications", "the desktop did not take the notification " + id);
    }
  }(weak_.weak(), id, std::move(pending)));
}

awaitable<bool> NotificationBusHandler::show(std::string id, std::string title, std::string body, bool sound) {
  auto weak = weak_.weak();
  auto connection = co_await bus();
  if (!weak || !connection) co_return false;
  const auto shown = shownIds_.find(id);
  const std::uint32_t replaces = shown == shownIds_.end() ? 0 : shown->second;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  if (sound) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  const gchar* noActions[] = {nullptr};
  auto parameters = platform::DbusVariant::adopt(
      g_variant_new("(susss^asa{sv}i)", "Tarvik", replaces, "", title.c_str(), body.c_str(), noActions, &hints, -1));
  auto request = notificationCall("Notify", std::move(parameters), "(u)");
  auto reply = co_await connection->call(std::move(request));
  if (!weak) co_return false;
  const auto* value = std::get_if<platform::DbusVariant>(&reply);
  if (value == nullptr) co_return false;
  guint32 serviceId = 0;
  g_variant_get(value->get(), "(u)", &serviceId);
  shownIds_[id] = serviceId;
  if (shownIds_.size() > kShownIdsKept) {
    auto victim = shownIds_.begin();
    if (victim->first == kDigestId || victim->first == id) ++victim;
    shownIds_.erase(victim);
  }
  co_return true;
}

awaitable<void> NotificationBusHandler::answerCancelDigest(engine::MethodResult result) {
  scheduled_.erase(kDigestId);
  const auto shown = shownIds_.find(kDigestId);
  if (shown == shownIds_.end()) {
    result.success();
    co_return;
  }
  const auto serviceId = shown->second;
  shownIds_.erase(shown);
  auto weak = weak_.weak();
  auto connection = co_await bus();
  if (weak && connection) {
    // A digest the person already dismissed answers an error; either way it is gone.
    auto request =
        notificationCall("CloseNotification", platform::DbusVariant::adopt(g_variant_new("(u)", serviceId)), "");
    co_await connection->call(std::move(request));
  }
  result.success();
}

}  // namespace tarvik
