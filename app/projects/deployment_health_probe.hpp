#pragma once

#include "app/projects/deployment_project_backend.hpp"
#include "platform/async/clock.hpp"
#include "platform/net/http_client.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// What a health probe reads through; every field has the program's default.
struct DeploymentHealthProbeOptions {
  /// The IP addresses (text, both families) a host name resolves to; the system's
  /// resolver by default.
  std::function<awaitable<std::vector<std::string>>(std::string host)> lookup{};
  /// Where a connection to a checked address and port really goes; itself by default.
  /// Tests send a public-looking address to a loopback app.
  std::function<platform::HttpConnectTarget(platform::HttpConnectTarget checked)> route{};
  /// Trust and the like; its body limit and connection opener are the probe's own.
  platform::HttpClientOptions http{};
  std::function<DateTime()> now = DateTime::nowUtc;
  platform::Duration timeLimit = std::chrono::seconds(10);
};

/// Asks a deployed app which release it runs: reads its release descriptor over https
/// from the environment's application address. It connects only to public addresses,
/// directly (no proxy), to exactly the address it looked up and checked, and follows no
/// redirect. A read never fails: any problem (access refused, time-out, lookup, refused
/// address, TLS, status, type, size over 65,536 bytes, malformed body, another contract)
/// yields nothing and leaves no connection behind.
class DeploymentHealthProbe final : public DeploymentReleaseProbe {
 public:
  using Options = DeploymentHealthProbeOptions;

  /// Refuses an address `validateApplicationUrl` refuses with `invalid`.
  DeploymentHealthProbe(boost::asio::any_io_executor executor, platform::Clock& clock, std::string applicationUrl,
                        DeploymentEnvironment environment, GitHubDeploymentApi::Access access, Options options = {});
  ~DeploymentHealthProbe() override;

  awaitable<std::optional<DeploymentReleaseObservation>> read(DeploymentConnection connection) override;
  /// Ends every read: each yields nothing.
  void close() override;

  /// Makes the probes of a project backend; the clock must outlive them.
  static DeploymentProbeFactory factory(boost::asio::any_io_executor executor, platform::Clock& clock,
                                        Options options = {});

 private:
  struct State;
  static awaitable<platform::HttpConnectTarget> openChecked(std::shared_ptr<State> state, std::shared_ptr<bool> ended,
                                                            platform::HttpConnectTarget target);
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
