#pragma once

#include "app/toolchain/blocked_host_log.hpp"
#include "app/toolchain/host_allow_list.hpp"
#include "app/toolchain/process_launch_request.hpp"
#include "app/toolchain/proxy_target.hpp"
#include "platform/async/awaitable.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProxyDialer;
class ProxyResolver;

/// The proxy's policy; `strict` is the only one.
enum class ProxyEgressPolicy { strict };

/// The loopback HTTP proxy that is a coding agent's only way out. It tunnels CONNECT
/// requests to hosts of its allow list on port 443 and forwards absolute-form requests to
/// them on ports 80 and 443, when they resolve only to public addresses, and refuses
/// everything else with a short plain-text answer, recording policy refusals in its log.
///
/// A plain request goes upstream in origin form with the checked host, its body framed
/// as its head says and nothing after it: one request per connection. A head must be
/// complete within `kHeadTimeLimit` and 64 KiB (a longer one is answered 431); a relay
/// with no traffic either way for `kIdleLimit` is closed. At the connection limit, a new
/// connection closes the one whose head moved least recently; when every connection is
/// past its head, the new one is answered 503 at once. Starting a proxy raises the
/// process's soft descriptor limit to its hard one.
class PolicyProxyServer {
 public:
  static constexpr std::chrono::seconds kHeadTimeLimit{30};
  static constexpr std::chrono::minutes kIdleLimit{10};

  struct Options {
    /// Shared with other proxies when given; a new log otherwise.
    std::shared_ptr<BlockedHostLog> log;
    /// The system's resolver and direct dialer when absent.
    std::shared_ptr<ProxyResolver> resolver;
    std::shared_ptr<ProxyDialer> dialer;
    /// The time stamp of recorded events and the time limits; the system clock when absent.
    platform::Clock* clock = nullptr;
    /// Connections served at once; when 0, as many as the descriptor limit leaves room
    /// for (each takes up to six descriptors), keeping a reserve for the rest of the program.
    std::size_t connectionLimit = 0;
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

  /// Also serves connections on a Unix socket at `path` (in a folder only our user can
  /// reach), for clients that cannot reach loopback, such as a contained agent's relay.
  /// Only processes of our own user are served there. Listening again on a path does
  /// nothing.
  void listenOnUnixSocket(const std::string& path);
  /// The Unix sockets listened on, in the order they were added.
  std::vector<std::string> unixSocketPaths() const;

  /// Stops accepting (and removes the Unix socket); connections already accepted run to
  /// their end.
  awaitable<void> close();

  /// The target of a request's first line, or nothing when it names none.
  static std::optional<ProxyTarget> parseTarget(std::string_view firstLine) { return ProxyTarget::parse(firstLine); }

  /// The connections being served now.
  std::size_t connectionCount() const;
  std::size_t connectionLimit() const;

  struct Core;

 private:
  explicit PolicyProxyServer(std::shared_ptr<Core> core);
  void closeAcceptors();
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik
