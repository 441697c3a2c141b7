#include "app/updater/ferrow/io/update_stage.hpp"

#include "app/updater/ferrow/io/update_stage_registry.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kStageTestShaA(64, 'a');
const std::string kStageTestShaB(64, 'b');

/// The message of what `fn` throws: a format or state error's message, a file-system
/// error's full text; empty when it throws nothing.
std::string stageFailureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const platform::StateError& error) {
    return error.message();
  } catch (const fs::filesystem_error& error) {
    return error.what();
  }
  return "";
}

void stageWriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

void stageSetModified(const fs::path& path, std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                             {.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count(), .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class UpdateStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenSSL loads its configuration on first use and keeps that thread's error state for
    // the life of the process; let that happen here, not on a pool thread, whose state the
    // leak checker would report when the pool ends.
    platform::sha256("");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base = fs::temp_directory_path() / ("tarvik-update-stage-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(base);
    parent = base / "updates";
    fs::create_directories(parent);
    parent = fs::canonical(parent);
  }
  void TearDown() override { fs::remove_all(base); }

  static std::string nonceOf(const fs::path& stage) {
    return stage.filename().string().substr(kStageNamePrefix.size());
  }

  fs::path createStage() { return loop.runUntilComplete(createOwnedStagingDirectory(parent)); }

  /// A stage holding a small release: a folder with a file, a file, a link and the manifest.
  fs::path filledStage() {
    const fs::path stage = createStage();
    stageWriteFile(stage / ".ferrow_artifact.zip", "PK-archive");
    stageWriteFile(stage / "app" / "bin" / "tool", "#!/bin/sh\n");
    stageWriteFile(stage / "README", "read me");
    fs::create_symlink("app/bin", stage / "bin");
    stageWriteFile(stage / ".ferrow_release_manifest.json", "{}");
    return stage;
  }

  StagedUpdateProvenanceState finish(const fs::path& stage) {
    return loop.runUntilComplete(writeStagedUpdateProvenance({.artifactSha256 = kStageTestShaA,
                                                              .descriptorSha256 = kStageTestShaB,
                                                              .nonce = nonceOf(stage),
                                                              .packageId = "dev.tarvik.app"},
                                                             stage));
  }

  platform::EventLoop loop;
  fs::path base;
  fs::path parent;
};

TEST_F(UpdateStageTest, CreatesAPrivateStageNamedAfterTheInjectedNonce) {
  StageNonceBytes bytes;
  bytes.fill(0xA5);
  const auto random = [&] { return bytes; };
  const fs::path stage = loop.runUntilComplete(createOwnedStagingDirectory(parent, random));
  EXPECT_EQ(stage, parent / "ferrow_stage_a5a5a5a5-a5a5-45a5-a5a5-a5a5a5a5a5a5");
  EXPECT_EQ(fs::status(stage).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_THAT(stageFailureOf([&] { createOwnedStagingDirectoryBlocking(parent, random); }),
              HasSubstr("Owned staging child already exists."));

  fs::create_directories(base / "elsewhere");
  fs::create_directory_symlink(base / "elsewhere", base / "linked");
  EXPECT_THAT(stageFailureOf([&] { createOwnedStagingDirectoryBlocking(base / "linked"); }),
              HasSubstr("staging parent must be a real directory."));
  EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
  EXPECT_THAT(stageFailureOf([&] { createOwnedStagingDirectoryBlocking("/"); }),
              HasSubstr("Filesystem roots cannot be staging parents."));
}

TEST_F(UpdateStageTest, MarkerIsWrittenOnceAndReadsBack) {
  const fs::path stage = filledStage();
  stageWriteFile(stage / "app" / ".ferrow_stage_provenance.json", "listed: only the top one is the marker");
  const StagedUpdateProvenanceState written = finish(stage);

  std::ifstream in(stage / ".ferrow_stage_provenance.json", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, written.provenance.canonicalJson());
  EXPECT_EQ(loop.runUntilComplete(readStagedUpdateProvenance(stage)), written);

  std::vector<std::string> paths;
  for (const auto& entry : written.provenance.entries) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{".ferrow_artifact.zip", ".ferrow_release_manifest.json", "README", "app",
                                             "app/.ferrow_stage_provenance.json", "app/bin", "app/bin/tool", "bin"}));
  const auto& link = written.provenance.entries.back();
  EXPECT_EQ(link.kind, StagedEntryKind::symlink);
  EXPECT_EQ(link.target, "app/bin");
  EXPECT_EQ(written.provenance.entries[2].length, 7);

  EXPECT_THAT(stageFailureOf([&] { finish(stage); }), HasSubstr("Stage provenance marker already exists."));
}

