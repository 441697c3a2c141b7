#pragma once

#include "app/updater/ferrow/core/feed/desktop_version_info.hpp"
#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"
#include "app/updater/ferrow/core/release_signatures.hpp"
#include "app/updater/ferrow/io/safe_zip_extractor.hpp"
#include "app/updater/ferrow/io/update_stage.hpp"
#include "app/updater/ferrow/io/update_stage_registry.hpp"
#include "app/updater/ferrow/io/update_transport.hpp"
#include "app/updater/ferrow/io/update_transport_http.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class Clock;
class HttpClient;
}  // namespace tarvik::platform

namespace tarvik {

/// What every update client of one process shares: the HTTP client and clock its
/// transport uses, where stages and the check's temporary folders go, and the registry of
/// verified stages.
struct UpdateClientEnvironment {
  platform::HttpClient* http = nullptr;
  platform::Clock* clock = nullptr;
  /// The private folder of stages and of the checks' temporary folders.
  std::filesystem::path stagingParent = defaultStagingParent();
  VerifiedStageRegistry* registry = &VerifiedStageRegistry::shared();
  std::string platformName = "linux";
  UpdateRetryPolicy retryPolicy{};
  /// The pauses between attempts; waits on the clock when empty.
  HttpUpdateTransport::Delay retryDelay{};
};

/// The outcome of one check: consumed once by a download of the client that made it.
struct UpdateCheckResult {
  UpdateOwnerToken owner;
  std::int64_t generation = 0;
  bool used = false;
  ReleaseIndex index;
  ReleaseIndexItem item;
  ReleaseDescriptor descriptor;
};

/// Progress of a download: bytes in the file so far and the expected total, if known.
using UpdateDownloadProgress = std::function<void(std::int64_t received, std::optional<std::int64_t> total)>;

/// One check of the signed feed, and the download, verification and staging of what it
/// selected. Each check makes a new client; its results carry its owner token.
class UpdateClient {
 public:
  static constexpr std::int64_t kMaxFeedDocumentBytes = 4194304;

  /// Throws `ArgumentError` for a blank package id and what `normalizeReleasePublicKeys`
  /// throws for a bad key set.
  UpdateClient(std::string feedUrl, DesktopVersionInfo runningVersion, std::string_view expectedPackageId,
               const ReleasePublicKeys& keys, UpdateClientEnvironment environment);

  const std::string& feedUrl() const { return feedUrl_; }
  const std::string& expectedPackageId() const { return expectedPackageId_; }
  const std::string& platformName() const { return environment_.platformName; }
  const std::string& channel() const { return channel_; }
  const UpdateOwnerToken& owner() const { return owner_; }
  std::int64_t checkGeneration() const { return generation_; }
  VerifiedStageRegistry& registry() const { return *environment_.registry; }
  const std::filesystem::path& stagingParent() const { return environment_.stagingParent; }

  /// Reads and verifies the index, selects an item and reads and verifies its
  /// descriptor. None when nothing newer is eligible, when the descriptor belongs to
  /// another platform or channel, or when it needs a newer updater.
  awaitable<std::optional<UpdateCheckResult>> checkForUpdate();

  /// Claims `result`, downloads its artifact into a new stage, proves it and unpacks it,
  /// and writes the manifest and the provenance marker. Any failure once the stage exists
  /// deletes it. `result` must outlive the call.
  awaitable<UpdateStageResult> downloadVerifyAndStage(UpdateCheckResult& result,
                                                      UpdateDownloadProgress onProgress = {});

  /// Marks `result` used and returns it when it is this client's latest and unused;
  /// `StateError` otherwise.
  UpdateCheckResult& claimCheckResult(UpdateCheckResult& result) const;

 private:
  awaitable<void> downloadFeedDocument(const std::string& url, const std::filesystem::path& file);

  std::string feedUrl_;
  DesktopVersionInfo runningVersion_;
  std::string expectedPackageId_;
  ReleasePublicKeys keys_;
  UpdateClientEnvironment environment_;
  std::string channel_ = "stable";
  UpdateOwnerToken owner_ = std::make_shared<const UpdateClientIdentity>();
  std::int64_t generation_ = 0;
  std::unique_ptr<HttpUpdateTransport> httpTransport_;
  std::unique_ptr<CompositeUpdateTransport> transport_;
  ArtifactVerifier verifier_;
  Ed25519ReleaseIndexSignatureVerifier indexVerifier_;
  SafeZipExtractor extractor_;
};

/// Proves a downloaded artifact: its address by the artifact rule, then its length, then
/// its SHA-256 (read as a stream, off the loop). Length and digest failures are
/// `std::filesystem::filesystem_error`s carrying the file.
awaitable<void> verifyArtifactFile(ReleaseArtifact artifact, std::filesystem::path file);

/// The release manifest's bytes: the descriptor's JSON with every object's keys sorted,
/// compact, no final line break.
std::string releaseManifestBytes(const ReleaseDescriptor& descriptor);

inline constexpr std::string_view kReleaseManifestFileName = ".ferrow_release_manifest.json";

}  // namespace tarvik
