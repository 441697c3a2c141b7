#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::platform {

class DbusConnection;

/// The desktop's appearance preferences. Without a portal (or a value it does not know):
/// light, normal contrast.
struct DesktopAppearance {
  bool dark = false;
  bool highContrast = false;
  bool operator==(const DesktopAppearance&) const = default;
};

/// Reads the desktop's colour scheme and contrast from the desktop portal's settings and
/// follows their changes.
///
/// Contract:
///  - `start()` connects to the session bus, listens for changes, then reads the current
///    values, all without waiting on the loop; `ready()` completes once that read is done
///    or has failed. Before then, and for good without a bus or a portal, `appearance()`
///    is the default.
///  - Listeners hear each real change on the loop, the first read included.
///  - Only the portal's own signals count; other peers on the bus cannot change the values.
///  - Loop thread only. Destroying the watcher stops everything it started.
class DesktopSettingsWatcher {
 public:
  explicit DesktopSettingsWatcher(boost::asio::any_io_executor executor);
  ~DesktopSettingsWatcher();
  DesktopSettingsWatcher(const DesktopSettingsWatcher&) = delete;
  DesktopSettingsWatcher& operator=(const DesktopSettingsWatcher&) = delete;

  /// Starts once; later calls do nothing.
  void start();
  awaitable<void> ready() const;

  const DesktopAppearance& appearance() const { return appearance_; }
  [[nodiscard]] Subscription onChanged(std::function<void(const DesktopAppearance&)> listener);

 private:
  awaitable<void> run();
  void apply(DesktopAppearance next);

  boost::asio::any_io_executor executor_;
  DesktopAppearance appearance_;
  Broadcast<DesktopAppearance> changes_;
  SharedResult<void> ready_;
  bool started_ = false;
  std::shared_ptr<DbusConnection> connection_;
  Subscription settingChanged_;
  TaskSet tasks_;
  WeakPtrFactory<DesktopSettingsWatcher> weak_{this};
};

}  // namespace tarvik::platform