TEST_F(UpdateStageTest, InventorySortsByUnsignedPathBytes) {
  const fs::path stage = createStage();
  for (const std::string name : {"a\xC3\xA9", "az", "a-b", "B", "a/b"}) stageWriteFile(stage / name, "x");
  std::vector<std::string> paths;
  for (const auto& entry : inventoryStageBlocking(stage)) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"B", "a", "a-b", "a/b", "az", "a\xC3\xA9"}));
}

TEST_F(UpdateStageTest, WritingRefusesAnUnboundNameOrBadMetadata) {
  const fs::path stage = createStage();
  const std::string nonce = nonceOf(stage);
  const std::string other = "00000000-0000-4000-8000-000000000000";
  const auto writeWith = [&](StageProvenanceRequest request) {
    return stageFailureOf([&] { writeStagedUpdateProvenanceBlocking(request, stage); });
  };
  EXPECT_EQ(writeWith({kStageTestShaA, kStageTestShaB, other, "dev.tarvik.app"}),
            "Stage root is not bound to its marker nonce.");
  EXPECT_EQ(writeWith({kStageTestShaA, kStageTestShaB, " ", "dev.tarvik.app"}),
            "Stage root is not bound to its marker nonce.");
  EXPECT_EQ(writeWith({kStageTestShaA, kStageTestShaB, nonce, " \t"}), "Stage provenance metadata is invalid.");
  EXPECT_EQ(writeWith({"ABC", kStageTestShaB, nonce, "dev.tarvik.app"}), "Stage provenance metadata is invalid.");
  EXPECT_FALSE(fs::exists(stage / ".ferrow_stage_provenance.json"));
}

TEST_F(UpdateStageTest, ARenamedStageIsNoLongerBoundToItsMarker) {
  const fs::path stage = filledStage();
  const StagedUpdateProvenanceState state = finish(stage);
  const fs::path renamed = parent / "ferrow_stage_00000000-0000-4000-8000-000000000000";
  fs::rename(stage, renamed);
  EXPECT_EQ(stageFailureOf([&] { readStagedUpdateProvenanceBlocking(renamed); }),
            "Stage root is not bound to its marker nonce.");
  EXPECT_EQ(stageFailureOf([&] { verifyStagedUpdateProvenanceBlocking(false, state.sha256, renamed); }),
            "Stage root is not bound to its marker nonce.");
}

TEST_F(UpdateStageTest, VerificationNoticesEveryChange) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    bool strictPasses;
    bool lenientPasses;
  };
  const std::vector<Case> cases = {
      {"untouched", [](const fs::path&) {}, true, true},
      {"one byte changed", [](const fs::path& s) { stageWriteFile(s / "app" / "bin" / "tool", "#!/bin/sh\r"); }, false,
       false},
      {"file added", [](const fs::path& s) { stageWriteFile(s / "app" / "extra", ""); }, false, false},
      {"file removed", [](const fs::path& s) { fs::remove(s / "README"); }, false, true},
      {"link retargeted",
       [](const fs::path& s) {
         fs::remove(s / "bin");
         fs::create_symlink("app", s / "bin");
       },
       false, false},
      {"file became a folder",
       [](const fs::path& s) {
         fs::remove(s / "README");
         fs::create_directory(s / "README");
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stage = filledStage();
    const StagedUpdateProvenanceState state = finish(stage);
    c.change(stage);
    for (const bool allowMissing : {false, true}) {
      const std::string failure = stageFailureOf([&] {
        EXPECT_EQ(loop.runUntilComplete(verifyStagedUpdateProvenance(allowMissing, state.sha256, stage)),
                  state.provenance);
      });
      EXPECT_EQ(failure, (allowMissing ? c.lenientPasses : c.strictPasses) ? "" : "Staged update inventory changed.");
    }
  }
}

TEST_F(UpdateStageTest, VerificationChecksTheExpectedDigestFirst) {
  const fs::path stage = filledStage();
  finish(stage);
  EXPECT_EQ(stageFailureOf([&] { verifyStagedUpdateProvenanceBlocking(false, "abc", stage); }),
            "Expected provenance SHA-256 is invalid.");
  EXPECT_EQ(stageFailureOf([&] { verifyStagedUpdateProvenanceBlocking(false, kStageTestShaA, stage); }),
            "Stage provenance marker digest changed.");
  fs::remove(stage / ".ferrow_stage_provenance.json");
  fs::create_directory(stage / ".ferrow_stage_provenance.json");
  EXPECT_EQ(stageFailureOf([&] { verifyStagedUpdateProvenanceBlocking(false, kStageTestShaA, stage); }),
            "Stage provenance marker is missing or not a file.");
}

TEST_F(UpdateStageTest, InventoryRefusesWhatCannotBeStaged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"absolute link", [](const fs::path& s) { fs::create_symlink("/etc", s / "etc"); },
       "Invalid symlink target: /etc"},
      {"link upwards", [](const fs::path& s) { fs::create_symlink("../x", s / "up"); }, "Invalid symlink target: ../x"},
      {"backslash name", [](const fs::path& s) { stageWriteFile(s / "a\\b", ""); }, "Invalid inventory path: a\\b"},
      {"name not UTF-8", [](const fs::path& s) { stageWriteFile(s / "bad\xFF", ""); },
       "Invalid inventory path: bad\xEF\xBF\xBD"},
      {"pipe", [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "pipe").c_str(), 0600), 0); },
       "Unsupported staged filesystem entry."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path stage = createStage();
    c.plant(stage);
    EXPECT_THAT(stageFailureOf([&] { finish(stage); }), HasSubstr(c.failure));
    EXPECT_FALSE(fs::exists(stage / ".ferrow_stage_provenance.json"));
  }
}

