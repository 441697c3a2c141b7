#pragma once

#include "app/contracts/file_edit_context.hpp"
#include "app/contracts/file_edit_operation.hpp"
#include "app/contracts/file_edit_result.hpp"
#include "app/contracts/path_observation.hpp"
#include "app/contracts/workspace_file_gate.hpp"
#include "app/workspace/blob_store.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/rollback_journal.hpp"
#include "app/workspace/snapshot_chain_store.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "app/workspace/write_journal.hpp"
#include "platform/async/serial_lane.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

class FileWorkspaceGate;

/// Decides whether the agent may write at an absolute path.
class WritePathPolicy {
 public:
  virtual ~WritePathPolicy() = default;
  virtual bool isWritable(const std::filesystem::path& absolutePath) const = 0;
};

/// Admits exactly the paths strictly inside one root (the root itself is outside).
class WorkspaceInteriorOnlyPolicy final : public WritePathPolicy {
 public:
  explicit WorkspaceInteriorOnlyPolicy(std::filesystem::path root) : root_(root.lexically_normal()) {}
  bool isWritable(const std::filesystem::path& absolutePath) const override;
  const std::filesystem::path& root() const { return root_; }
  bool operator==(const WorkspaceInteriorOnlyPolicy& other) const { return root_ == other.root_; }
  std::string toString() const { return "WorkspaceInteriorOnlyPolicy(" + root_.string() + ")"; }

 private:
  std::filesystem::path root_;
};

/// A review that no longer holds, or could not be made.
class WorkspaceReviewChanged : public std::runtime_error {
 public:
  explicit WorkspaceReviewChanged(std::string message)
      : std::runtime_error("파일이 바뀌어 다시 검토해야 합니다: " + message), message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// One path of a review, as the gate saw it.
struct WorkspaceReviewedPath {
  std::string requestedPath;
  std::string relativePath;
  std::filesystem::path absolutePath;
  /// The file's bytes when it was a regular file.
  std::shared_ptr<const std::string> bytes;
  PathObservation observation;
};

/// A proposed operation as the gate reviewed it. Only the gate makes one; it stays
/// valid as long as nothing it observed changes.
class WorkspaceFileReview {
 public:
  const FileEditOperation& operation() const { return operation_; }
  const std::vector<WorkspaceReviewedPath>& paths() const { return paths_; }

 private:
  friend class FileWorkspaceGate;
  WorkspaceFileReview(const FileWorkspaceGate* gate, FileEditOperation operation, std::vector<WorkspaceReviewedPath> paths)
      : gate_(gate), operation_(std::move(operation)), paths_(std::move(paths)) {}
  const FileWorkspaceGate* gate_;
  FileEditOperation operation_;
  std::vector<WorkspaceReviewedPath> paths_;
};

/// A path of a project as the gate resolved it: the real absolute path, the path below the
/// root, and the key its history is filed under.
struct GatePath {
  std::filesystem::path absolute;
  std::string relative;
  std::string key;
};

/// Resolves the paths an edit asks for within one project root and observes what stands
/// there. The structural part (real path, name rules, the write policy) touches the file
/// system and runs off the loop; the exclusions (a rollback under way, a commit awaiting
/// recovery) are the owner's loop state, read on the loop.
class GatePathResolver {
 public:
  /// `blocked`: a file or a link stands where a folder of the path should be, so nothing
  /// can be written there (and nothing there may be taken as absent).
  enum class Kind { absent, regular, directory, notRegular, blocked };
  struct Observation {
    Kind kind = Kind::absent;
    std::shared_ptr<const std::string> bytes;
    std::optional<platform::ContentHash> hash;
  };
  using Resolution = std::variant<GatePath, FileEditRejected, FileEditConflict>;

  /// Everything referenced must outlive the resolver (its owner's members).
  GatePathResolver(std::filesystem::path realRoot, const WritePathPolicy& policy, SnapshotChainStore& chains,
                   std::shared_ptr<WorkspaceDirectory> directory, const RollbackExclusionRegistry& rollbackExclusions,
                   const std::set<std::string>& recoveryPending);

