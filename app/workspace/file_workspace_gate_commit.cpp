#include "app/workspace/file_workspace_gate.hpp"

#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/file_workspace_gate_shared.hpp"
#include "app/workspace/gate_outcome.hpp"
#include "app/workspace/parallel_work.hpp"
#include "app/workspace/replace_retry.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"
#include "platform/fs/temporary_name.hpp"
#include "platform/fs/write_all.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

// The journalled commit of planned edits, and settling a commit that failed (recovery or putting files back).

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathEntryType;

/// Which file an entry is: a save by rename always brings a new one.
std::pair<dev_t, ino_t> fileIdentity(const std::optional<struct stat>& st) {
  if (!st) throw fs::filesystem_error("stat failed", std::error_code(ENOENT, std::system_category()));
  return {st->st_dev, st->st_ino};
}

/// After the commit's exchange took an outside save from `target` into `stage`, puts the
/// save back without ever putting older bytes over newer ones. Each exchange moves the
/// file held in the stage to the target and looks at what it took: when that is the file
/// the previous exchange placed, no save came between the two and the target now holds
/// the newest; otherwise a save landed in between, newer than what was just put back,
/// and it goes back in turn. What stays in the stage file is the commit's own content or
/// a save a newer one replaced, and it is dropped. An editor that never stops saving
/// leaves the stage file in place, so no save is lost either way.
void putBackDisplaced(const platform::BeneathDirectory& root, const std::string& stage, const std::string& target,
                      std::pair<dev_t, ino_t> placed, std::pair<dev_t, ino_t> held) {
  constexpr int kMaxRounds = 1000;
  for (int round = 0; round < kMaxRounds; ++round) {
    root.rename(stage, target, platform::BeneathRename::exchange, false);
    const auto taken = fileIdentity(root.status(stage));
    if (taken == placed) {
      root.removeFile(stage, false);
      return;
    }
    placed = held;
    held = taken;
  }
}

/// Whether `bytes` are the content the commit started from. The observed bytes, when
/// held, are compared as they are, which is the same test as their hash and far cheaper.
bool holdsBefore(const std::string& bytes, const platform::ContentHash& hash,
                 const std::shared_ptr<const std::string>& observed) {
  if (observed) return bytes == *observed;
  return platform::contentHashOf(bytes) == hash;
}

bool isStagedWrite(const PlannedEdit& edit) { return edit.afterBytes && !edit.source && !edit.customStep; }
bool isDelete(const PlannedEdit& edit) { return !edit.source && !edit.afterBytes && !edit.customStep; }

/// What the first try of an edit's file step answers besides 0 (done), EEXIST (someone
/// else's change is in the way and was left there) and the errno the loop retries from.
constexpr int kNotTried = -1;
/// A step that runs only on the loop: a rename, with its retries, or a custom step.
constexpr int kOnTheLoop = -2;

/// Removed files held open up to this many bytes wait for the next commit to close them.
constexpr std::size_t kRetiredHeldUpTo = 1024 * 1024;

/// Closes `files` on a worker thread. They were removed while open, so closing them frees
/// their blocks, which some disks do slowly; nothing waits for it.
void closeInTheBackground(std::vector<platform::UniqueFd> files) {
  if (files.empty()) return;
  auto held = std::make_shared<std::vector<platform::UniqueFd>>(std::move(files));
  boost::asio::post(platform::sharedThreadPool(), [held] { held->clear(); });
}

std::string stageOf(const std::string& opId, std::size_t index) {
  return TarvikLayout::writeJournalDirRelative() + "/" + commitStageName(opId, index);
}