TEST_F(UpdateStageTest, DeletesOnlyAProvenUnchangedStage) {
  const fs::path stage = filledStage();
  const std::string nonce = nonceOf(stage);
  finish(stage);
  fs::create_directories(base / "other");
  EXPECT_EQ(stageFailureOf([&] { deleteOwnedStagingDirectoryBlocking("nonce", parent, stage); }),
            "Owned staging cleanup nonce is invalid.");
  EXPECT_EQ(stageFailureOf([&] { deleteOwnedStagingDirectoryBlocking(nonce, base / "other", stage); }),
            "Owned staging cleanup path escapes parent.");
  EXPECT_EQ(stageFailureOf(
                [&] { deleteOwnedStagingDirectoryBlocking("00000000-0000-4000-8000-000000000000", parent, stage); }),
            "Stage root is not bound to its marker nonce.");
  fs::remove(stage / "README");
  EXPECT_EQ(stageFailureOf([&] { deleteOwnedStagingDirectoryBlocking(nonce, parent, stage); }),
            "Staged update inventory changed.");
  EXPECT_TRUE(fs::exists(stage / "app" / "bin" / "tool"));

  // After an install consumed some entries, the recovery may still delete the stage.
  loop.runUntilComplete(deleteOwnedStagingDirectory(nonce, parent, stage, true));
  EXPECT_FALSE(fs::exists(stage));
}

TEST_F(UpdateStageTest, SweepRemovesOnlyOldProvenStagesAndFollowsNoLink) {
  platform::FakeClock clock(loop.context());
  const auto now = clock.wallNow();
  const auto daysAgo = [&](int days) { return now - std::chrono::hours(24 * days); };

  const fs::path recent = filledStage();
  finish(recent);
  stageSetModified(recent, daysAgo(6));
  const fs::path old = filledStage();
  finish(old);
  stageSetModified(old, daysAgo(8));
  const fs::path unmarked = filledStage();
  stageSetModified(unmarked, daysAgo(8));
  const fs::path changed = filledStage();
  finish(changed);
  stageWriteFile(changed / "README", "changed");
  stageSetModified(changed, daysAgo(8));
  const fs::path foreign = parent / "other_folder";
  fs::create_directory(foreign);
  stageSetModified(foreign, daysAgo(30));

  // A check's working folder a crash left behind goes; one of a check still running, or
  // only named like one, stays.
  const fs::path leftCheck = parent / "ferrow_index_a1B2c3";
  fs::create_directories(leftCheck / "feed");
  stageWriteFile(leftCheck / "feed" / "index.json", "{}");
  stageSetModified(leftCheck, daysAgo(8));
  const fs::path runningCheck = parent / "ferrow_index_Zz9Yy8";
  fs::create_directory(runningCheck);
  stageSetModified(runningCheck, daysAgo(1));
  const fs::path oddCheck = parent / "ferrow_index_notmkdtemp";
  fs::create_directory(oddCheck);
  stageSetModified(oddCheck, daysAgo(30));

  // A valid old stage outside the parent, reachable only through a link planted in it.
  fs::create_directories(base / "outside");
  const fs::path outside = loop.runUntilComplete(createOwnedStagingDirectory(base / "outside"));
  finish(outside);
  stageSetModified(outside, daysAgo(8));
  fs::create_directory_symlink(outside, parent / outside.filename());

  const StagingDirectoryCleanupReport report =
      loop.runUntilComplete(cleanupStaleFerrowStagingDirectories(parent, clock));
  EXPECT_THAT(report.removed, ::testing::UnorderedElementsAre(old, leftCheck));
  EXPECT_TRUE(report.failed.empty());
  for (const auto& kept : {recent, unmarked, changed, foreign, outside, runningCheck, oddCheck}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(parent / outside.filename()));

  EXPECT_EQ(loop.runUntilComplete(cleanupStaleFerrowStagingDirectories(base / "missing", clock)),
            StagingDirectoryCleanupReport{});
}

