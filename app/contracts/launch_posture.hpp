#pragma once

#include "app/contracts/repository_key.hpp"
#include "app/contracts/workspace_trust.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/hash.hpp"

#include <functional>
#include <string>
#include <variant>

namespace tarvik {

/// An agent runs in a repository the user trusts.
struct TrustedLaunch {
  RepositoryKey repository;
  /// The real path of the working tree the agent runs in (may be a linked worktree).
  std::string workTree;
  bool operator==(const TrustedLaunch&) const = default;
};

/// An agent runs in a repository the user does not trust: read-only, ignoring the
/// configuration the repository supplies.
struct RestrictedLaunch {
  RepositoryKey repository;
  std::string workTree;
  bool operator==(const RestrictedLaunch&) const = default;
};

using LaunchPosture = std::variant<TrustedLaunch, RestrictedLaunch>;

/// Looks up the recorded trust of a repository.
using TrustLookup = std::function<awaitable<WorkspaceTrust>(const RepositoryKey&)>;

/// The posture for an agent in `workTree` of the repository `repository`. A lookup that
/// fails never blocks a launch: it gives a restricted posture.
awaitable<LaunchPosture> resolveLaunchPosture(std::string workTree, RepositoryKey repository, TrustLookup trustOf);

}  // namespace tarvik

template <>
struct std::hash<tarvik::TrustedLaunch> {
  std::size_t operator()(const tarvik::TrustedLaunch& p) const {
    return tarvik::platform::hashOf(p.repository, p.workTree);
  }
};
template <>
struct std::hash<tarvik::RestrictedLaunch> {
  std::size_t operator()(const tarvik::RestrictedLaunch& p) const {
    return tarvik::platform::hashOf(p.repository, p.workTree);
  }
};