/// The new contents of a commit's staged edits, beside the journal. Each is written with
/// its writeback started at once, so that the disk works on them while the thread goes
/// on, and a later flush (of these or of other files) carries them.
class StagedContents {
 public:
  void write(const platform::BeneathDirectory& root, const std::vector<PlannedEdit>& edits, const std::string& opId) {
    platform::UniqueFd folder;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const auto& edit = edits[i];
      if (!isStagedWrite(edit)) continue;
      auto path = root.absolute(stageOf(opId, i));
      if (i == 0 && edit.prestaged && edit.prestaged->opId() == opId) {
        files_.emplace_back(edit.prestaged->take(), std::move(path));
        continue;
      }
      if (!folder) folder = openOrCreateDirectory(root, TarvikLayout::writeJournalDirRelative());
      files_.emplace_back(stageContent(root, folder.get(), commitStageName(opId, i), edit.target.relative, *edit.afterBytes),
                          std::move(path));
    }
  }

  /// Creates `name` in `folder` with the permission bits of the file at `target` and writes
  /// `bytes` to it, starting their writeback.
  static platform::UniqueFd stageContent(const platform::BeneathDirectory& root, int folder, const std::string& name,
                                         const std::string& target, const std::string& bytes) {
    const auto path = root.absolute(TarvikLayout::writeJournalDirRelative() + "/" + name);
    platform::UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) fail("create staging file failed", path);
    try {
      // The new content takes the permission bits of the file it replaces.
      if (const auto st = root.status(target); st && S_ISREG(st->st_mode)) {
        if (::fchmod(fd.get(), st->st_mode & 07777) != 0) fail("chmod failed", path);
      }
      platform::writeAll(fd.get(), bytes, path);
    } catch (...) {
      ::unlinkat(folder, name.c_str(), 0);
      throw;
    }
    // Only a head start for `flush`, which is what makes the content durable.
    ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return fd;
  }

  void flush(const CommitProbe& probe) {
    for (const auto& [fd, path] : files_) {
      if (::fsync(fd.get()) != 0) fail("fsync failed", path);
      if (probe) probe("file.staged");
    }
  }

 private:
  [[noreturn]] static void fail(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
  }

  std::vector<std::pair<platform::UniqueFd, fs::path>> files_;
};

/// The whole content of an open regular file.
std::string readAllOf(int fd, const fs::path& path) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) throw fs::filesystem_error("stat failed", path, std::error_code(errno, std::system_category()));
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t filled = 0;
  while (true) {
    if (filled == out.size()) out.resize(out.size() + 8192);
    const ssize_t n = ::pread(fd, out.data() + filled, out.size() - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fs::filesystem_error("read failed", path, std::error_code(errno, std::system_category()));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return out;
}

/// The relative path of the first edit whose file no longer is as it was observed.
std::optional<std::string> firstChangedNow(const platform::BeneathDirectory& root, const std::vector<PlannedEdit>& edits) {
  // Whether the path holds what the commit started from: a regular file with the
  // observed content, or nothing when nothing was observed.
  auto unchanged = [&](const std::string& relative, const PlannedEdit& edit) {
    const auto type = root.typeOf(relative);
    if (type == BeneathEntryType::absent) return !edit.beforeHash;
    if (type != BeneathEntryType::regular || !edit.beforeHash) return false;
    return holdsBefore(root.readFile(relative), *edit.beforeHash, edit.beforeBytes);
  };
  for (const auto& edit : edits) {
    const auto& observed = edit.source ? *edit.source : edit.target;
    try {
      if (!unchanged(observed.relative, edit)) return observed.relative;
    } catch (const fs::filesystem_error& error) {
      if (gate_shared::blockedOnTheWay(error)) return observed.relative;
      throw;
    }
  }
  return std::nullopt;
}

/// The first try of an edit's file step, on the calling thread: 0 when it is done, EEXIST
/// when someone else's change is in the way (left in place), EXDEV or a busy file's errno
/// for the loop to carry on from, `kOnTheLoop` for a rename.
int tryFileStepNow(const platform::BeneathDirectory& root, const PlannedEdit& edit, const std::string& stage,
                   const CommitProbe& probe, std::vector<platform::UniqueFd>& retired) {
  const auto& target = edit.target.relative;
  if (isStagedWrite(edit)) {
    // The staged content is moved over the file in one rename; the rename is durable
    // once the file's folder is flushed. A program outside that saves by renaming its
    // own file over this one is not held off by the mutation lane, so the rename swaps
    // the two and looks at what it displaced: anything but the content the commit
    // started from is put back, and the commit refused.
    try {
      if (!edit.beforeHash) {
        root.rename(stage, target, platform::BeneathRename::noReplace, false);
        return 0;
      }
      const auto placed = fileIdentity(root.status(stage));
      try {
        root.rename(stage, target, platform::BeneathRename::exchange, false);
      } catch (const fs::filesystem_error& error) {
        // A file system without exchanges renames as before.
        if (error.code().value() != EINVAL) throw;
        root.rename(stage, target, platform::BeneathRename::replace, false);
        return 0;
      }
      // Read through a descriptor that stays open past the removal: the file's blocks
      // are freed when it closes, later and off this path (`retired`).
      auto displaced = root.openAt(stage, O_RDONLY);
      if (holdsBefore(readAllOf(displaced.get(), root.absolute(stage)), *edit.beforeHash, edit.beforeBytes)) {
        root.removeFile(stage, false);
        retired.push_back(std::move(displaced));
        return 0;
      }
      if (probe) probe("file.exchanged");
      putBackDisplaced(root, stage, target, placed, fileIdentity(root.status(stage)));
      return EEXIST;
    } catch (const fs::filesystem_error& error) {
      const int code = error.code().value();
      // Gone or taken since the commit's look: someone else's change.
      if (code == ENOENT || code == EEXIST) return EEXIST;
      if (code == EXDEV || isSharingError(code)) return code;
      throw;
    }
  }
  if (isDelete(edit)) {
    // A delete first moves the file aside and looks at it, for the same reason: a save
    // by rename that landed after the commit's look is put back, not removed.
    try {
      root.createDirectories(TarvikLayout::writeJournalDirRelative());
      root.rename(target, stage, platform::BeneathRename::noReplace, false);
    } catch (const fs::filesystem_error& error) {
      const int code = error.code().value();
      if (code == ENOENT) return EEXIST;
      if (code == EXDEV || isSharingError(code)) return code;
      throw;
    }
    if (!edit.beforeHash || !holdsBefore(root.readFile(stage), *edit.beforeHash, edit.beforeBytes)) {
      root.rename(stage, target, platform::BeneathRename::noReplace, false);
      return EEXIST;
    }
    root.removeFile(stage, false);
    return 0;
  }
  return kOnTheLoop;
}

}  // namespace

