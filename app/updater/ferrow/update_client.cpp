#include "app/updater/ferrow/update_client.hpp"

#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "app/updater/ferrow/io/update_stage.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A new private folder "ferrow_index_<random>" below the staging parent.
fs::path clientMakeIndexFolder(const fs::path& parent) {
  std::string pattern = (parent / (std::string(kUpdateCheckFolderPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw fs::filesystem_error("Could not create the update check folder", fs::path(pattern),
                               std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

// Removes a folder of ours below `parent` without following any link inside it.
void clientRemoveBelow(const fs::path& parent, const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(folder, error))) return;
  platform::BeneathDirectory::open(parent)->removeTree(folder.filename().string());
}

ordered_json clientReadJsonObject(const fs::path& file, std::string_view name) {
  const std::string bytes = platform::readFileBytes(file, UpdateClient::kMaxFeedDocumentBytes);
  ordered_json json;
  try {
    json = readSignedJson(bytes);
  } catch (const platform::canonical::JsonError&) {
    throw platform::FormatError(std::string(name) + " is not valid JSON.");
  }
  if (!json.is_object()) throw FeedTypeError(name, "object", feed_json::typeName(json));
  return json;
}

std::string clientArtifactFileName(std::string_view kind) {
  if (kind == "innoInstaller") return "artifact.exe";
  if (kind == "dmg") return "artifact.dmg";
  if (kind == "pkgInstaller") return "artifact.pkg";
  return ".ferrow_artifact.zip";
}

[[noreturn]] void clientArtifactMismatch(const std::string& message, const fs::path& file) {
  throw fs::filesystem_error(message, file, std::make_error_code(std::errc::invalid_argument));
}

}  // namespace

std::string releaseManifestBytes(const ReleaseDescriptor& descriptor) { return descriptor.canonicalManifestBytes(); }

/// The install identity of the package: the install helper replaces an installed folder
/// only with a stage that carries the same identity as the folder.
std::string installIdentityMarkerBytes(const std::string& packageId) {
  return canonicalJsonBytes(nlohmann::ordered_json{{"packageId", packageId}, {"schemaVersion", 1}});
}
constexpr const char* kInstallIdentityMarkerFileName = ".ferrow_install_identity.json";

awaitable<void> verifyArtifactFile(ReleaseArtifact artifact, fs::path file) {
  verifyArtifactUrl(artifact.url);
  auto prove = [artifact = std::move(artifact), file = std::move(file)] {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) throw fs::filesystem_error("Cannot open artifact", file, std::error_code(errno, std::generic_category()));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      throw fs::filesystem_error("Artifact is not a regular file", file, std::make_error_code(std::errc::invalid_argument));
    }
    if (static_cast<std::int64_t>(info.st_size) != artifact.length) {
      clientArtifactMismatch("Artifact length mismatch: expected " + std::to_string(artifact.length) + ", got " +
                                 std::to_string(info.st_size),
                             file);
    }
    platform::Sha256 hash;
    std::string buffer(1 << 20, '\0');
    std::int64_t total = 0;
    for (;;) {
      const auto got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw fs::filesystem_error("Cannot read artifact", file, std::error_code(errno, std::generic_category()));
      if (got == 0) break;
      hash.update(buffer.data(), static_cast<std::size_t>(got));
      total += got;
    }
    if (total != artifact.length) {
      clientArtifactMismatch("Artifact length mismatch: expected " + std::to_string(artifact.length) + ", got " +
                                 std::to_string(total),
                             file);
    }
    const std::string digest = platform::toHex(hash.finish());
    if (digest != artifact.sha256) {
      clientArtifactMismatch("Artifact SHA-256 mismatch: expected " + artifact.sha256 + ", got " + digest, file);
    }
  };
  co_await platform::runOffLoop(std::move(prove));
}

UpdateClient::UpdateClient(std::string feedUrl, DesktopVersionInfo runningVersion, std::string_view expectedPackageId,
                           const ReleasePublicKeys& keys, UpdateClientEnvironment environment)
    : feedUrl_(std::move(feedUrl)),
      runningVersion_(std::move(runningVersion)),
      expectedPackageId_(normalizeExpectedPackageId(expectedPackageId)),
      keys_(normalizeReleasePublicKeys(keys)),
      environment_(std::move(environment)),
      verifier_(requireEd25519Signature(keys_)),
      indexVerifier_(keys_) {
  if (environment_.http == nullptr || environment_.clock == nullptr) {
    throw platform::ArgumentError("environment", "needs an HTTP client and a clock");
  }
  httpTransport_ = std::make_unique<HttpUpdateTransport>(*environment_.http, *environment_.clock,
                                                         environment_.retryPolicy, environment_.retryDelay);
  transport_ = std::make_unique<CompositeUpdateTransport>(*httpTransport_);
}

awaitable<void> UpdateClient::downloadFeedDocument(const std::string& url, const fs::path& file) {
  co_await transport_->downloadBounded(url, file, kMaxFeedDocumentBytes);
}

