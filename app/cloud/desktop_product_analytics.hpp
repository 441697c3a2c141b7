#pragma once

#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/subscription.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// Reports the program's use to the cloud service: an analytics session kept alive by a
/// heartbeat, successful sign-ins and the user's activity in the window. Nothing it does
/// can fail the rest of the program: every failure is swallowed.
class DesktopProductAnalytics {
 public:
  /// Sends one "productAnalytics" call with the method and body.
  using CallFunction = std::function<awaitable<Json>(std::string method, Json body)>;
  /// The signed-in user's id, if any.
  using IdentityFunction = std::function<std::optional<std::string>()>;
  /// Starts a detached task owned by the cloud client.
  using SpawnFunction = std::function<void(awaitable<void>)>;

  static constexpr auto kHeartbeat = std::chrono::seconds(30);
  static constexpr auto kActivityInterval = std::chrono::seconds(60);
  static constexpr auto kActivityFreshness = std::chrono::seconds(300);

  DesktopProductAnalytics(AnalyticsInstallationStore& installationStore, CallFunction call, IdentityFunction identity,
                          std::string applicationVersion, platform::Clock& clock, SpawnFunction spawn);

  /// Reads or creates the installation id, starts the heartbeat and pulses once.
  awaitable<void> start();
  /// One exchange with the service.
  awaitable<void> pulse();
  /// Ends the analytics session of the previous identity.
  void identityChanged();
  /// After a sign-in stored its tokens.
  void signedIn();
  /// User input in the window.
  void activity();
  /// The window became (true) or stopped being (false) the active application.
  void foreground(bool active);
  void dispose();

  /// The platform reported to the service.
  static constexpr std::string_view kPlatform = "linux";

 private:
  void spawnPulse();

  AnalyticsInstallationStore& installationStore_;
  CallFunction call_;
  IdentityFunction identity_;
  std::string applicationVersion_;
  platform::Clock& clock_;
  SpawnFunction spawn_;

  platform::Subscription heartbeat_;
  std::optional<std::string> visitorId_;
  std::optional<std::string> token_;
  std::optional<std::string> identityValue_;
  std::optional<std::string> activityEventId_;
  std::optional<std::string> loginEventId_;
  std::optional<platform::TimePoint> lastActivity_;
  bool pulseInFlight_ = false;
  bool disposed_ = false;
  bool foreground_ = true;
  platform::Generation generation_;
};

}  // namespace tarvik