namespace gate_commit {

std::string opIdNow() { return "w-" + platform::uniqueNameTag(); }

}  // namespace gate_commit

std::shared_ptr<PreStagedContent> PreStagedContent::tryStage(std::shared_ptr<platform::BeneathDirectory> root,
                                                             const std::string& target, const std::string& bytes) {
  auto opId = gate_commit::opIdNow();
  try {
    const auto folder = openOrCreateDirectory(*root, TarvikLayout::writeJournalDirRelative());
    auto fd = StagedContents::stageContent(*root, folder.get(), commitStageName(opId, 0), target, bytes);
    return std::make_shared<PreStagedContent>(std::move(root), std::move(opId), std::move(fd));
  } catch (const fs::filesystem_error&) {
    return nullptr;
  }
}

void PreStagedContent::remove() {
  taken_ = true;
  fd_ = platform::UniqueFd();
  root_->removeFile(stageOf(opId_, 0), false);
}

PreStagedContent::~PreStagedContent() {
  if (taken_) return;
  // Removing a written file frees its blocks, which may wait on the disk.
  auto drop = [root = std::move(root_), stage = stageOf(opId_, 0), fd = std::make_shared<platform::UniqueFd>(std::move(fd_))] {
    try {
      root->removeFile(stage, false);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.workspace", "남은 준비 파일은 다음 저널 복구가 지운다");
    }
  };
  boost::asio::post(platform::sharedThreadPool(), std::move(drop));
}

namespace gate_commit {

/// The error of a parallel group as it came: one failure is rethrown as itself, not
/// wrapped as "multiple exceptions".
[[noreturn]] void rethrowFirst(std::exception_ptr error) {
  // Groups nest: (a && b) && c.
  while (true) {
    try {
      std::rethrow_exception(error);
    } catch (const boost::asio::multiple_exceptions& many) {
      error = many.first_exception();
    }
  }
}

AppliedEdit appliedOf(const SnapshotRecord& record) {
  AppliedEdit edit;
  edit.snapshotId = record.snapshotId;
  edit.path = record.path;
  edit.previousPath = record.prev;
  edit.baseHash = encodedOrNone(record.base);
  edit.resultHash = encodedOrNone(record.result);
  edit.seq = record.seq;
  edit.attempt = static_cast<int>(record.attempt);
  return edit;
}

}  // namespace gate_commit

struct GateCommitter::DurableRun {
  /// Where the run ended: every step done; the contents, the journal or the staging
  /// failed (no project file touched); a file changed since it was observed (`changed`);
  /// a file step or an append failed (`error`, `conflicted` for someone else's change);
  /// or the file step of edit `mutated` needs the loop, which goes on from `firstTry`.
  enum class Stop { done, unwritten, changed, failed, handedBack };
  Stop stop = Stop::done;
  std::exception_ptr error;
  std::string changed;
  bool conflicted = false;
  /// The edits whose file steps are done, and the records appended.
  std::size_t mutated = 0;
  std::size_t recorded = 0;
  int firstTry = kNotTried;
  /// The journal of a complete commit could not be removed.
  std::exception_ptr removal;
  /// Files this run removed but holds open, for their blocks to be freed off its path,
  /// and how many bytes they hold.
  std::vector<platform::UniqueFd> retired;
  std::size_t retiredBytes = 0;
};