TEST_F(UpdateStageTest, StagingParentIsPrivateAndNeverALink) {
  const fs::path cache = base / "cache" / "tarvik" / "updates";
  loop.runUntilComplete(ensureStagingParent(cache));
  for (const auto& folder : {base / "cache", base / "cache" / "tarvik", cache}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
  fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ensureStagingParentBlocking(cache);
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);

  // A parent of another user is refused and left as it was.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
    fs::permissions(cache, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    try {
      ensureStagingParentBlocking(cache);
      ADD_FAILURE() << "a foreign staging parent was accepted";
    } catch (const fs::filesystem_error& error) {
      EXPECT_NE(std::string_view(error.what()).find("Staging parent belongs to another user."), std::string_view::npos)
          << error.what();
    }
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_EQ(::chown(cache.c_str(), 0, 0), 0);
  }

  // A link planted where the parent belongs is refused, and its target left as it was.
  fs::remove(cache);
  fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_directory_symlink(parent, cache);
  EXPECT_THROW(ensureStagingParentBlocking(cache), fs::filesystem_error);
  EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// A check that crashed left its working folder behind; the next check removes it at once,
// whatever its age, and leaves alone the folder of a check that is still running.
TEST_F(UpdateStageTest, AbandonedCheckFoldersGoAtTheStartOfTheNextCheck) {
  const fs::path parent = base / "updates";
  ensureStagingParentBlocking(parent);
  const fs::path crashed = parent / "ferrow_index_a1B2c3";
  fs::create_directories(crashed / "feed");
  stageWriteFile(crashed / "feed" / "app-archive.json", "{}");
  const fs::path running = parent / "ferrow_index_Zz9Yy8";
  fs::create_directory(running);
  const platform::UniqueFd lease = leaseUpdateCheckFolderBlocking(running);
  const fs::path other = parent / "ferrow_index_notmkdtemp";
  fs::create_directory(other);
  const fs::path link = parent / "ferrow_index_LinkLk";
  fs::create_directory_symlink(base, link);

  EXPECT_EQ(sweepAbandonedUpdateCheckFoldersBlocking(parent), std::vector<fs::path>{fs::canonical(parent) / crashed.filename()});
  EXPECT_FALSE(fs::exists(crashed));
  for (const auto& kept : {running, other, link}) EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  // The running check's folder cannot be taken twice.
  EXPECT_THROW(leaseUpdateCheckFolderBlocking(running), fs::filesystem_error);
}

// The folders above the parent count too: whoever may rename one of them can swap the
// parent with its stages.
TEST_F(UpdateStageTest, AStagingParentBelowAFolderOthersMayChangeIsRefused) {
  const struct {
    const char* name;
    fs::perms mode;
    bool foreignOwner;
    std::string refusal;
  } cases[] = {
      {"open", fs::perms::all, false, "Staging parent lies in a folder others may change."},
      {"group", fs::perms::owner_all | fs::perms::group_all, false, "Staging parent lies in a folder others may change."},
      {"sticky", fs::perms::all | fs::perms::sticky_bit, false, ""},
      {"foreign", fs::perms::all, true, "Staging parent lies in a folder of another user."},
      {"foreign-private", fs::perms::owner_all | fs::perms::others_exec, true,
       "Staging parent lies in a folder of another user."},
  };
  for (const auto& c : cases) {
    if (c.foreignOwner && ::geteuid() != 0) continue;
    const fs::path shared = base / c.name;
    fs::create_directories(shared / "tarvik");
    if (c.foreignOwner) ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    fs::permissions(shared, c.mode);
    std::string refusal;
    try {
      ensureStagingParentBlocking(shared / "tarvik" / "updates");
    } catch (const fs::filesystem_error& error) {
      refusal = error.what();
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.name;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.name << ": " << refusal;
    }
    fs::permissions(shared, fs::perms::owner_all);
    if (c.foreignOwner) ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), ::getegid()), 0);
  }
}

