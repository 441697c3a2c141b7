#pragma once

#include "app/preview_inspector/preview_selection.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

enum class PreviewInspectorUnavailableCause { connectionFailed, noIsolate, noInspector, widgetCreationNotTracked, disposed };

/// The Korean text shown for a cause.
std::string_view messageOf(PreviewInspectorUnavailableCause cause);

/// Attached: select mode can be switched on.
struct PreviewInspectorReady {
  bool operator==(const PreviewInspectorReady&) const = default;
};

struct PreviewInspectorUnavailable {
  std::string message;
  PreviewInspectorUnavailableCause cause = PreviewInspectorUnavailableCause::connectionFailed;
  bool operator==(const PreviewInspectorUnavailable&) const = default;

  static PreviewInspectorUnavailable of(PreviewInspectorUnavailableCause cause) {
    return {std::string(messageOf(cause)), cause};
  }
};

using PreviewInspectorStatus = std::variant<PreviewInspectorReady, PreviewInspectorUnavailable>;

enum class PreviewSelectModeResetReason { appRestarted, exitedInApp };

/// The user picked a new element in the app.
struct PreviewSelectionChanged {
  PreviewSelection selection;
  bool operator==(const PreviewSelectionChanged&) const = default;
};

/// The connection or the app is gone.
struct PreviewInspectorDisconnected {
  std::string message;
  bool operator==(const PreviewInspectorDisconnected&) const = default;
};

/// Select mode ended without the user switching it off in the IDE.
struct PreviewSelectModeReset {
  PreviewSelectModeResetReason reason = PreviewSelectModeResetReason::appRestarted;
  bool operator==(const PreviewSelectModeReset&) const = default;
};

using PreviewInspectorEvent = std::variant<PreviewSelectionChanged, PreviewInspectorDisconnected, PreviewSelectModeReset>;

inline constexpr std::string_view kInspectorSocketClosed = "디버그 서비스 연결이 끊어졌습니다.";
inline constexpr std::string_view kInspectorAppUnresponsive = "앱이 응답하지 않습니다.";
inline constexpr std::string_view kInspectorNotConnected = "디버그 서비스에 연결되어 있지 않습니다.";

/// What the inspect controller needs of the object that talks to the previewed app. No
/// operation fails towards its caller: failures become statuses, none or nothing.
class PreviewInspector {
 public:
  virtual ~PreviewInspector() = default;

  /// Every listener gets the events emitted after it joined.
  virtual platform::Subscription listenEvents(std::function<void(const PreviewInspectorEvent&)> onEvent) = 0;
  virtual awaitable<PreviewInspectorStatus> connect() = 0;
  virtual awaitable<void> setSelectMode(bool on) = 0;
  virtual awaitable<std::optional<PreviewSelection>> select(std::string valueId) = 0;
  virtual awaitable<void> highlight(std::string valueId) = 0;
  virtual awaitable<std::optional<PreviewSelection>> resolve(PreviewResolveQuery query) = 0;
};

}  // namespace tarvik