GateCommitter::~GateCommitter() { closeInTheBackground(std::move(retired_)); }

GateCommitter::GateCommitter(SnapshotChainStore& chains, BlobStore& blobs, WriteJournalStore& journals,
                             std::shared_ptr<WorkspaceDirectory> directory, GatePathResolver& resolver,
                             std::set<std::string>& recoveryPending, std::string mutationRoot, CommitProbe probe)
    : chains_(chains),
      blobs_(blobs),
      journals_(journals),
      directory_(std::move(directory)),
      resolver_(resolver),
      recoveryPending_(recoveryPending),
      mutationRoot_(std::move(mutationRoot)),
      probe_(std::move(probe)) {}

awaitable<std::vector<WriteRecoveryReport>> GateCommitter::reconcileWriteJournalsSerially() {
  WriteJournalRecovery recovery(chains_);
  auto reports = co_await recovery.replay();
  std::set<std::string> pending;
  for (const auto& report : reports) {
    if (report.resolved()) continue;
    for (const auto& path : report.paths) {
      if (!chains_.normalizer().invalidReasonOf(path)) pending.insert(chains_.normalizer().normalize(path));
    }
  }
  recoveryPending_ = std::move(pending);
  for (const auto& report : reports) {
    if (!report.corrupt && report.resolved() && report.appendedAny() && report.taskId) forgetTask(*report.taskId);
    if (report.corrupt) {
      platform::logWarning("tarvik.workspace", "쓰기 저널을 읽을 수 없다: " + report.opId);
    }
  }
  co_return reports;
}

awaitable<void> GateCommitter::reconcileOrBlock() {
  std::exception_ptr failure;
  try {
    co_await reconcileWriteJournalsSerially();
    reconcileNeeded_ = false;
    co_return;
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("쓰기 저널 복구가 실패했다 — 다음 작업에서 다시 시도한다: ") + error.what());
    failure = std::current_exception();
  }
  reconcileNeeded_ = true;
  // Until a reconciliation succeeds, every path a pending journal names stays closed.
  try {
    const auto scan = co_await journals_.pending();
    for (const auto& journal : scan.journals) {
      for (const auto& path : journal.paths()) {
        if (!chains_.normalizer().invalidReasonOf(path)) recoveryPending_.insert(chains_.normalizer().normalize(path));
      }
    }
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("쓰기 저널 목록도 읽지 못했다: ") + error.what());
  }
}

awaitable<std::int64_t> GateCommitter::openCursor(const FileEditContext& context) {
  requireSafeSegment(context.taskId(), "taskId");
  auto it = taskTails_.find(context.taskId());
  if (it == taskTails_.end()) {
    const auto records = co_await chains_.snapshotsOfTask(context.taskId());
    TaskTail tail;
    if (!records.empty()) tail = TaskTail{records.back().seq, records.back().attempt, true};
    // Steps of a journal still pending (from this run or an earlier one) keep their
    // numbers: recovery may yet record them, and one id must never name two steps.
    const auto scan = co_await journals_.pending();
    for (const auto& journal : scan.journals) {
      if (journal.taskId != context.taskId()) continue;
      for (const auto& record : journal.records) {
        if (!tail.known || record.seq > tail.seq) tail = TaskTail{record.seq, std::max(tail.attempt, record.attempt), true};
      }
    }
    it = taskTails_.insert_or_assign(context.taskId(), tail).first;
  }
  const auto& tail = it->second;
  if (context.attempt() < tail.attempt) {
    throw platform::ArgumentError("attemptNo",
                                  "직전 스냅샷의 attempt(" + std::to_string(tail.attempt) +
                                      ")보다 작다 — 순번은 시도를 가로질러 단조 증가한다",
                                  std::to_string(context.attempt()));
  }
  co_return nextSeqAfter(tail, context.taskId());
}

