#pragma once

#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tarvik {

/// The identity of one update client. Owners are compared by the object, never by value,
/// and a token is held as long as anything names it, so no later client can share it.
struct UpdateClientIdentity {};
using UpdateOwnerToken = std::shared_ptr<const UpdateClientIdentity>;

/// A stage that was verified and finalised in this process, as the registry keeps it.
struct RetainedVerifiedStage {
  /// The staging path, canonical (links resolved).
  std::filesystem::path stagingPath;
  StagedUpdateProvenanceState state;
  UpdateOwnerToken owner;
  std::int64_t generation = 0;
};

/// A downloaded, staged release on its way to the install helper.
struct UpdateStageResult {
  /// Set by the first claim, successful or not; a result is dispatched at most once.
  bool claimedForDispatch = false;
  UpdateOwnerToken owner;
  std::int64_t generation = 0;
  ReleaseDescriptor descriptor;
  /// The path the install helper is given: the stage folder itself.
  std::filesystem::path stagingPath;
  std::string provenanceSha256;
  StagedUpdateProvenance provenance;
};

/// Stages verified and finalised in this process, by canonical path, so that the install
/// hand-off can prove that a stage result came from this process and from the client that
/// asks, and dispatch it exactly once. It lives only in memory and is never cleared: after
/// a restart no stage can be claimed. Used only on the event loop; the disk work of its
/// operations runs off it.
class VerifiedStageRegistry {
 public:
  /// The process's one registry.
  static VerifiedStageRegistry& shared();

  /// Keeps `state` for the stage, under the canonical paths of both `stage` and
  /// `stagingPath`; a later stage at the same path replaces the entry.
  awaitable<void> retainVerifiedStage(std::int64_t generation, UpdateOwnerToken owner, std::filesystem::path stage,
                                      std::filesystem::path stagingPath, StagedUpdateProvenanceState state);

  /// Marks `result` claimed (before anything else can fail, so a refused result can never
  /// be claimed later) and returns the retained entry that proves it: same owner and
  /// generation, same package id, a real folder whose retained digest and provenance equal
  /// the result's. Refusals are `StateError`s. `result` must outlive the call.
  awaitable<RetainedVerifiedStage> claimRetainedVerifiedStageForDispatch(std::string expectedPackageId,
                                                                         std::int64_t generation,
                                                                         UpdateOwnerToken owner,
                                                                         UpdateStageResult& result);

 private:
  std::map<std::string, RetainedVerifiedStage> verifiedStages_;
};

}  // namespace tarvik
