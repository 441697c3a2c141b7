#pragma once

#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/subscription.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class Clock;
namespace webview {
class WebViewController;
}
}  // namespace platform

/// One marker of a page model: 1-based positions, "error" or "warning".
struct TarvikMonacoMarker {
  int startLine = 1;
  int startColumn = 1;
  int endLine = 1;
  int endColumn = 1;
  std::string message{};
  std::string severity{};
  std::string source{};
  bool operator==(const TarvikMonacoMarker&) const = default;
};

/// Drives the web editor page in one web view: boots it, opens, shows and closes page
/// models by URI, evaluates expressions and reports what the page does. Loop thread only.
class TarvikMonacoHost {
 public:
  static constexpr std::chrono::seconds kReadyLimit{20};

  TarvikMonacoHost(platform::webview::WebViewController& view, platform::Clock& clock, double fontSize = 13);
  ~TarvikMonacoHost();
  TarvikMonacoHost(const TarvikMonacoHost&) = delete;
  TarvikMonacoHost& operator=(const TarvikMonacoHost&) = delete;

  /// Loads the page and returns once it reports readiness; throws the load's error, or
  /// a `StateError` when the page is not ready within `kReadyLimit`.
  awaitable<void> boot();

  /// Evaluates `expression` in the page and returns its value as JSON text.
  awaitable<std::string> evaluate(std::string expression);

  awaitable<void> openModel(std::string language, std::string text, std::string uri);
  awaitable<void> activateModel(std::string uri);
  awaitable<void> closeModel(std::string uri);
  awaitable<void> setMarkers(std::string uri, std::string owner, std::vector<TarvikMonacoMarker> markers);
  /// 1-based, in the shown model.
  awaitable<void> setSelection(int startLine, int startColumn, int endLine, int endColumn);
  /// Registers an action bound to Ctrl+S (Cmd+S on a Mac keyboard) that runs `run`.
  awaitable<void> addAction(std::string id, std::string label, std::function<void()> run);
  /// Gives the page keyboard focus; `userInitiated` for navigation, not for upkeep.
  awaitable<void> requestFocus(bool userInitiated);
  awaitable<bool> hasFocus();
  void releaseFocus();

  /// A model's content changed; the URI it was opened with, or none.
  platform::Subscription onContentChanged(std::function<void(const std::optional<std::string>& uri)> listener);
  /// True when the page gained keyboard focus, false when it lost it.
  platform::Subscription onFocusChanged(std::function<void(bool)> listener);
  /// The page reloaded and is ready again; its models, bridge and journal are gone.
  platform::Subscription onReloaded(std::function<void()> listener);

  /// Plays one event of the page (the JSON text the page's binding delivers).
  void handlePageEvent(const std::string& json);

 private:
  awaitable<void> callHost(std::string expression);

  platform::webview::WebViewController& view_;
  platform::Clock& clock_;
  double fontSize_;
  struct State;
  std::shared_ptr<State> state_;
  platform::Broadcast<std::optional<std::string>> contentChanges_;
  platform::Broadcast<bool> focusChanges_;
  platform::Broadcast<bool> reloads_;
  std::map<std::string, std::function<void()>> actions_;
};

}  // namespace tarvik