awaitable<void> GateCommitter::mutate(const PlannedEdit& edit, const std::string& opId, std::size_t index, int firstTry) {
  if (edit.customStep) {
    co_await edit.customStep();
    co_return;
  }
  auto root = co_await resolver_.rootHandle();
  const auto stage = stageOf(opId, index);
  if (firstTry == kNotTried) {
    auto attempt = [root, &edit, stage, probe = probe_] {
      std::vector<platform::UniqueFd> displaced;
      return tryFileStepNow(*root, edit, stage, probe, displaced);
    };
    firstTry = co_await platform::runOffLoop(std::move(attempt));
  }
  if (firstTry == 0) co_return;
  if (firstTry == EEXIST) throw WorkspaceReviewChanged(edit.target.relative);
  if (isStagedWrite(edit)) {
    if (firstTry != EXDEV) {
      auto again = [root, stage, target = edit.target.relative] {
        root->rename(stage, target, platform::BeneathRename::replace, false);
      };
      co_await retryFileOperation(root, edit.target.relative, again);
      co_return;
    }
    // The file lies on another file system than `.tarvik`: replace it in its own folder.
    auto drop = [root, stage] { root->removeFile(stage, false); };
    co_await platform::runOffLoop(std::move(drop));
  }
  if (edit.source) {
    co_await replaceWithRetry(root, edit.source->relative, edit.target.relative,
                              edit.source->key == edit.target.key ? platform::BeneathRename::replace
                                                                  : platform::BeneathRename::noReplace);
  } else if (!edit.afterBytes) {
    co_await removeWithRetry(root, edit.target.relative);
  } else {
    platform::BeneathReplaceOptions options;
    options.temporaryName = commitTemporaryName(edit.target.absolute.filename().string(), opId, index);
    if (probe_) {
      options.onStage = [probe = probe_](std::string_view stage) { probe(std::string("file.") + std::string(stage)); };
    }
    co_await replaceWithRetryFrom(root, edit.target.relative, *edit.afterBytes, {}, options);
  }
}

awaitable<FileEditResult> GateCommitter::commit(FileEditContext context, std::vector<PlannedEdit> edits) {
  // Once begun, a commit runs to its end even when its caller stops waiting: cut short
  // between two steps, it would leave files changed with no history and a journal that
  // no one settles until the next run. It runs apart from the caller's cancellation.
  // It also runs on the root's mutation lane, which people's saves join: a save never
  // lands between the commit's last look at a file and its rename over it.
  if (reviewedBases_) {
    // A save that landed after the review was checked would otherwise become the base of
    // an edit approved against the content before it. The commit's own look under the
    // lane then holds the disk to this same base.
    for (const auto& edit : edits) {
      const auto& observed = edit.source ? *edit.source : edit.target;
      const auto reviewed = reviewedBases_->find(observed.relative);
      if (reviewed != reviewedBases_->end() && reviewed->second != encodedOrNone(edit.beforeHash)) {
        throw WorkspaceReviewChanged(observed.relative);
      }
    }
  }
  auto steps = [this, context = std::move(context),
                edits = std::move(edits)]() mutable -> awaitable<std::optional<FileEditResult>> {
    co_return co_await commitSteps(std::move(context), std::move(edits));
  };
  co_return *co_await runOnMutationLane(std::move(steps));
}

awaitable<std::optional<FileEditResult>> GateCommitter::runOnMutationLane(
    std::function<awaitable<std::optional<FileEditResult>>()> steps) {
  if (laneHeld_) {
    auto direct = steps();
    co_return co_await platform::runUncancellable(std::move(direct));
  }
  auto laned = WorkspaceMutationLane::ofCanonical(mutationRoot_).run(std::move(steps));
  co_return co_await platform::runUncancellable(std::move(laned));
}

std::int64_t GateCommitter::nextSeqAfter(const TaskTail& tail, const std::string& taskId) const {
  std::int64_t next = tail.known ? tail.seq + 1 : 0;
  if (const auto issued = issuedSeq_.find(taskId); issued != issuedSeq_.end()) next = std::max(next, issued->second + 1);
  return next;
}

std::optional<GateCommitter::Opening> GateCommitter::openNow(const FileEditContext& context) {
  if (reviewedBases_) return std::nullopt;
  // A task's tail is kept only once `openCursor` has checked its id and read its chains.
  const auto tail = taskTails_.find(context.taskId());
  if (tail == taskTails_.end() || context.attempt() < tail->second.attempt) return std::nullopt;
  return Opening{nextSeqAfter(tail->second, context.taskId()), std::exchange(retired_, {})};
}

struct GateCommitter::Begun {
  std::vector<PlannedEdit> edits;
  std::vector<SnapshotRecord> records;
  std::string opId;
  DurableRun run;
};

