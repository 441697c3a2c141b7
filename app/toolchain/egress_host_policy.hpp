#pragma once

#include "app/contracts/agent_cli.hpp"
#include "app/toolchain/host_allow_list.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The build a default host is needed for; `all` means every build.
enum class BuildTarget { all, android, applePlatform };
/// How much a host could be used to upload data out.
enum class UploadRisk { low, medium, high };
/// When an agent command line may reach a catalogued host.
enum class AgentHostAccess { always, loginOnly, denied };

/// A host that package managers and build tools need.
struct DefaultHost {
  std::string host;
  std::set<BuildTarget> targets;
  std::string purpose;
  UploadRisk risk = UploadRisk::low;
  std::string note;

  /// True when the row is needed by every build or by one of `targets`.
  bool neededFor(const std::set<BuildTarget>& wanted) const;
  bool operator==(const DefaultHost&) const = default;
};

/// A host that one coding-agent command line needs.
struct AgentHost {
  std::string host;
  AgentHostAccess access = AgentHostAccess::always;
  std::string purpose;
  UploadRisk risk = UploadRisk::low;
  std::string note;
  bool operator==(const AgentHost&) const = default;
};

/// The catalogue of build hosts.
struct SandboxDefaults {
  /// Every row, in order.
  static const std::vector<DefaultHost>& table();
  /// The rows needed for `targets`, in table order (the `all` rows always).
  static std::vector<DefaultHost> hostsFor(const std::set<BuildTarget>& targets);
  static HostAllowList composeAllowedHosts(const std::set<BuildTarget>& targets,
                                           const std::vector<std::string>& userAdded = {});
};

/// The catalogue of hosts each coding-agent command line needs.
struct AgentHostCatalog {
  static const std::vector<AgentHost>& of(AgentCli cli);
  static std::vector<AgentHost> defaultHosts(AgentCli cli);
  static std::vector<AgentHost> loginHosts(AgentCli cli);
  /// The first row whose host equals `host` trimmed and lower-cased.
  static std::optional<AgentHost> lookup(AgentCli cli, std::string_view host);
};

/// The network an agent task may use: its command line's hosts, the sign-in hosts when
/// `login`, the build hosts when `build`.
struct AgentNetworkPolicy {
  AgentCli cli = AgentCli::claude;
  bool build = false;
  bool login = false;

  /// The command line's name, then "login", then "build", joined with "+".
  std::string key() const;
  std::vector<AgentHost> providerHosts() const;
  std::vector<DefaultHost> buildHosts() const;
  HostAllowList allowList() const;
  /// "AgentNetworkPolicy(" key ")".
  std::string toString() const { return "AgentNetworkPolicy(" + key() + ")"; }

  bool operator==(const AgentNetworkPolicy&) const = default;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::BuildTarget> {
  static constexpr std::string_view type = "BuildTarget";
  static constexpr std::array<std::string_view, 3> values{"all", "android", "applePlatform"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::UploadRisk> {
  static constexpr std::string_view type = "UploadRisk";
  static constexpr std::array<std::string_view, 3> values{"low", "medium", "high"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::AgentHostAccess> {
  static constexpr std::string_view type = "AgentHostAccess";
  static constexpr std::array<std::string_view, 3> values{"always", "loginOnly", "denied"};
};

template <>
struct std::hash<tarvik::AgentNetworkPolicy> {
  std::size_t operator()(const tarvik::AgentNetworkPolicy& p) const {
    return tarvik::platform::hashOf(p.cli, p.build, p.login);
  }
};
template <>
struct std::hash<tarvik::AgentHost> {
  std::size_t operator()(const tarvik::AgentHost& h) const {
    return tarvik::platform::hashOf(h.host, h.access, h.purpose, h.risk, h.note);
  }
};
template <>
struct std::hash<tarvik::DefaultHost> {
  std::size_t operator()(const tarvik::DefaultHost& h) const {
    std::vector<tarvik::BuildTarget> targets(h.targets.begin(), h.targets.end());
    return tarvik::platform::hashOf(h.host, targets, h.purpose, h.risk, h.note);
  }
};