  std::variant<GatePath, FileEditRejected> resolveStructurally(const std::string& requested) const;
  /// The exclusion tests of a path that resolved; loop state only, no file-system work.
  Resolution excluded(GatePath path) const;
  /// Whether `excluded` passes every path as it is now (no rollback runs, no recovery is
  /// pending); loop state only.
  bool excludesNothing() const { return rollbackExclusions_.isEmpty() && recoveryPending_.empty(); }
  awaitable<std::variant<GatePath, FileEditRejected>> resolveStructurallyOffLoop(std::string requested);
  awaitable<Resolution> resolveOffLoop(std::string requested);
  /// Bytes whose hash is known already.
  struct KnownContent {
    std::shared_ptr<const std::string> bytes;
    platform::ContentHash hash;
  };
  /// What is at `relative`, read without waiting; `second` is true when the file was
  /// busy and must be read with retries. A file that holds exactly the bytes of `known`
  /// takes its hash rather than hashing them again.
  static std::pair<Observation, bool> observeNow(const platform::BeneathDirectory& root, const std::string& relative,
                                                 const KnownContent* known = nullptr);
  awaitable<Observation> observe(std::string relative);
  awaitable<std::shared_ptr<platform::BeneathDirectory>> rootHandle();
  /// The path as a review records it: its content hash and its last snapshot.
  awaitable<PathObservation> observeSerially(const GatePath& path);

 private:
  std::filesystem::path realRoot_;
  const WritePathPolicy& policy_;
  SnapshotChainStore& chains_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  std::shared_ptr<platform::BeneathDirectory> handle_;
  const RollbackExclusionRegistry& rollbackExclusions_;
  const std::set<std::string>& recoveryPending_;
};

/// A write's new content staged while its commit is still being planned, beside the
/// hashing and compressing, under the name by which the first edit of commit `opId`
/// stages its content: that commit then only flushes it. Removed, off the loop, when no
/// commit takes it.
class PreStagedContent {
 public:
  /// Stages `bytes` for the file at `target` (taking its permission bits), or gives
  /// nothing when that fails: the commit then stages the content itself and reports
  /// what goes wrong.
  static std::shared_ptr<PreStagedContent> tryStage(std::shared_ptr<platform::BeneathDirectory> root,
                                                    const std::string& target, const std::string& bytes);
  PreStagedContent(std::shared_ptr<platform::BeneathDirectory> root, std::string opId, platform::UniqueFd fd)
      : root_(std::move(root)), opId_(std::move(opId)), fd_(std::move(fd)) {}
  ~PreStagedContent();
  PreStagedContent(const PreStagedContent&) = delete;
  PreStagedContent& operator=(const PreStagedContent&) = delete;

  const std::string& opId() const { return opId_; }
  /// Removes the staged file now, blocking (off the loop).
  void remove();
  /// Hands the open file to the commit, which from then on answers for it.
  platform::UniqueFd take() {
    taken_ = true;
    return std::move(fd_);
  }

 private:
  std::shared_ptr<platform::BeneathDirectory> root_;
  std::string opId_;
  platform::UniqueFd fd_;
  bool taken_ = false;
};

/// One file change a commit carries: a write (no source), a delete (no after), or a
/// rename (a source); `customStep` replaces the default file step.
struct PlannedEdit {
  std::optional<GatePath> source;
  GatePath target;
  std::shared_ptr<const std::string> beforeBytes;
  std::optional<platform::ContentHash> beforeHash;
  std::shared_ptr<const std::string> afterBytes;
  std::optional<platform::ContentHash> afterHash;
  /// The after bytes compressed for the object store, when the planner made them ahead.
  std::shared_ptr<const std::string> afterCompressed;
  /// The after bytes already staged, for a commit that is the only edit of its commit.
  std::shared_ptr<PreStagedContent> prestaged;
  std::function<awaitable<void>()> customStep;
};

/// Carries planned edits out as one journalled commit (contents stored, the journal made
/// durable, the files changed, the history appended, the journal deleted) and settles
/// commits that stopped part way: by replaying their journals, or by putting back what
/// could not be recorded. Numbers each task's steps. Loop thread only.
class GateCommitter {
 public:
  /// Everything referenced must outlive the committer (its owner's members).
  GateCommitter(SnapshotChainStore& chains, BlobStore& blobs, WriteJournalStore& journals,
                std::shared_ptr<WorkspaceDirectory> directory, GatePathResolver& resolver,
                std::set<std::string>& recoveryPending, std::string mutationRoot, CommitProbe probe);
  ~GateCommitter();
  GateCommitter(const GateCommitter&) = delete;
  GateCommitter& operator=(const GateCommitter&) = delete;

  awaitable<FileEditResult> commit(FileEditContext context, std::vector<PlannedEdit> edits);