std::shared_ptr<GateCommitter::Begun> GateCommitter::beginNow(const FileEditContext& context, Opening opening,
                                                               std::vector<PlannedEdit> edits) const {
  // What the last commit removed is freed now, beside this one's disk work.
  closeInTheBackground(std::move(opening.retired));
  auto begun = std::make_shared<Begun>();
  // 1-2. Number the steps.
  auto seq = opening.seq;
  const auto now = DateTime::nowLocal();
  for (const auto& edit : edits) {
    SnapshotRecord record;
    record.snapshotId = context.taskId() + "-" + std::to_string(seq);
    record.taskId = context.taskId();
    record.seq = seq++;
    record.attempt = context.attempt();
    record.path = edit.target.relative;
    record.base = edit.beforeHash;
    record.result = edit.afterHash;
    if (edit.source) record.prev = edit.source->relative;
    record.ts = now;
    begun->records.push_back(std::move(record));
  }
  probe("commit.numbered");

  // 3-7 run here in one go as far as they can (`durableSteps`); the loop takes over where
  // a step needs it. A content staged ahead while the edit was planned names the commit.
  auto commitId = edits.front().prestaged ? edits.front().prestaged->opId() : gate_commit::opIdNow();
  const WriteJournal journal{std::move(commitId), context.taskId(), context.attempt(), now, begun->records};
  begun->opId = journal.opId;
  begun->run = durableSteps(edits, begun->records, journal);
  begun->edits = std::move(edits);
  return begun;
}

awaitable<FileEditResult> GateCommitter::commitSteps(FileEditContext context, std::vector<PlannedEdit> edits) {
  const auto seq = co_await openCursor(context);
  auto begin = [this, &context, opening = Opening{seq, std::exchange(retired_, {})}, edits = std::move(edits)]() mutable {
    return beginNow(context, std::move(opening), std::move(edits));
  };
  auto begun = co_await platform::runOffLoop(std::move(begin));
  co_return co_await finish(std::move(context), std::move(begun));
}

