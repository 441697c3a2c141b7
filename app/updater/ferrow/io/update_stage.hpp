#pragma once

#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/fs_beneath/beneath_directory.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
}

namespace tarvik {

// A stage is a folder "ferrow_stage_<nonce>" directly below the staging parent, made for one
// download. Once complete it gets a provenance marker binding its name, the release and an
// inventory of everything in it; from then on the stage is only trusted, and only deleted,
// while it still matches that marker exactly.
//
// Every path is first resolved to a real folder: the staging parent and the stage itself
// must not be links. Below them each file operation goes through a held directory
// descriptor that never follows a link (`BeneathDirectory`), so a link planted in the
// parent or in a stage is read as a link and never leads elsewhere. Names that are not
// valid UTF-8 are refused. Refusals of the stage rules are `FormatError`s; refusals about
// the file system are `std::filesystem::filesystem_error`s carrying the path.
//
// The `awaitable` forms run their disk work off the event loop; the `...Blocking` forms are
// for callers already off it.

/// Draws the 16 nonce bytes; the default is the secure random source.
using StageRandomSource = std::function<StageNonceBytes()>;
StageNonceBytes secureStageNonceBytes();

/// The user's private staging parent, $XDG_CACHE_HOME/tarvik/updates.
std::filesystem::path defaultStagingParent();
/// Creates `parent` and its missing ancestors with mode 0700 and narrows an existing
/// `parent` of ours to 0700. A link or a non-folder at `parent` is refused, and so is a
/// parent below a folder of another user (other than root) or below a folder that others
/// may write to without its sticky bit: the folders above could be swapped.
void ensureStagingParentBlocking(const std::filesystem::path& parent);
awaitable<void> ensureStagingParent(std::filesystem::path parent);

/// The path resolved (links followed, normalised) after checking that the path itself is a
/// folder and not a link; otherwise a file-system error "<label> must be a real directory.".
std::filesystem::path canonicalRealDirectory(const std::filesystem::path& path, std::string_view label);

/// Creates a new empty stage below `parent` (which must be a real folder and not a
/// filesystem root), exclusively, mode 0700. Returns its canonical path.
std::filesystem::path createOwnedStagingDirectoryBlocking(const std::filesystem::path& parent,
                                                          const StageRandomSource& random = secureStageNonceBytes);
awaitable<std::filesystem::path> createOwnedStagingDirectory(std::filesystem::path parent,
                                                             StageRandomSource random = secureStageNonceBytes);

/// The release a stage's marker binds it to.
struct StageProvenanceRequest {
  std::string artifactSha256;
  std::string descriptorSha256;
  std::string nonce;
  std::string packageId;
};

/// Inventories the stage and writes its marker, once, flushed to disk; fails when a marker
/// is already there.
StagedUpdateProvenanceState writeStagedUpdateProvenanceBlocking(const StageProvenanceRequest& request,
                                                                const std::filesystem::path& stage);
awaitable<StagedUpdateProvenanceState> writeStagedUpdateProvenance(StageProvenanceRequest request,
                                                                   std::filesystem::path stage);

/// Reads and checks a stage's marker, including that the folder carries the marker's nonce.
StagedUpdateProvenanceState readStagedUpdateProvenanceBlocking(const std::filesystem::path& stage);
awaitable<StagedUpdateProvenanceState> readStagedUpdateProvenance(std::filesystem::path stage);

/// The stage's current inventory, sorted by path bytes; the marker is left out.
std::vector<StagedUpdateProvenanceEntry> inventoryStageBlocking(const std::filesystem::path& stage);

/// Checks that the marker still has `expectedSha256` as its digest and that the stage
/// still holds exactly what it lists ("Staged update inventory changed." otherwise). With
/// `allowMissingEntries` listed entries may be gone, but nothing may be new or changed.
/// Returns the recorded provenance.
StagedUpdateProvenance verifyStagedUpdateProvenanceBlocking(bool allowMissingEntries, std::string_view expectedSha256,
                                                            const std::filesystem::path& stage);
awaitable<StagedUpdateProvenance> verifyStagedUpdateProvenance(bool allowMissingEntries, std::string expectedSha256,
                                                               std::filesystem::path stage);

/// Deletes a stage only when it is a direct child of `parent`, named after `nonce`, holds a
/// marker with that nonce and still matches it; any refusal leaves the stage untouched.
void deleteOwnedStagingDirectoryBlocking(std::string_view nonce, const std::filesystem::path& parent,
                                         const std::filesystem::path& stage, bool allowMissingEntries = false);
awaitable<void> deleteOwnedStagingDirectory(std::string nonce, std::filesystem::path parent,
                                            std::filesystem::path stage, bool allowMissingEntries = false);

/// What a sweep did: the stages it deleted, and those it could not look at or delete for
/// a file-system reason (both as canonical paths).
struct StagingDirectoryCleanupReport {
  std::vector<std::filesystem::path> removed;
  std::vector<std::filesystem::path> failed;
  bool operator==(const StagingDirectoryCleanupReport&) const = default;
};

/// The working folder of one update check below the staging parent is this prefix and six
/// letters or digits.
inline constexpr std::string_view kUpdateCheckFolderPrefix = "ferrow_index_";
bool isUpdateCheckFolderName(std::string_view name);
/// A check holds its working folder by an exclusive lock on the open folder for as long as
/// it runs; the lock goes with the descriptor, also when the process dies. Throws
/// `filesystem_error` when the folder cannot be opened or another check holds it.
platform::UniqueFd leaseUpdateCheckFolderBlocking(const std::filesystem::path& folder);
/// Removes every check working folder of ours below `parent` that no running check holds,
/// whatever its age: a crashed check's folder goes at the start of the next check. Returns
/// the folders removed; one that fails to go stays for the next sweep.
std::vector<std::filesystem::path> sweepAbandonedUpdateCheckFoldersBlocking(const std::filesystem::path& parent);

/// How old a stage must be before a sweep may delete it.
inline constexpr std::chrono::seconds kStaleStageAge{604800};

/// Deletes the stages below `parent` last modified more than 7 days before `now` that
/// still match their markers exactly, and the update checks' working folders of ours that
/// old (a check a crash cut short). Stages without a valid marker, or changed since it
/// was written, are left in place silently; a missing parent gives an empty report.
StagingDirectoryCleanupReport cleanupStaleFerrowStagingDirectoriesBlocking(const std::filesystem::path& parent,
                                                                           std::chrono::system_clock::time_point now);
/// The same, at the clock's calendar time.
awaitable<StagingDirectoryCleanupReport> cleanupStaleFerrowStagingDirectories(std::filesystem::path parent,
                                                                              const platform::Clock& clock);

}  // namespace tarvik
