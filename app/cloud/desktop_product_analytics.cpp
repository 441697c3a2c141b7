#include "app/cloud/desktop_product_analytics.hpp"

#include "app/cloud/periodic.hpp"
#include "app/cloud/secure_random.hpp"
#include "platform/base/ignore_failure.hpp"

#include <regex>

namespace tarvik {

namespace {
bool isValidInstallationId(const std::string& id) {
  static const std::regex pattern("^[A-Za-z0-9_-]{16,80}$");
  return std::regex_match(id, pattern);
}

std::string randomId() { return randomUrlSafeText(24); }
}  // namespace

DesktopProductAnalytics::DesktopProductAnalytics(AnalyticsInstallationStore& installationStore, CallFunction call,
                                                 IdentityFunction identity, std::string applicationVersion,
                                                 platform::Clock& clock, SpawnFunction spawn)
    : installationStore_(installationStore),
      call_(std::move(call)),
      identity_(std::move(identity)),
      applicationVersion_(std::move(applicationVersion)),
      clock_(clock),
      spawn_(std::move(spawn)) {}

awaitable<void> DesktopProductAnalytics::start() {
  std::optional<std::string> id;
  try {
    id = co_await installationStore_.read();
    if (!id || !isValidInstallationId(*id)) {
      id = randomId();
      co_await installationStore_.write(*id);
    }
  } catch (...) {
    // Without an installation id analytics stays inactive for this run.
    co_return;
  }
  if (disposed_) co_return;
  visitorId_ = id;
  identityValue_ = identity_();
  heartbeat_ = startPeriodic(clock_, kHeartbeat, [this] { spawnPulse(); });
  co_await pulse();
}

void DesktopProductAnalytics::spawnPulse() {
  if (!disposed_) spawn_(pulse());
}

awaitable<void> DesktopProductAnalytics::pulse() {
  if (disposed_ || pulseInFlight_ || !visitorId_) co_return;
  if (identity_() != identityValue_) identityChanged();
  pulseInFlight_ = true;
  const auto generation = generation_.current();
  auto stale = [this, generation] { return disposed_ || !generation_.isCurrent(generation); };
  try {
    do {
      if (!token_) {
        Json body = {{"source", "ide"},
                     {"visitorId", *visitorId_},
                     {"platform", kPlatform},
                     {"appVersion", applicationVersion_}};
        auto reply = co_await call_("open", std::move(body));
        if (stale()) break;
        auto token = jsonText(reply, "token");
        if (!token) break;
        token_ = std::move(token);
      }
      Json heartbeat = {{"token", *token_}};
      co_await call_("heartbeat", std::move(heartbeat));
      if (stale()) break;
      if (loginEventId_) {
        const auto eventId = *loginEventId_;
        Json track = {{"token", *token_},
                      {"eventId", eventId},
                      {"eventName", "login_succeeded"},
                      {"properties", Json::object()}};
        co_await call_("track", std::move(track));
        if (stale()) break;
        if (loginEventId_ == eventId) loginEventId_.reset();
      }
      if (activityEventId_ && foreground_ && lastActivity_ && clock_.now() - *lastActivity_ < kActivityFreshness) {
        const auto eventId = *activityEventId_;
        Json track = {{"token", *token_},
                      {"eventId", eventId},
                      {"eventName", "ide_activity"},
                      {"properties", Json::object()}};
        co_await call_("track", std::move(track));
        if (stale()) break;
        if (activityEventId_ == eventId) activityEventId_.reset();
      }
    } while (false);
  } catch (...) {
    if (generation_.isCurrent(generation)) token_.reset();
  }
  pulseInFlight_ = false;
}

void DesktopProductAnalytics::identityChanged() {
  generation_.invalidate();
  auto old = std::move(token_);
  token_.reset();
  activityEventId_.reset();
  loginEventId_.reset();
  lastActivity_.reset();
  identityValue_ = identity_();
  if (old) {
    auto close = [](CallFunction call, std::string token) -> awaitable<void> {
      try {
        Json body = {{"token", token}};
        co_await call("close", std::move(body));
      } catch (...) {
        platform::ignoreFailure("tarvik.cloud.analytics",
                                "the old session ends on the server by itself if the close is lost");
      }
    };
    spawn_(close(call_, *old));
  }
}

void DesktopProductAnalytics::signedIn() {
  identityChanged();
  loginEventId_ = randomId();
  spawnPulse();
}

void DesktopProductAnalytics::activity() {
  if (disposed_ || !foreground_) return;
  const auto now = clock_.now();
  if (lastActivity_ && now - *lastActivity_ < kActivityInterval) return;
  lastActivity_ = now;
  if (!activityEventId_) activityEventId_ = randomId();
  spawnPulse();
}

void DesktopProductAnalytics::foreground(bool active) {
  foreground_ = active;
  if (active) spawnPulse();
}

void DesktopProductAnalytics::dispose() {
  disposed_ = true;
  generation_.invalidate();
  heartbeat_.cancel();
  token_.reset();
  activityEventId_.reset();
  loginEventId_.reset();
}

}  // namespace tarvik