awaitable<FileEditResult> GateCommitter::finish(FileEditContext context, std::shared_ptr<Begun> begun) {
  auto& edits = begun->edits;
  auto& records = begun->records;
  auto& run = begun->run;
  const auto opId = begun->opId;
  auto dropJournal = [this, opId, count = edits.size()]() -> awaitable<void> {
    auto drop = [directory = chains_.directory(), opId, count] {
      const auto root = directory->handle();
      auto quietly = [&](const std::string& relative) {
        try {
          root->removeFile(relative, false);
        } catch (const std::exception&) {
        }
      };
      quietly(TarvikLayout::writeJournalFileRelative(opId));
      for (std::size_t i = 0; i < count; ++i) quietly(stageOf(opId, i));
    };
    co_await platform::runOffLoop(std::move(drop));
  };
  // A large removed content is not held until the next commit, which may be long in coming.
  if (run.retiredBytes > kRetiredHeldUpTo) {
    closeInTheBackground(std::move(run.retired));
  } else {
    retired_ = std::move(run.retired);
  }
  using Stop = DurableRun::Stop;
  if (run.stop == Stop::unwritten) {
    // No project file was touched: drop the journal and what was staged, so that no
    // journal of a commit that never happened is left to be judged later.
    co_await dropJournal();
    gate_commit::rethrowFirst(run.error);
  }
  if (run.stop == Stop::changed) {
    co_await dropJournal();
    throw WorkspaceReviewChanged(run.changed);
  }
  for (std::size_t i = 0; i < run.recorded; ++i) {
    taskTails_.insert_or_assign(context.taskId(), TaskTail{records[i].seq, records[i].attempt, true});
  }

  // 5-6 on the loop, from the edit whose file step needs it.
  std::exception_ptr failure = run.error;
  bool conflicted = run.conflicted;
  std::size_t mutated = run.mutated;
  if (run.stop == Stop::handedBack) {
    try {
      for (int firstTry = run.firstTry; mutated < edits.size(); ++mutated, firstTry = kNotTried) {
        co_await mutate(edits[mutated], opId, mutated, firstTry);
        probe("commit.mutated");
      }
      for (const auto& record : records) {
        co_await chains_.append(record);
        taskTails_.insert_or_assign(context.taskId(), TaskTail{record.seq, record.attempt, true});
        probe("commit.recorded");
      }
    } catch (const std::logic_error&) {
      throw;
    } catch (const WorkspaceReviewChanged&) {
      failure = std::current_exception();
      conflicted = true;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (conflicted) {
    // Edit `mutated` met someone else's change and left it in place; the edits before it
    // are done. The journal is cut to those, so that recovery carries them through as any
    // interrupted commit, and the caller is told of the change.
    forgetTask(context.taskId());
    if (mutated == 0) {
      co_await dropJournal();
      std::rethrow_exception(failure);
    }
    records.resize(mutated);
    edits.resize(mutated);
    co_await journals_.write(WriteJournal{opId, context.taskId(), context.attempt(), DateTime::nowLocal(), records});
  }
  if (failure) {
    forgetTask(context.taskId());
    const auto settlement = co_await settleFailedCommit(edits, records, mutated, opId);
    if (settlement == Settlement::completed && !conflicted) {
      // Recovery finished every step: the edit took place, and is reported so.
      FileEditApplied applied;
      for (const auto& record : records) applied.edits.push_back(gate_commit::appliedOf(record));
      co_return applied;
    }
    if (settlement == Settlement::pending) {
      // Neither finished nor put back: the paths stay closed, and the next action of
      // the gate tries the recovery again.
      for (const auto& record : records) {
        recoveryPending_.insert(chains_.normalizer().normalize(record.path));
        if (record.prev) recoveryPending_.insert(chains_.normalizer().normalize(*record.prev));
      }
      reconcileNeeded_ = true;
      // Its journal may still complete these steps later: their numbers stay taken.
      issuedSeq_[context.taskId()] = std::max(issuedSeq_[context.taskId()], records.back().seq);
    }
    gate_commit::rethrowFirst(failure);
  }

  if (run.stop == Stop::handedBack) {
    auto removeJournal = [directory = chains_.directory(), opId] {
      directory->handle()->removeFile(TarvikLayout::writeJournalFileRelative(opId), false);
    };
    co_await platform::runOffLoop(std::move(removeJournal));
    probe("commit.done");
  } else if (run.removal) {
    std::rethrow_exception(run.removal);
  }

  FileEditApplied applied;
  for (const auto& record : records) applied.edits.push_back(gate_commit::appliedOf(record));
  co_return applied;
}

GateCommitter::DurableRun GateCommitter::durableSteps(const std::vector<PlannedEdit>& edits,
                                                      const std::vector<SnapshotRecord>& records,
                                                      const WriteJournal& journal) const {
  DurableRun run;
  // 3-4. Contents into the object store, the journal, and the new contents staged beside
  // the journal: all must be durable before any project file changes, and none depends on
  // another. Each is a durable write (write, flush, rename, flush of the folder), taken
  // step by step across all of them: every file is written before any is flushed, and
  // every name given before any folder is flushed, so that the disk commits the whole
  // set in two rounds rather than two for each file. (A crash in here leaves the project
  // files as they were; recovery removes what was staged.)
  std::optional<WriteJournalStore::Pending> journalFile;
  try {
    BlobStore::ObjectList objects;
    for (const auto& edit : edits) {
      if (edit.beforeBytes) objects.push_back({edit.beforeBytes, *edit.beforeHash, nullptr});
      if (edit.afterBytes) objects.push_back({edit.afterBytes, *edit.afterHash, edit.afterCompressed});
    }
    StagedContents stagedContents;
    stagedContents.write(*directory_->handle(), edits, journal.opId);
    auto batch = blobs_.stageNow(objects);
    journalFile.emplace(journals_.stageNow(journal));
    // The disk takes flushes from two threads faster than one after another.
    runInParallel(2, [&](std::size_t part) {
      if (part == 0) {
        stagedContents.flush(probe_);
      } else {
        batch.flush();
        journalFile->flush();
      }
    });
    batch.rename();
    journalFile->rename();
    runInParallel(2, [&](std::size_t part) {
      if (part == 0) {
        batch.syncFolders();
      } else {
        journalFile->syncFolder();
      }
    });
  } catch (...) {
    run.stop = DurableRun::Stop::unwritten;
    run.error = std::current_exception();
    return run;
  }
  probe("commit.journalled");

  // Someone may have changed a file since the gate looked at it; that change is not
  // overwritten. People's saves are held off by the mutation lane from here on.
  if (auto changed = firstChangedNow(*directory_->handle(), edits)) {
    run.stop = DurableRun::Stop::changed;
    run.changed = std::move(*changed);
    return run;
  }
  probe("commit.checked");

  // 5-6. Change the files, then record them.
  try {
    const auto root = directory_->handle();
    for (; run.mutated < edits.size(); ++run.mutated) {
      const auto& edit = edits[run.mutated];
      const int first =
          edit.customStep ? kNotTried : tryFileStepNow(*root, edit, stageOf(journal.opId, run.mutated), probe_, run.retired);
      // What an exchange displaced and left open is the content the edit started from.
      if (first == 0 && edit.beforeBytes) run.retiredBytes += edit.beforeBytes->size();
      if (first == EEXIST) throw WorkspaceReviewChanged(edit.target.relative);
      if (first != 0) {
        run.stop = DurableRun::Stop::handedBack;
        run.firstTry = first;
        return run;
      }
      probe("commit.mutated");
    }
    for (const auto& record : records) {
      chains_.appendNow(record);
      ++run.recorded;
      probe("commit.recorded");
    }
  } catch (const std::logic_error&) {
    throw;
  } catch (const WorkspaceReviewChanged&) {
    run.stop = DurableRun::Stop::failed;
    run.error = std::current_exception();
    run.conflicted = true;
    return run;
  } catch (...) {
    run.stop = DurableRun::Stop::failed;
    run.error = std::current_exception();
    return run;
  }

  // 7. The commit is complete; a journal that survives a crash here is found fully
  // recorded and deleted by the next reconciliation, so its removal needs no flush.
  try {
    run.retired.push_back(journalFile->remove());
  } catch (...) {
    run.removal = std::current_exception();
    return run;
  }
  probe("commit.done");
  return run;
}

awaitable<GateCommitter::Settlement> GateCommitter::reconcileFor(const std::string& opId) {
  std::vector<WriteRecoveryReport> reports;
  try {
    reports = co_await reconcileWriteJournalsSerially();
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("실패한 커밋 뒤의 복구도 실패했다: ") + error.what());
    co_return Settlement::pending;
  }
  for (const auto& report : reports) {
    if (report.opId != opId) continue;
    if (!report.resolved()) co_return Settlement::pending;
    const bool allDone = std::all_of(report.verdicts.begin(), report.verdicts.end(), [](const auto& verdict) {
      return verdict.second == WriteRecoveryVerdict::completed || verdict.second == WriteRecoveryVerdict::alreadyRecorded;
    });
    co_return allDone ? Settlement::completed : Settlement::settled;
  }
  co_return Settlement::settled;
}

awaitable<GateCommitter::Settlement> GateCommitter::settleFailedCommit(const std::vector<PlannedEdit>& edits,
                                                                               const std::vector<SnapshotRecord>& records,
                                                                               std::size_t mutated, const std::string& opId) {
  const auto first = co_await reconcileFor(opId);
  if (first != Settlement::pending) co_return first;
  try {
    // Recovery could not finish the commit (its history cannot be written, say, on a
    // full disk): put back the files whose steps are not fully recorded, newest first,
    // so that recovery finds them as they were and drops those steps.
    std::size_t firstOpen = 0;
    while (firstOpen < mutated) {
      SnapshotRecord record = records[firstOpen];
      const bool recorded = co_await chains_.isFullyRecorded(std::move(record));
      if (!recorded) break;
      ++firstOpen;
    }
    for (std::size_t i = mutated; i-- > firstOpen;) {
      const auto& edit = edits[i];
      if (edit.customStep) continue;
      // Only a file that still shows what this commit made is put back; anything else
      // someone changed since is left alone for recovery to judge.
      auto undo = [root = directory_->handle(), &edit] {
        auto hashAt = [&](const std::string& relative) -> std::optional<platform::ContentHash> {
          if (root->typeOf(relative) != BeneathEntryType::regular) return std::nullopt;
          return platform::contentHashOf(root->readFile(relative));
        };
        if (edit.source) {
          if (hashAt(edit.target.relative) == edit.beforeHash) {
            root->rename(edit.target.relative, edit.source->relative, platform::BeneathRename::noReplace);
          }
        } else if (edit.afterBytes) {
          if (hashAt(edit.target.relative) != edit.afterHash) return;
          if (edit.beforeBytes) {
            root->replaceFile(edit.target.relative, *edit.beforeBytes);
          } else {
            root->removeFile(edit.target.relative);
          }
        } else if (root->typeOf(edit.target.relative) == BeneathEntryType::absent) {
          root->createFile(edit.target.relative, *edit.beforeBytes);
        }
      };
      co_await platform::runOffLoop(std::move(undo));
    }
  } catch (const std::logic_error&) {
    throw;
  } catch (const std::exception& error) {
    platform::logWarning("tarvik.workspace", std::string("실패한 커밋의 파일을 되돌리지 못했다: ") + error.what());
  }
  co_return co_await reconcileFor(opId);
}

}  // namespace tarvik