class VerifiedStageRegistryTest : public UpdateStageTest {
 protected:
  void SetUp() override {
    UpdateStageTest::SetUp();
    stage = filledStage();
    const StagedUpdateProvenanceState state = finish(stage);
    loop.runUntilComplete(registry.retainVerifiedStage(3, client, stage, stage, state));
    result = {.claimedForDispatch = false,
              .owner = client,
              .generation = 3,
              .descriptor = {},
              .stagingPath = stage,
              .provenanceSha256 = state.sha256,
              .provenance = state.provenance};
    result.descriptor.packageId = "dev.tarvik.app";
  }

  std::string claim(UpdateStageResult& claimed, UpdateOwnerToken owner, std::int64_t generation = 3,
                    std::string packageId = "dev.tarvik.app") {
    return stageFailureOf([&] {
      const RetainedVerifiedStage retained = loop.runUntilComplete(
          registry.claimRetainedVerifiedStageForDispatch(std::move(packageId), generation, std::move(owner), claimed));
      EXPECT_EQ(retained.stagingPath, stage);
      EXPECT_EQ(retained.state.sha256, claimed.provenanceSha256);
    });
  }

  VerifiedStageRegistry registry;
  UpdateOwnerToken client = std::make_shared<UpdateClientIdentity>();
  fs::path stage;
  UpdateStageResult result;
};

TEST_F(VerifiedStageRegistryTest, AResultIsClaimedOnceAndOnlyByItsSession) {
  EXPECT_EQ(claim(result, client), "");
  EXPECT_TRUE(result.claimedForDispatch);
  EXPECT_EQ(claim(result, client), "Staged update has already been claimed for dispatch.");

  for (const bool otherGeneration : {false, true}) {
    UpdateStageResult copy = result;
    copy.claimedForDispatch = false;
    const UpdateOwnerToken owner = otherGeneration ? client : std::make_shared<UpdateClientIdentity>();
    EXPECT_EQ(claim(copy, owner, otherGeneration ? 4 : 3), "Staged update belongs to a different update session.");
    EXPECT_TRUE(copy.claimedForDispatch);
    EXPECT_EQ(claim(copy, client), "Staged update has already been claimed for dispatch.");
  }
}

TEST_F(VerifiedStageRegistryTest, AClaimNeedsTheRetainedProvenance) {
  struct Case {
    const char* name;
    std::function<void(UpdateStageResult&)> change;
    std::string packageId;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"other package", [](UpdateStageResult&) {}, "dev.tarvik.other",
       "Staged update package identity does not match the persisted request."},
      {"other digest", [](UpdateStageResult& r) { r.provenanceSha256 = kStageTestShaA; }, "dev.tarvik.app",
       "Retained verified stage provenance is unavailable."},
      {"other provenance", [](UpdateStageResult& r) { r.provenance.packageId = "dev.tarvik.other"; }, "dev.tarvik.app",
       "Retained verified stage provenance is unavailable."},
      {"never retained", [&](UpdateStageResult& r) { r.stagingPath = base / "outside"; }, "dev.tarvik.app",
       "Retained verified stage provenance is unavailable."},
      {"not a folder", [&](UpdateStageResult& r) { r.stagingPath = stage / "README"; }, "dev.tarvik.app",
       "Staged update path is not a directory."},
  };
  fs::create_directories(base / "outside");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateStageResult changed = result;
    c.change(changed);
    EXPECT_EQ(claim(changed, client, 3, c.packageId), c.failure);
    EXPECT_TRUE(changed.claimedForDispatch);
  }
  // A registry of another process run knows nothing of this stage.
  VerifiedStageRegistry fresh;
  EXPECT_EQ(stageFailureOf([&] {
              loop.runUntilComplete(fresh.claimRetainedVerifiedStageForDispatch("dev.tarvik.app", 3, client, result));
            }),
            "Retained verified stage provenance is unavailable.");
}

}  // namespace
}  // namespace tarvik
