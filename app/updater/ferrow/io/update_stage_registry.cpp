#include "app/updater/ferrow/io/update_stage_registry.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <optional>
#include <system_error>

namespace tarvik {

namespace fs = std::filesystem;

VerifiedStageRegistry& VerifiedStageRegistry::shared() {
  static VerifiedStageRegistry registry;
  return registry;
}

awaitable<void> VerifiedStageRegistry::retainVerifiedStage(std::int64_t generation, UpdateOwnerToken owner,
                                                           fs::path stage, fs::path stagingPath,
                                                           StagedUpdateProvenanceState state) {
  auto resolve = [stage = std::move(stage), stagingPath = std::move(stagingPath)] {
    return std::pair{fs::canonical(stage), fs::canonical(stagingPath)};
  };
  auto [canonicalStage, canonicalStaging] = co_await platform::runOffLoop(std::move(resolve));
  RetainedVerifiedStage retained{
      .stagingPath = canonicalStaging, .state = std::move(state), .owner = std::move(owner), .generation = generation};
  verifiedStages_.insert_or_assign(canonicalStage.native(), retained);
  verifiedStages_.insert_or_assign(canonicalStaging.native(), std::move(retained));
}

awaitable<RetainedVerifiedStage> VerifiedStageRegistry::claimRetainedVerifiedStageForDispatch(
    std::string expectedPackageId, std::int64_t generation, UpdateOwnerToken owner, UpdateStageResult& result) {
  if (result.claimedForDispatch) throw platform::StateError("Staged update has already been claimed for dispatch.");
  if (owner != result.owner || generation != result.generation) {
    result.claimedForDispatch = true;
    throw platform::StateError("Staged update belongs to a different update session.");
  }
  result.claimedForDispatch = true;
  if (result.descriptor.packageId != expectedPackageId) {
    throw platform::StateError("Staged update package identity does not match the persisted request.");
  }
  // The result is only read before the first suspension; what follows works on copies.
  const std::string expectedSha256 = result.provenanceSha256;
  const std::string expectedProvenance = result.provenance.canonicalJson();
  auto resolve = [path = result.stagingPath]() -> std::optional<fs::path> {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error)) || error) return std::nullopt;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
  };
  const std::optional<fs::path> canonical = co_await platform::runOffLoop(std::move(resolve));
  if (!canonical) throw platform::StateError("Staged update path is not a directory.");
  const auto found = verifiedStages_.find(canonical->native());
  if (found == verifiedStages_.end() || found->second.owner != owner || found->second.generation != generation ||
      found->second.state.sha256 != expectedSha256 ||
      found->second.state.provenance.canonicalJson() != expectedProvenance) {
    throw platform::StateError("Retained verified stage provenance is unavailable.");
  }
  co_return found->second;
}

}  // namespace tarvik