  /// A commit begun off the loop by `beginNow`: its edits, numbered and taken through
  /// their durable steps as far as they go there.
  struct Begun;
  /// What a commit begun off the loop takes from the loop before it goes: the step
  /// number of its first edit and the files the last commit left to close. None when the
  /// loop must decide first (a reviewed apply, a task whose numbers are not known yet, an
  /// attempt lower than the last): `commit` then goes the usual way.
  struct Opening {
    std::int64_t seq = 0;
    std::vector<platform::UniqueFd> retired;
  };
  std::optional<Opening> openNow(const FileEditContext& context);
  /// Off the loop: numbers `edits` from `opening.seq` and runs their durable steps, as
  /// `commit` does once it has the number. Reads no loop state.
  std::shared_ptr<Begun> beginNow(const FileEditContext& context, Opening opening, std::vector<PlannedEdit> edits) const;
  /// On the loop, on the mutation lane that `runOnMutationLane` holds: settles a commit
  /// `beginNow` began and gives its result, as `commit` does.
  awaitable<FileEditResult> finish(FileEditContext context, std::shared_ptr<Begun> begun);
  /// Runs `steps` on the root's mutation lane (or the hold the caller has), apart from the
  /// caller's cancellation: what a commit begins there runs to its end.
  awaitable<std::optional<FileEditResult>> runOnMutationLane(std::function<awaitable<std::optional<FileEditResult>>()> steps);
  awaitable<std::vector<WriteRecoveryReport>> reconcileWriteJournalsSerially();
  /// Reconciles and, when that fails, keeps the paths of every pending journal blocked
  /// and asks the next action to try again.
  awaitable<void> reconcileOrBlock();
  /// A reconciliation failed (a full disk, say); the next action tries again.
  bool reconcileNeeded() const { return reconcileNeeded_; }
  void forgetTask(const std::string& taskId) { taskTails_.erase(taskId); }
  const std::string& mutationRoot() const { return mutationRoot_; }
  /// While set, commits run on a hold of the root's mutation lane that their caller has,
  /// rather than joining the lane.
  void setLaneHeld(bool held) { laneHeld_ = held; }
  /// While set, the commits of a reviewed apply: the content each edit starts from (its
  /// hash form, or none for no file) must be the one the review showed for that path, or
  /// the commit is refused with `WorkspaceReviewChanged`.
  void setReviewedBases(std::optional<std::map<std::string, std::optional<std::string>>> bases) {
    reviewedBases_ = std::move(bases);
  }

 private:
  struct TaskTail {
    std::int64_t seq = -1;
    std::int64_t attempt = -1;
    bool known = false;
  };

  awaitable<FileEditResult> commitSteps(FileEditContext context, std::vector<PlannedEdit> edits);
  struct DurableRun;
  /// Steps 3 to 7 of a commit on the calling thread, off the loop, up to the first that
  /// fails or needs the loop: contents, journal and staging written at once, the check
  /// that nothing changed since it was observed, the file steps, the appends, the
  /// journal's removal. Reads no loop state.
  DurableRun durableSteps(const std::vector<PlannedEdit>& edits, const std::vector<SnapshotRecord>& records,
                          const WriteJournal& journal) const;
  /// How a failed commit ended: its journal still pending, settled with some steps
  /// dropped, or settled with every step done and recorded.
  enum class Settlement { pending, settled, completed };
  /// After a failed commit: settles its journal by recovery, or else puts back the files
  /// it changed that are not fully recorded and settles it again.
  awaitable<Settlement> settleFailedCommit(const std::vector<PlannedEdit>& edits,
                                           const std::vector<SnapshotRecord>& records, std::size_t mutated,
                                           const std::string& opId);
  /// Reconciles and tells how the journal `opId` came out; pending (logged) when the
  /// reconciliation fails.
  awaitable<Settlement> reconcileFor(const std::string& opId);
  /// The file step of edit `index`, going on from its first try off the loop when it had
  /// one (`firstTry`, else it is tried here).
  awaitable<void> mutate(const PlannedEdit& edit, const std::string& opId, std::size_t index, int firstTry);
  awaitable<std::int64_t> openCursor(const FileEditContext& context);
  /// The step number after `tail` for `taskId`, past every number handed out already.
  std::int64_t nextSeqAfter(const TaskTail& tail, const std::string& taskId) const;

  void probe(std::string_view point) const {
    if (probe_) probe_(point);
  }

