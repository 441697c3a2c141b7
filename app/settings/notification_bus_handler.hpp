#pragma once

#include "engine/embedding/method_channel.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class DbusConnection;
}

namespace tarvik {

/// The platform end of "com.tarvik.tarvik/notifications": shows notifications through the desktop's
/// notification service (org.freedesktop.Notifications) on the session bus.
///
///  - "permission" and "requestPermission" answer "authorized" when the service answers,
///    "unsupported" otherwise (no bus, no service). The desktop asks no one.
///  - "submit" shows a notification now, or keeps a timer for "at" (milliseconds since the
///    epoch) while this handler lives; a later submission under the same id replaces the
///    timer and the shown notification, whose service id it reuses. Answers whether the
///    service took it (a scheduled one: true).
///  - "cancelDigest" drops the digest's timer and closes the digest when shown.
///
/// Nothing outlives the handler: timers end with it. Loop thread only.
class NotificationBusHandler {
 public:
  NotificationBusHandler(boost::asio::any_io_executor executor, platform::Clock& clock,
                         engine::BinaryMessenger& platformMessenger);
  ~NotificationBusHandler();
  NotificationBusHandler(const NotificationBusHandler&) = delete;
  NotificationBusHandler& operator=(const NotificationBusHandler&) = delete;

 private:
  struct Pending {
    std::string title;
    std::string body;
    bool sound = false;
    platform::Subscription timer;
  };

  void handle(const engine::MethodCall& call, engine::MethodResult result);
  awaitable<void> answerPermission(engine::MethodResult result);
  awaitable<void> answerSubmit(engine::EncodableValue arguments, engine::MethodResult result);
  awaitable<void> answerCancelDigest(engine::MethodResult result);
  /// The bus connection, connecting again when there is none or it closed; null when the session
  /// bus cannot be reached.
  awaitable<std::shared_ptr<platform::DbusConnection>> bus();
  /// Shows the notification of `id`, replacing the one shown under it; whether the service took it.
  awaitable<bool> show(std::string id, std::string title, std::string body, bool sound);
  void fire(const std::string& id);

  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  engine::MethodChannel channel_;
  std::shared_ptr<platform::DbusConnection> connection_;
  std::map<std::string, Pending> scheduled_;
  /// The service's id of the last notification shown under each of our ids.
  std::map<std::string, std::uint32_t> shownIds_;
  platform::TaskSet tasks_;
  platform::WeakPtrFactory<NotificationBusHandler> weak_{this};
};

}  // namespace tarvik
