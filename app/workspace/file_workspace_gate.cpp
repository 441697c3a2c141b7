#include "app/workspace/file_workspace_gate.hpp"

#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/file_workspace_gate_shared.hpp"
#include "app/workspace/gate_outcome.hpp"
#include "app/workspace/parallel_work.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs/write_all.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/this_coro.hpp>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathEntryType;

}  // namespace

namespace gate_main {

fs::path realRootOf(const fs::path& root) {
  const auto absolute = fs::absolute(root).lexically_normal();
  std::error_code error;
  auto real = fs::canonical(absolute, error);
  return error ? absolute : real;
}

}  // namespace gate_main


bool WorkspaceInteriorOnlyPolicy::isWritable(const fs::path& absolutePath) const {
  return gate_shared::strictlyInside(absolutePath.lexically_normal(), root_);
}

FileWorkspaceGate::FileWorkspaceGate(BlobStore blobs, TarvikLayout layout, SnapshotChainStore chains, CommitProbe probe)
    : layout_(std::move(layout)),
      chains_(std::move(chains)),
      blobs_(std::move(blobs)),
      realRoot_(gate_main::realRootOf(layout_.root())),
      policy_(realRoot_),
      directory_(std::make_shared<WorkspaceDirectory>(realRoot_)),
      journals_(layout_, chains_.directory()),
      resolver_(realRoot_, policy_, chains_, directory_, rollbackExclusions_, recoveryPending_),
      committer_(chains_, blobs_, journals_, directory_, resolver_, recoveryPending_,
                 WorkspaceMutationLane::canonicalize(realRoot_), probe),
      planner_(realRoot_, chains_, directory_, resolver_, committer_),
      probe_(std::move(probe)) {
  chains_.setProbe(probe_);
  blobs_.setProbe(probe_);
  journals_.setProbe(probe_);
}

FileWorkspaceGate::~FileWorkspaceGate() = default;

awaitable<std::unique_ptr<FileWorkspaceGate>> FileWorkspaceGate::open(fs::path root, CommitProbe probe) {
  TarvikLayout layout(root);
  const auto volume = co_await VolumeCaseSensitivity::probe(layout.tarvikDir());
  auto normalizer = PathKeyNormalizer::forVolume(volume);
  if (!volume.measured) {
    // Guessing would file a path's history under other keys than the opens that could
    // measure. The answer measured when the history began is kept in its chain headers.
    auto stored = [files = layout.filesDir()]() -> std::optional<bool> {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(files, error)) {
        std::ifstream in(entry.path() / "versions.jsonl", std::ios::binary);
        std::string header;
        if (!std::getline(in, header)) continue;
        const auto json = nlohmann::json::parse(header, nullptr, false);
        if (json.is_object() && json.contains("folded") && json["folded"].is_boolean()) return json["folded"].get<bool>();
      }
      return std::nullopt;
    };
    const auto folded = co_await platform::runOffLoop(std::move(stored));
    if (!folded) {
      throw fs::filesystem_error(
          "프로젝트 폴더가 대소문자를 구분하는지 잴 수 없어 편집 게이트를 열지 않는다 (" + volume.failure.value_or("") +
              "). 디스크 공간과 .tarvik 폴더의 권한을 확인한 뒤 다시 열어 주세요",
          layout.tarvikDir(), std::make_error_code(std::errc::io_error));
    }
    normalizer = PathKeyNormalizer(*folded);
  }
  auto directory = std::make_shared<WorkspaceDirectory>(root);
  SnapshotChainStore chains(layout, normalizer, directory);
  BlobStore blobs(layout, directory);
  co_return std::make_unique<FileWorkspaceGate>(std::move(blobs), layout, std::move(chains), std::move(probe));
}

// ---------------------------------------------------------------- preparation