  SnapshotChainStore& chains_;
  BlobStore& blobs_;
  WriteJournalStore& journals_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  GatePathResolver& resolver_;
  /// Paths (keys) whose interrupted commit could not be judged.
  std::set<std::string>& recoveryPending_;
  std::map<std::string, TaskTail> taskTails_;
  /// The highest step number handed out per task in this run, also to commits that
  /// failed: a number is never given twice, whatever the chains say.
  std::map<std::string, std::int64_t> issuedSeq_;
  bool reconcileNeeded_ = false;
  bool laneHeld_ = false;
  std::optional<std::map<std::string, std::optional<std::string>>> reviewedBases_;
  /// The key of the per-root mutation lane that people's saves share with the commits.
  std::string mutationRoot_;
  CommitProbe probe_;
  /// What the last commit removed (the displaced content, the journal) but still holds
  /// open: freeing a file's blocks is slow on some disks, so it is done as the files are
  /// closed, beside the next commit's work.
  std::vector<platform::UniqueFd> retired_;
};

/// Turns one operation (write, delete, rename; a folder's delete or rename one edit per
/// file) into the edits of one commit, refusing what may not be done, and hands them to
/// the committer. Loop thread only.
class GateEditPlanner {
 public:
  /// Everything referenced must outlive the planner (its owner's members).
  GateEditPlanner(std::filesystem::path realRoot, SnapshotChainStore& chains, std::shared_ptr<WorkspaceDirectory> directory,
                  GatePathResolver& resolver, GateCommitter& committer);

  awaitable<FileEditResult> writeFile(WriteFileOperation operation, FileEditContext context);
  awaitable<FileEditResult> deleteFile(DeleteFileOperation operation, FileEditContext context);
  awaitable<FileEditResult> renameFile(RenameFileOperation operation, FileEditContext context);

 private:
  using Kind = GatePathResolver::Kind;
  using Observation = GatePathResolver::Observation;

  awaitable<FileEditResult> deleteDirectory(GatePath folder, FileEditContext context);
  awaitable<FileEditResult> renameDirectory(GatePath source, GatePath target, bool equalKeys, FileEditContext context);
  awaitable<std::variant<std::vector<GatePath>, FileEditRejected, FileEditConflict>> listRegularFiles(GatePath folder);
  /// Why a rename may not land on `target`, or nothing when it may.
  awaitable<std::optional<FileEditRejected>> rejectRenameTarget(const GatePath& source, const GatePath& target,
                                                                bool equalKeys);
  std::optional<FileEditRejected> rejectIfOccupied(const GatePath& target, const Observation& observation) const;
  awaitable<void> deleteEmptyTree(std::string relative);

  std::filesystem::path realRoot_;
  SnapshotChainStore& chains_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  GatePathResolver& resolver_;
  GateCommitter& committer_;
  /// The content the last write put at a path: the next write of that path mostly starts
  /// from it, and its hash need not be computed again.
  std::string lastWrittenPath_;
  std::shared_ptr<const GatePathResolver::KnownContent> lastWritten_;
};

/// How the in-process agent and the builder chat change files of a project. `review`
/// resolves and observes every path of a proposal; `applyReviewed` re-checks that nothing
/// observed has changed and applies it; `apply` applies without a review. A change of an
/// existing test file is held for approval; everything else that resolves is carried out
/// as one journalled commit: contents into the object store, a durable write journal,
/// the files changed (atomically, each flushed), the history chains appended, the
/// journal deleted. Whatever stops a commit, the next use of the gate (in this run or
/// the next) finishes it as far as the files got and no further, or puts back what it
/// could not record. One gate per project root; all of its work runs one action at a time
/// on its own lane, and each commit also on the root's mutation lane, which people's
/// saves share: right before its renames a commit looks again, and a file changed since
/// it was observed is not overwritten (`WorkspaceReviewChanged`). Loop thread only.
///
/// This is the engine behind the `WorkspaceFileGate` contract, not an implementation of
/// it: the contract's reviewed apply step is `ReviewedWorkspaceFileGate` below. The source
/// is split by concern: resolution and observation (`GatePathResolver`), planning of each operation
/// (`GateEditPlanner`), and the
/// journalled commit with its recovery (`GateCommitter`).
class FileWorkspaceGate {
 public:
  /// The stores must be over the same project root. `probe` is a test seam: it is told
  /// each numbered point of a commit and may end the process there.
  FileWorkspaceGate(BlobStore blobs, TarvikLayout layout, SnapshotChainStore chains, CommitProbe probe = {});
  ~FileWorkspaceGate();