awaitable<std::optional<UpdateCheckResult>> UpdateClient::checkForUpdate() {
  const std::int64_t generation = ++generation_;
  const fs::path parent = environment_.stagingParent;
  co_await ensureStagingParent(parent);
  co_await platform::runOffLoop([parent] { sweepAbandonedUpdateCheckFoldersBlocking(parent); });
  const fs::path folder = clientMakeIndexFolder(parent);

  std::optional<UpdateCheckResult> result;
  std::exception_ptr failure;
  platform::UniqueFd lease;
  try {
    lease = leaseUpdateCheckFolderBlocking(folder);
    co_await downloadFeedDocument(feedUrl_, folder / "app-archive.json");
    const auto indexJson = clientReadJsonObject(folder / "app-archive.json", "app-archive.json");
    ReleaseIndex index = ReleaseIndex::fromJson(indexJson);
    if (!indexVerifier_.verify(index)) throw platform::FormatError("app-archive.json signature verification failed.");
    auto item = selectReleaseIndexItem(runningVersion_, index, environment_.platformName, channel_);
    if (item) {
      co_await downloadFeedDocument(item->release, folder / "release.json");
      const auto descriptorJson = clientReadJsonObject(folder / "release.json", "release.json");
      ReleaseDescriptor descriptor = ReleaseDescriptor::fromJson(descriptorJson);
      verifier_.verifyDescriptor(descriptor);
      if (descriptor.platform == environment_.platformName && descriptor.channel == channel_) {
        verifyDescriptorPackageId(descriptor, expectedPackageId_);
        verifyDescriptorMatchesIndexItem(descriptor, *item);
        if (descriptorPolicyAllowsUpdate(descriptor)) {
          result = UpdateCheckResult{owner_, generation, false, std::move(index), std::move(*item), std::move(descriptor)};
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  auto removeFolder = [parent, folder] { clientRemoveBelow(parent, folder); };
  std::exception_ptr cleanupFailure;
  try {
    co_await platform::runOffLoop(std::move(removeFolder));
  } catch (...) {
    cleanupFailure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (cleanupFailure) std::rethrow_exception(cleanupFailure);
  co_return result;
}

UpdateCheckResult& UpdateClient::claimCheckResult(UpdateCheckResult& result) const {
  if (result.owner.get() != owner_.get()) {
    result.used = true;
    throw platform::StateError("Update check result was created by a different UpdateClient.");
  }
  if (result.generation == generation_) {
    if (result.used) throw platform::StateError("Update check result has already been used.");
    result.used = true;
    return result;
  }
  result.used = true;
  throw platform::StateError("Update check result is stale.");
}

awaitable<UpdateStageResult> UpdateClient::downloadVerifyAndStage(UpdateCheckResult& checked,
                                                                  UpdateDownloadProgress onProgress) {
  const UpdateCheckResult& result = claimCheckResult(checked);
  const ReleaseDescriptor descriptor = result.descriptor;
  const std::int64_t generation = result.generation;
  verifier_.verifyDescriptor(descriptor);
  if (descriptor.packageId != expectedPackageId_) {
    throw platform::StateError("Checked release package identity no longer matches this client.");
  }
  if (!supportsRequiredUpdaterVersion(descriptor)) {
    throw platform::UnsupportedError("release.json requires ferrow " + descriptor.minimumUpdaterVersion + " or newer.");
  }

  const fs::path parent = environment_.stagingParent;
  co_await ensureStagingParent(parent);
  co_await cleanupStaleFerrowStagingDirectories(parent, *environment_.clock);
  const fs::path stage = co_await createOwnedStagingDirectory(parent);
  const std::string nonce = stage.filename().string().substr(kStageNamePrefix.size());

  std::optional<UpdateStageResult> staged;
  std::exception_ptr failure;
  try {
    const std::string downloadedName = clientArtifactFileName(descriptor.artifact.kind);
    const fs::path downloaded = stage / downloadedName;
    co_await transport_->downloadBounded(descriptor.artifact.url, downloaded, descriptor.artifact.length,
                                         std::move(onProgress));
    co_await verifyArtifactFile(descriptor.artifact, downloaded);

    const auto stageDirectory = platform::BeneathDirectory::open(stage);
    fs::path stagingPath = stage;
    bool writeManifest = false;
    const std::string& kind = descriptor.artifact.kind;
    if (kind == "innoInstaller") {
      if (descriptor.platform != "windows") {
        throw platform::UnsupportedError("Inno installer updates are only supported on Windows.");
      }
      stageDirectory->rename(downloadedName, "installer.exe", platform::BeneathRename::noReplace);
      writeManifest = true;
    } else if (kind == "dmg") {
      throw platform::UnsupportedError("DMG updates are only supported on macOS.");
    } else if (kind == "pkgInstaller") {
      throw platform::UnsupportedError("PKG installer updates are only supported on macOS.");
    } else {
      co_await extractor_.extract(downloaded, stage, descriptor.platform);
      writeManifest = descriptor.platform == "macos" || descriptor.platform == "windows" ||
                      descriptor.platform == "linux";
      if (kind == "zip") {
        stageDirectory->createFile(kInstallIdentityMarkerFileName, installIdentityMarkerBytes(descriptor.packageId), 0644);
      }
    }
    if (writeManifest) {
      stageDirectory->createFile(kReleaseManifestFileName, releaseManifestBytes(descriptor), 0644);
    }

    StageProvenanceRequest request{descriptor.artifact.sha256, canonicalJsonSha256(descriptor.toJson()), nonce,
                                   descriptor.packageId};
    const auto state = co_await writeStagedUpdateProvenance(std::move(request), stage);
    co_await environment_.registry->retainVerifiedStage(generation, owner_, stage, stagingPath, state);
    UpdateStageResult stageResult;
    stageResult.owner = owner_;
    stageResult.generation = generation;
    stageResult.descriptor = descriptor;
    stageResult.stagingPath = stagingPath;
    stageResult.provenanceSha256 = state.sha256;
    stageResult.provenance = state.provenance;
    staged = std::move(stageResult);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto removeStage = [parent, stage] { clientRemoveBelow(parent, stage); };
    try {
      co_await platform::runOffLoop(std::move(removeStage));
    } catch (...) {
      platform::ignoreFailure("tarvik.update.client", "the download's own error is the one reported");
    }
    std::rethrow_exception(failure);
  }
  co_return std::move(*staged);
}

}  // namespace tarvik
