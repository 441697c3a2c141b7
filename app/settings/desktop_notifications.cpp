#include "app/settings/desktop_notifications.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace tarvik {

namespace {

using namespace std::chrono_literals;
using engine::EncodableMap;
using engine::EncodableValue;

constexpr auto kDuplicateWindow = 300s;

std::string_view desktopAttentionLabel(DesktopAttentionKind kind) {
  switch (kind) {
    case DesktopAttentionKind::approval: return "승인 요청";
    case DesktopAttentionKind::failure: return "실패한 작업";
    case DesktopAttentionKind::limit: return "사용 한도";
  }
  return "";
}

bool blankText(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

bool validAttention(const DesktopAttention& attention) {
  const auto idLength = platform::utf16Length(attention.id);
  return idLength >= 1 && idLength <= 160 && !blankText(attention.title) &&
         platform::utf16Length(attention.title) <= 120 && platform::utf16Length(attention.body) <= 500;
}

NotificationSnapshot clearedPending(const NotificationSnapshot& snapshot) {
  return snapshot.copyWith({.clearPending = true});
}

NotificationSnapshot clearedCancelFlag(const NotificationSnapshot& snapshot) {
  return snapshot.copyWith({.cancelDigest = false});
}

}  // namespace

// --- the platform side over the channel ---

awaitable<bool> NativeDesktopNotificationPlatform::submit(std::string id, std::string title, std::string body,
                                                          bool sound, std::optional<platform::WallTime> at) {
  EncodableValue when;
  if (at) {
    when = static_cast<std::int64_t>(std::chrono::floor<std::chrono::milliseconds>(at->time_since_epoch()).count());
  }
  EncodableMap arguments{{"id", std::move(id)},
                         {"title", std::move(title)},
                         {"body", std::move(body)},
                         {"sound", sound},
                         {"at", std::move(when)}};
  std::string method = "submit";
  EncodableValue values(std::move(arguments));
  const auto reply = co_await channel_.call(std::move(method), std::move(values));
  const auto* accepted = std::get_if<bool>(&reply);
  const bool yes = accepted != nullptr && *accepted;
  co_return yes;
}

awaitable<void> NativeDesktopNotificationPlatform::cancelDigest() {
  try {
    std::string method = "cancelDigest";
    EncodableValue none;
    co_await channel_.call(std::move(method), std::move(none));
  } catch (const engine::MissingPluginException&) {
    platform::ignoreFailure("tarvik.settings.notifications", "no notification plug-in: nothing to withdraw");
  }
}

awaitable<NotificationPermission> NativeDesktopNotificationPlatform::askPermission(std::string method) {
  EncodableValue reply;
  try {
    EncodableValue none;
    reply = co_await channel_.call(std::move(method), std::move(none));
  } catch (const engine::MissingPluginException&) {
    co_return NotificationPermission::unsupported;
  }
  if (reply.isNull()) co_return NotificationPermission::unsupported;
  const auto* name = std::get_if<std::string>(&reply);
  const auto permission = name ? platform::enumFromName<NotificationPermission>(*name) : std::nullopt;
  if (!permission) throw platform::FormatError("unknown notification permission " + engine::describe(reply));
  co_return *permission;
}

awaitable<NotificationPermission> NativeDesktopNotificationPlatform::permission() {
  return askPermission("permission");
}

awaitable<NotificationPermission> NativeDesktopNotificationPlatform::requestPermission() {
  return askPermission("requestPermission");
}

// --- the service ---

DesktopNotifications::DesktopNotifications(NotificationSettingsStore store, NativeDesktopNotificationPlatform& platform,
                                           platform::Clock& clock)
    : store_(store), platform_(platform), clock_(clock) {}

template <class F>
auto DesktopNotifications::ordered(F body) -> std::invoke_result_t<F> {
  return chain_.run("service", std::move(body));
}

std::optional<platform::WallTime> DesktopNotifications::digestTime(platform::WallTime t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  if (local.tm_hour >= 8 && local.tm_hour < 22) return std::nullopt;
  if (local.tm_hour >= 22) local.tm_mday += 1;
  local.tm_hour = 8;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::string DesktopNotifications::digestBody(const std::vector<DesktopAttentionKind>& pending) {
  std::string body;
  for (const auto kind : pending) {
    if (!body.empty()) body += " · ";
    body += desktopAttentionLabel(kind);
  }
  return body + " 알림을 앱에서 확인해 주세요.";
}

void DesktopNotifications::setError(std::optional<std::string> error) { error_ = std::move(error); }

void DesktopNotifications::remember(const std::string& id, platform::WallTime at) {
  const auto it =
      std::find_if(lastSent_.begin(), lastSent_.end(), [&](const auto& entry) { return entry.first == id; });
  if (it != lastSent_.end()) {
    it->second = at;
    return;
  }
  lastSent_.emplace_back(id, at);
  if (lastSent_.size() > kRememberedIds) lastSent_.erase(lastSent_.begin());
}

awaitable<NotificationDelivery> DesktopNotifications::emit(DesktopAttention attention) {
  auto step = [this, attention = std::move(attention)]() { return emitStep(attention); };
  co_return co_await ordered(std::move(step));
}

awaitable<NotificationDelivery> DesktopNotifications::emitStep(DesktopAttention attention) {
  const auto now = clock_.wallNow();
  const auto sent =
      std::find_if(lastSent_.begin(), lastSent_.end(), [&](const auto& entry) { return entry.first == attention.id; });
  if (sent != lastSent_.end() && now - sent->second < kDuplicateWindow) co_return NotificationDelivery::duplicate;
  if (!validAttention(attention)) co_return NotificationDelivery::failed;

  std::optional<NotificationDelivery> delivered;
  try {
    const auto snapshot = co_await store_.load();
    if (!snapshot.preferences.allows(attention.kind)) co_return NotificationDelivery::muted;
    permission_ = co_await platform_.permission();
    if (permission_ != NotificationPermission::authorized) co_return NotificationDelivery::unavailable;
    const auto due = snapshot.preferences.quietHours ? digestTime(now) : std::nullopt;
    if (!due) {
      const bool accepted = co_await platform_.submit(attention.id, attention.title, attention.body,
                                                      snapshot.preferences.sound, std::nullopt);
      if (!accepted) throw platform::StateError("Notification not accepted");
    } else {
      const auto kind = attention.kind;
      NotificationSettingsStore::Change hold = [kind, due](const NotificationSnapshot& stored) {
        auto pending = stored.due == due ? stored.pending : std::vector<DesktopAttentionKind>{};
        if (std::find(pending.begin(), pending.end(), kind) == pending.end()) pending.push_back(kind);
        return stored.copyWith({.pending = std::move(pending), .due = due, .cancelDigest = false});
      };
      auto written = co_await store_.update(std::move(hold));
      snapshot_ = written;
      co_await syncDigest(std::move(written));
    }
    remember(attention.id, now);
    delivered = due ? NotificationDelivery::queued : NotificationDelivery::submitted;
  } catch (const std::exception&) {
    delivered = std::nullopt;
  }
  if (!delivered) {
    setError(std::string(kDeliveryError));
    notifyListeners();
    co_return NotificationDelivery::failed;
  }
  setError(std::nullopt);
  notifyListeners();
  co_return *delivered;
}

awaitable<void> DesktopNotifications::submitDigest(const NotificationSnapshot& snapshot,
                                                   std::optional<platform::WallTime> at) {
  std::string id(kDigestId);
  std::string title(kDigestTitle);
  auto body = digestBody(snapshot.pending);
  const bool accepted =
      co_await platform_.submit(std::move(id), std::move(title), std::move(body), snapshot.preferences.sound, at);
  if (!accepted) throw platform::StateError("Digest not accepted");
  if (at) scheduledDue_ = at;
}

awaitable<void> DesktopNotifications::syncDigest(NotificationSnapshot snapshot) {
  if (snapshot.cancelDigest) {
    co_await platform_.cancelDigest();
    scheduledDue_.reset();
    NotificationSettingsStore::Change withdrawn = clearedCancelFlag;
    snapshot_ = co_await store_.update(std::move(withdrawn));
    co_return;
  }
  if (permission_ != NotificationPermission::authorized || snapshot.pending.empty()) co_return;
  const auto time = snapshot.preferences.quietHours ? snapshot.due : std::nullopt;
  const auto now = clock_.wallNow();
  if (!time || *time > now) {
    co_await submitDigest(snapshot, time);
    if (time) co_return;
  }
  NotificationSettingsStore::Change clear = clearedPending;
  snapshot_ = co_await store_.update(std::move(clear));
}

awaitable<void> DesktopNotifications::refresh() {
  auto step = [this]() { return refreshStep(); };
  co_await ordered(std::move(step));
}

awaitable<void> DesktopNotifications::refreshStep() {
  std::optional<NotificationSnapshot> snapshot;
  std::optional<NotificationPermission> permission;
  bool overdueUnshown = false;
  try {
    snapshot = co_await store_.load();
    permission = co_await platform_.permission();
    const auto now = clock_.wallNow();
    if (snapshot->due && *snapshot->due <= now) {
      // The platform's timer shows a digest only while the program runs: one that came due without
      // having been scheduled in this run was never shown.
      overdueUnshown = !snapshot->pending.empty() && *permission == NotificationPermission::authorized &&
                       scheduledDue_ != snapshot->due;
      if (!overdueUnshown) {
        NotificationSettingsStore::Change clear = clearedPending;
        snapshot = co_await store_.update(std::move(clear));
      }
    }
  } catch (const std::exception&) {
    snapshot.reset();
  }
  if (!snapshot || !permission) {
    snapshot_.reset();
    setError(std::string(kReadError));
    notifyListeners();
    co_return;
  }
  snapshot_ = snapshot;
  permission_ = *permission;
  setError(std::nullopt);
  bool synced = true;
  try {
    if (overdueUnshown) {
      co_await submitDigest(*snapshot, std::nullopt);
      NotificationSettingsStore::Change clear = clearedPending;
      snapshot_ = co_await store_.update(std::move(clear));
    } else {
      co_await syncDigest(*snapshot);
    }
  } catch (const std::exception&) {
    synced = false;
  }
  if (!synced) setError(std::string(kRefreshSyncError));
  notifyListeners();
}

awaitable<void> DesktopNotifications::requestPermission() {
  if (busy_) co_return;
  busy_ = true;
  notifyListeners();
  auto step = [this]() -> awaitable<void> {
    bool ok = true;
    try {
      permission_ = co_await platform_.requestPermission();
      setError(std::nullopt);
      if (permission_ == NotificationPermission::authorized && snapshot_) {
        auto remembered = *snapshot_;
        co_await syncDigest(std::move(remembered));
      }
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) setError(std::string(kPermissionError));
  };
  co_await ordered(std::move(step));
  busy_ = false;
  notifyListeners();
}

awaitable<bool> DesktopNotifications::setPreference(NotificationPreference preference, bool value) {
  if (busy_ || !snapshot_) co_return false;
  busy_ = true;
  setError(std::nullopt);
  notifyListeners();
  auto step = [this, preference, value]() -> awaitable<bool> {
    bool written = true;
    NotificationSettingsStore::Change change = [preference, value](const NotificationSnapshot& current) {
      const auto preferences = current.preferences.withValue(preference, value);
      std::vector<DesktopAttentionKind> kept;
      for (const auto kind : current.pending) {
        if (preferences.allows(kind)) kept.push_back(kind);
      }
      if (kept.empty()) {
        return current.copyWith({.preferences = preferences,
                                 .cancelDigest = current.cancelDigest || !current.pending.empty(),
                                 .clearPending = true});
      }
      return current.copyWith({.preferences = preferences, .pending = std::move(kept), .cancelDigest = false});
    };
    try {
      snapshot_ = co_await store_.update(std::move(change));
    } catch (const std::exception&) {
      written = false;
    }
    if (!written) {
      setError(std::string(kSaveError));
      co_return false;
    }
    bool synced = true;
    try {
      permission_ = co_await platform_.permission();
      auto remembered = *snapshot_;
      co_await syncDigest(std::move(remembered));
    } catch (const std::exception&) {
      synced = false;
    }
    if (!synced) setError(std::string(kSavedSyncError));
    co_return true;
  };
  const bool stored = co_await ordered(std::move(step));
  busy_ = false;
  notifyListeners();
  co_return stored;
}

awaitable<void> DesktopNotifications::clearPending() {
  auto step = [this]() -> awaitable<void> {
    NotificationSettingsStore::Change withdraw = [](const NotificationSnapshot& current) {
      return current.copyWith({.cancelDigest = true, .clearPending = true});
    };
    snapshot_ = co_await store_.update(std::move(withdraw));
    co_await platform_.cancelDigest();
    scheduledDue_.reset();
    NotificationSettingsStore::Change withdrawn = clearedCancelFlag;
    snapshot_ = co_await store_.update(std::move(withdrawn));
    lastSent_.clear();
    notifyListeners();
  };
  co_await ordered(std::move(step));
}

}  // namespace tarvik