awaitable<void> FileWorkspaceGate::prepareOnFirstUse() {
  if (prepared_) {
    if (committer_.reconcileNeeded()) co_await committer_.reconcileOrBlock();
    co_return;
  }
  co_await blobs_.removeStaleStaging();
  co_await committer_.reconcileOrBlock();
  RollbackJournalStore rollbacks(layout_, chains_.directory());
  const auto scan = co_await rollbacks.pending();
  for (const auto& journal : scan.journals) {
    std::vector<std::string> keys;
    for (const auto& path : journal.paths()) keys.push_back(chains_.normalizer().normalize(path));
    rollbackExclusions_.tryBegin(journal.opId, keys);
  }
  unreadableRollbacks_ = scan.unreadable;
  for (const auto& name : scan.unreadable) {
    platform::logWarning("tarvik.workspace", "롤백 저널을 읽을 수 없다 — 그 경로를 막을 수 없다: " + name);
  }
  prepared_ = true;
}

// ---------------------------------------------------------------- review and apply

awaitable<WorkspaceFileReview> FileWorkspaceGate::review(FileEditOperation operation) {
  std::function<awaitable<WorkspaceFileReview>()> action = [this, operation]() -> awaitable<WorkspaceFileReview> {
    std::vector<std::string> requested;
    if (const auto* rename = std::get_if<RenameFileOperation>(&operation)) {
      requested = {rename->fromPath, rename->toPath};
    } else {
      requested = {primaryPathOf(operation)};
    }
    std::vector<WorkspaceReviewedPath> reviewed;
    for (const auto& path : requested) {
      auto resolved = co_await resolver_.resolveStructurallyOffLoop(path);
      if (std::holds_alternative<FileEditRejected>(resolved)) throw WorkspaceReviewChanged("허용되지 않은 파일 경로");
      const auto gatePath = std::get<GatePath>(resolved);
      const auto seen = co_await resolver_.observe(gatePath.relative);
      if (seen.kind != Kind::absent && seen.kind != Kind::regular) throw WorkspaceReviewChanged(gatePath.relative);
      const auto last = co_await chains_.globalLastSnapshotOf(gatePath.relative);
      WorkspaceReviewedPath entry;
      entry.requestedPath = path;
      entry.relativePath = gatePath.relative;
      entry.absolutePath = gatePath.absolute;
      entry.bytes = seen.bytes;
      entry.observation.contentHash = encodedOrNone(seen.hash);
      entry.observation.isRegularFile = true;
      if (last) entry.observation.lastSnapshotId = last->snapshotId;
      reviewed.push_back(std::move(entry));
    }
    co_return WorkspaceFileReview(this, operation, std::move(reviewed));
  };
  co_return co_await runSerially(std::move(action));
}

awaitable<FileEditResult> FileWorkspaceGate::applyReviewed(WorkspaceFileReview review, FileEditContext context,
                                                           std::function<awaitable<void>()> confirm) {
  // The review is held by value: the caller's copy need not outlive the lane's wait.
  auto reviewed = std::make_shared<const WorkspaceFileReview>(std::move(review));
  std::function<awaitable<FileEditResult>()> action = [this, reviewed, context, confirm]() -> awaitable<FileEditResult> {
    if (reviewed->gate_ != this) throw WorkspaceReviewChanged("다른 작업 공간의 검토");
    co_await confirm();
    for (const auto& path : reviewed->paths()) {
      auto again = co_await resolver_.resolveStructurallyOffLoop(path.requestedPath);
      const auto* gatePath = std::get_if<GatePath>(&again);
      if (!gatePath || gatePath->absolute != path.absolutePath || gatePath->relative != path.relativePath) {
        throw WorkspaceReviewChanged(path.relativePath);
      }
      const auto now = co_await resolver_.observeSerially(*gatePath);
      if (now != path.observation) throw WorkspaceReviewChanged(path.relativePath);
    }
    if (probe_) probe_("review.checked");
    std::map<std::string, std::optional<std::string>> bases;
    for (const auto& path : reviewed->paths()) bases[path.relativePath] = path.observation.contentHash;
    committer_.setReviewedBases(std::move(bases));
    struct Reset {
      GateCommitter& committer;
      ~Reset() { committer.setReviewedBases(std::nullopt); }
    } reset{committer_};
    co_return co_await applySerially(reviewed->operation(), context);
  };
  co_return co_await runSerially(std::move(action));
}

awaitable<FileEditResult> FileWorkspaceGate::apply(FileEditOperation operation, FileEditContext context) {
  // The lane runs the action once, so it may hand the operation (and its bytes) on.
  std::function<awaitable<FileEditResult>()> action = [this, operation = std::move(operation),
                                                       context]() mutable -> awaitable<FileEditResult> {
    co_return co_await applySerially(std::move(operation), context);
  };
  co_return co_await runSerially(std::move(action));
}