  /// A gate for `root` with a normaliser from a case probe of its `.tarvik` folder. When
  /// the probe cannot run, the answer kept in the history's chain headers is used; with
  /// no history either, the open fails with a file-system error rather than guess.
  static awaitable<std::unique_ptr<FileWorkspaceGate>> open(std::filesystem::path root, CommitProbe probe = {});

  const TarvikLayout& layout() const { return layout_; }
  const std::filesystem::path& realRoot() const { return realRoot_; }
  SnapshotChainStore& chains() { return chains_; }
  BlobStore& blobs() { return blobs_; }

  awaitable<WorkspaceFileReview> review(FileEditOperation operation);
  /// `confirm` runs inside the lane just before the re-check and aborts the apply by
  /// throwing.
  awaitable<FileEditResult> applyReviewed(WorkspaceFileReview review, FileEditContext context,
                                          std::function<awaitable<void>()> confirm);
  awaitable<FileEditResult> apply(FileEditOperation operation, FileEditContext context);
  /// Runs `action` alone on the gate with the root's mutation lane held for its whole run,
  /// for changes of several files that no save may come between. The gate's lane is taken
  /// first and the root's lane inside it, the order every commit takes them in, so such a
  /// run and a commit of another caller never wait for each other.
  awaitable<void> runHoldingLane(std::function<awaitable<void>(const WorkspaceMutationLane::Hold&)> action);
  /// `apply` inside `runHoldingLane`, with its hold: the change runs at once, its commit on
  /// the hold rather than queueing behind it. `StateError` "MUTATION_LANE_NOT_HELD" for a
  /// hold that is not that run's (another root's, or one that has ended).
  awaitable<FileEditResult> apply(FileEditOperation operation, FileEditContext context,
                                  WorkspaceMutationLane::Hold hold);

  /// Runs `action` on the gate's lane, after the first-use preparation.
  template <class T>
  awaitable<T> runSerially(std::function<awaitable<T>()> action);

  void forgetTask(const std::string& taskId) { committer_.forgetTask(taskId); }

  /// Paths (keys) whose interrupted commit could not be judged; edits of them are refused
  /// until a later reconciliation settles the journal.
  const std::set<std::string>& recoveryPendingKeys() const { return recoveryPending_; }
  /// Rollback journals that failed to read at preparation (their paths are unknown).
  const std::vector<std::string>& unreadableRollbackJournals() const { return unreadableRollbacks_; }

 private:
  using Kind = GatePathResolver::Kind;
  /// The hold of the `runHoldingLane` that runs now, if any.
  std::optional<WorkspaceMutationLane::Hold> heldLane_;

  awaitable<void> prepareOnFirstUse();
  awaitable<FileEditResult> applySerially(FileEditOperation operation, FileEditContext context);

  TarvikLayout layout_;
  SnapshotChainStore chains_;
  BlobStore blobs_;
  std::filesystem::path realRoot_;
  WorkspaceInteriorOnlyPolicy policy_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  WriteJournalStore journals_;
  RollbackExclusionRegistry rollbackExclusions_;
  std::vector<std::string> unreadableRollbacks_;
  std::set<std::string> recoveryPending_;
  GatePathResolver resolver_;
  GateCommitter committer_;
  GateEditPlanner planner_;
  platform::SerialLane lane_;
  bool prepared_ = false;
  CommitProbe probe_;
};

template <class T>
awaitable<T> FileWorkspaceGate::runSerially(std::function<awaitable<T>()> action) {
  auto step = [this, action = std::move(action)]() -> awaitable<T> {
    co_await prepareOnFirstUse();
    co_return co_await action();
  };
  co_return co_await lane_.run("gate", std::move(step));
}

/// The reviewed apply step handed to the apply use case: applies exactly the reviewed
/// operation through the gate and throws for any other.
class ReviewedWorkspaceFileGate final : public WorkspaceFileGate {
 public:
  ReviewedWorkspaceFileGate(FileWorkspaceGate& gate, WorkspaceFileReview review, std::function<awaitable<void>()> confirm)
      : gate_(gate), review_(std::move(review)), confirm_(std::move(confirm)) {}
  awaitable<FileEditResult> apply(FileEditOperation operation, FileEditContext context) override;

 private:
  FileWorkspaceGate& gate_;
  WorkspaceFileReview review_;
  std::function<awaitable<void>()> confirm_;
};

}  // namespace tarvik
