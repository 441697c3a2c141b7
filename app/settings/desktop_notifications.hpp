#pragma once

#include "app/settings/notification_preferences.hpp"
#include "app/settings/notification_settings_store.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/serial_lane.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// One request for a desktop notification. The limits are checked by `emit`: `id` 1 to 160
/// characters, `title` not blank and at most 120, `body` at most 500.
struct DesktopAttention {
  std::string id;
  DesktopAttentionKind kind = DesktopAttentionKind::approval;
  std::string title;
  std::string body;
  bool operator==(const DesktopAttention&) const = default;
};

/// What `emit` did with a request.
enum class NotificationDelivery { muted, unavailable, duplicate, queued, submitted, failed };

/// Whether the desktop shows our notifications, by the names the platform side uses.
enum class NotificationPermission { authorized, denied, notDetermined, unsupported };

/// The platform side of notifications, over the method channel "com.tarvik.tarvik/notifications".
/// Holds only the channel.
class NativeDesktopNotificationPlatform {
 public:
  static constexpr const char* kChannel = "com.tarvik.tarvik/notifications";

  explicit NativeDesktopNotificationPlatform(engine::BinaryMessenger& appMessenger)
      : channel_(appMessenger, kChannel) {}

  /// Shows a notification now, or at `at`; a later submission with the same id replaces it. Answers
  /// the platform's yes or no (no for a null reply); errors, a missing handler among them, reach
  /// the caller.
  awaitable<bool> submit(std::string id, std::string title, std::string body, bool sound,
                         std::optional<platform::WallTime> at);
  /// Withdraws the scheduled or shown digest; a missing handler is ignored.
  awaitable<void> cancelDigest();
  /// `unsupported` for a null reply or a missing handler; FormatError for an unknown name.
  awaitable<NotificationPermission> permission();
  awaitable<NotificationPermission> requestPermission();

 private:
  awaitable<NotificationPermission> askPermission(std::string method);
  engine::MethodChannel channel_;
};

/// The one service that raises desktop notifications for what a person must act on: it delivers a
/// request now, holds it for the morning digest during quiet hours, drops it (preference off,
/// duplicate) or reports that the desktop cannot show it, and keeps the digest scheduled on the
/// platform in step with the stored snapshot.
///
/// Its operations run one at a time in call order. The platform keeps the digest's timer only while
/// the program runs, so a digest that came due while it was closed is shown by the next `refresh`
/// before the pending set is cleared. Loop thread only; the service, the store's preferences and
/// the platform must outlive every operation.
class DesktopNotifications final : public engine::ChangeNotifier {
 public:
  static constexpr std::string_view kDeliveryError =
      "컴퓨터 알림을 전달하지 못했어요. 앱에서 작업 상태를 확인해 주세요.";
  static constexpr std::string_view kReadError = "알림 설정을 읽지 못했어요. 다시 불러와 주세요.";
  static constexpr std::string_view kRefreshSyncError =
      "설정은 읽었지만 예약 알림을 갱신하지 못했어요. 다시 불러와 주세요.";
  static constexpr std::string_view kPermissionError = "컴퓨터 알림 권한을 확인하지 못했어요. 다시 눌러 주세요.";
  static constexpr std::string_view kSaveError = "알림 설정을 저장하지 못했어요. 다시 눌러 주세요.";
  static constexpr std::string_view kSavedSyncError =
      "설정은 저장됐지만 예약 알림을 갱신하지 못했어요. 다시 불러와 주세요.";
  static constexpr std::string_view kDigestId = "digest";
  static constexpr std::string_view kDigestTitle = "확인할 일이 있어요";
  static constexpr std::size_t kRememberedIds = 256;

  DesktopNotifications(NotificationSettingsStore store, NativeDesktopNotificationPlatform& platform,
                       platform::Clock& clock);

  const std::optional<NotificationSnapshot>& snapshot() const { return snapshot_; }
  NotificationPermission permission() const { return permission_; }
  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return busy_; }

  awaitable<void> refresh();
  awaitable<NotificationDelivery> emit(DesktopAttention attention);
  awaitable<void> requestPermission();
  awaitable<bool> setPreference(NotificationPreference preference, bool value);
  /// Withdraws the digest and forgets every id sent (on sign-out). Failures reach the caller and
  /// set no error text.
  awaitable<void> clearPending();

  /// The digest time for something held at `t` during quiet hours: 08:00 local of the next day from
  /// 22:00, of the same day before 08:00; none in between.
  static std::optional<platform::WallTime> digestTime(platform::WallTime t);
  /// The digest's body for `pending`, labels in pending order.
  static std::string digestBody(const std::vector<DesktopAttentionKind>& pending);

 private:
  template <class F>
  auto ordered(F body) -> std::invoke_result_t<F>;
  awaitable<NotificationDelivery> emitStep(DesktopAttention attention);
  awaitable<void> refreshStep();
  awaitable<void> syncDigest(NotificationSnapshot snapshot);
  awaitable<void> submitDigest(const NotificationSnapshot& snapshot, std::optional<platform::WallTime> at);
  void remember(const std::string& id, platform::WallTime at);
  void setError(std::optional<std::string> error);

  NotificationSettingsStore store_;
  NativeDesktopNotificationPlatform& platform_;
  platform::Clock& clock_;
  platform::SerialLane chain_;
  std::optional<NotificationSnapshot> snapshot_;
  NotificationPermission permission_ = NotificationPermission::unsupported;
  std::optional<std::string> error_;
  bool busy_ = false;
  std::vector<std::pair<std::string, platform::WallTime>> lastSent_;
  /// The due time of the digest last handed to the platform's timer in this run.
  std::optional<platform::WallTime> scheduledDue_;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::NotificationDelivery> {
  static constexpr std::string_view type = "NotificationDelivery";
  static constexpr std::array<std::string_view, 6> values{"muted",  "unavailable", "duplicate",
                                                          "queued", "submitted",   "failed"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::NotificationPermission> {
  static constexpr std::string_view type = "NotificationPermission";
  static constexpr std::array<std::string_view, 4> values{"authorized", "denied", "notDetermined", "unsupported"};
};