awaitable<void> FileWorkspaceGate::runHoldingLane(
    std::function<awaitable<void>(const WorkspaceMutationLane::Hold&)> action) {
  std::function<awaitable<bool>()> step = [this, action = std::move(action)]() -> awaitable<bool> {
    auto held = [this, &action](const WorkspaceMutationLane::Hold& hold) -> awaitable<void> {
      heldLane_ = hold;
      struct Reset {
        std::optional<WorkspaceMutationLane::Hold>& held;
        ~Reset() { held.reset(); }
      } reset{heldLane_};
      co_await action(hold);
    };
    co_await WorkspaceMutationLane::ofCanonical(committer_.mutationRoot()).runHolding(std::move(held));
    co_return true;
  };
  co_await runSerially(std::move(step));
}

awaitable<FileEditResult> FileWorkspaceGate::apply(FileEditOperation operation, FileEditContext context,
                                                    WorkspaceMutationLane::Hold hold) {
  if (!hold.isActive() || !heldLane_ || !heldLane_->isActive() || hold.root() != committer_.mutationRoot() ||
      heldLane_->root() != hold.root()) {
    throw platform::StateError("MUTATION_LANE_NOT_HELD",
                               "the caller does not hold the lane of " + committer_.mutationRoot() + " (" + hold.root() + ")");
  }
  // The run holds the gate's lane, so only this change runs in the gate now, and the flag
  // covers exactly its commit.
  committer_.setLaneHeld(true);
  struct Reset {
    GateCommitter& committer;
    ~Reset() { committer.setLaneHeld(false); }
  } reset{committer_};
  co_return co_await applySerially(std::move(operation), std::move(context));
}

awaitable<FileEditResult> FileWorkspaceGate::applySerially(FileEditOperation operation, FileEditContext context) {
  const auto& primary = primaryPathOf(operation);
  if (TestFileProtection::isTestPath(primary)) {
    std::vector<std::string> paths{primary};
    if (const auto* rename = std::get_if<RenameFileOperation>(&operation)) paths.push_back(rename->toPath);
    auto look = [this, paths]() -> std::optional<std::pair<std::string, bool>> {
      std::optional<GatePath> first;
      for (const auto& path : paths) {
        auto resolved = resolver_.resolveStructurally(path);
        if (std::holds_alternative<FileEditRejected>(resolved)) return std::nullopt;
        if (!first) first = std::get<GatePath>(resolved);
      }
      bool regular = false;
      try {
        regular = directory_->handle()->typeOf(first->relative) == BeneathEntryType::regular;
      } catch (const fs::filesystem_error& error) {
        if (!gate_shared::blockedOnTheWay(error)) throw;
      }
      return std::make_pair(first->relative, regular);
    };
    const auto primaryState = co_await platform::runOffLoop(std::move(look));
    if (primaryState) {
      const auto existsAsRegularFile = [&](const std::string& path) { return path == primary && primaryState->second; };
      if (TestFileProtection::requiresApproval(operation, existsAsRegularFile)) {
        co_return FileEditHeldForApproval{{primaryState->first}, std::string(TestFileProtection::kHeldReason)};
      }
    }
  }
  if (auto* write = std::get_if<WriteFileOperation>(&operation)) co_return co_await planner_.writeFile(std::move(*write), context);
  if (auto* remove = std::get_if<DeleteFileOperation>(&operation)) co_return co_await planner_.deleteFile(std::move(*remove), context);
  co_return co_await planner_.renameFile(std::get<RenameFileOperation>(std::move(operation)), context);
}

awaitable<FileEditResult> ReviewedWorkspaceFileGate::apply(FileEditOperation operation, FileEditContext context) {
  if (operation != review_.operation()) {
    throw platform::StateError("NOT_THE_REVIEWED_OPERATION",
                               "검토한 작업만 적용한다: " + toString(review_.operation()) + " ≠ " + toString(operation));
  }
  co_return co_await gate_.applyReviewed(review_, std::move(context), confirm_);
}

}  // namespace tarvik
