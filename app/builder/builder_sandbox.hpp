#pragma once

#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

class PolicyProxyServer;
class ProcessLauncher;

/// A process launcher for one tool run whose traffic goes through a policy proxy. The
/// proxy starts on the first launch, shared by every launch that waits for it; a failed
/// start is forgotten so that the next launch tries again. Once closed, every launch
/// fails with "샌드박스가 이미 닫혔습니다.", also through a launcher that opened before,
/// so no child is pointed at a closed proxy's port.
class BuilderSandbox {
 public:
  static constexpr std::string_view kClosedMessage = "샌드박스가 이미 닫혔습니다.";

  using ProxyStarter = std::function<awaitable<std::shared_ptr<PolicyProxyServer>>()>;
  using LauncherFactory =
      std::function<awaitable<std::shared_ptr<ProcessLauncher>>(std::shared_ptr<PolicyProxyServer>)>;

  BuilderSandbox(boost::asio::any_io_executor executor, ProxyStarter startProxy, LauncherFactory makeLauncher);
  ~BuilderSandbox();

  /// Starts nothing until something is launched through it.
  ProcessLauncher& launcher();
  /// Hosts the proxy refused at or after `since`, each once, oldest first.
  std::vector<std::string> blockedHostsSince(platform::WallTime since) const;
  /// Marks the sandbox closed and closes a started proxy.
  awaitable<void> close();
  bool isClosed() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<ProcessLauncher> launcher_;
};

}  // namespace tarvik
