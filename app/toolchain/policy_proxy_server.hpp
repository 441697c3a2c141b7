#pragma once

#include "app/toolchain/blocked_host_log.hpp"
#include "app/toolchain/host_allow_list.hpp"
#include "app/toolchain/process_launch_request.hpp"
#include "platform/async/awaitable.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class ProxyDialer;
class ProxyResolver;

/// The proxy's policy; `strict` is the only one.
enum class ProxyEgressPolicy { strict };

/// A target as the request named it.
struct ProxyTarget {
  std::string host;
  std::int64_t port = 0;
  bool tunnel = false;
  bool operator==(const ProxyTarget&) const = default;
};

/// The loopback HTTP proxy that is a coding agent's only way out. It tunnels CONNECT
/// requests and forwards absolute-form requests to hosts of its allow list on ports 80
/// and 443 that resolve only to public addresses, and refuses everything else with a
/// short plain-text answer, recording policy refusals in its log.
class PolicyProxyServer {
 public:
  struct Options {
    /// Shared with other proxies when given; a new log otherwise.
    std::shared_ptr<BlockedHostLog> log;
    /// The system's resolver and direct dialer when absent.
    std::shared_ptr<ProxyResolver> resolver;
    std::shared_ptr<ProxyDialer> dialer;
    /// The time stamp of recorded events; the system clock when absent.
    platform::Clock* clock = nullptr;
  };

  /// Binds 127.0.0.1 on a free port and starts serving at once.
  static awaitable<std::shared_ptr<PolicyProxyServer>> start(HostAllowList allowList, std::string label,
                                                             Options options);
  static awaitable<std::shared_ptr<PolicyProxyServer>> start(HostAllowList allowList, std::string label);
  ~PolicyProxyServer();

  int port() const;
  /// "http://127.0.0.1:" and the port.
  std::string proxyUrl() const;
  /// The variables that point a child at this proxy.
  EnvironmentMap environmentOverrides() const;
  const HostAllowList& allowList() const;
  const std::string& label() const;
  ProxyEgressPolicy policy() const { return ProxyEgressPolicy::strict; }
  BlockedHostLog& log();

  /// Stops accepting; connections already accepted run to their end.
  awaitable<void> close();

  /// The target of a request's first line, or nothing when it names none.
  static std::optional<ProxyTarget> parseTarget(std::string_view firstLine);

  struct Core;

 private:
  explicit PolicyProxyServer(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
