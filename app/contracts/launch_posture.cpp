#include "app/contracts/launch_posture.hpp"

#include <exception>
#include <optional>

namespace tarvik {

awaitable<LaunchPosture> resolveLaunchPosture(std::string workTree, RepositoryKey repository, TrustLookup trustOf) {
  WorkspaceTrust trust = WorkspaceTrust::untrusted;
  try {
    if (trustOf) {
      auto lookup = trustOf(repository);
      trust = co_await std::move(lookup);
    }
  } catch (const std::exception&) {
    trust = WorkspaceTrust::untrusted;
  }
  if (trust == WorkspaceTrust::trusted) co_return TrustedLaunch{std::move(repository), std::move(workTree)};
  co_return RestrictedLaunch{std::move(repository), std::move(workTree)};
}

}  // namespace tarvik
