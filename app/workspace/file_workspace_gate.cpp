#include "app/workspace/file_workspace_gate.hpp"

#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/parallel_work.hpp"
#include "app/workspace/replace_retry.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathEntryType;

std::string opIdNow() {
  static std::mt19937_64 engine{std::random_device{}()};
  static std::mutex mutex;
  unsigned long long random = 0;
  {
    std::lock_guard lock(mutex);
    random = engine() % (1ULL << 30);
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "w-%llx-%llx", static_cast<unsigned long long>(micros), random);
  return buffer;
}

bool strictlyInside(const fs::path& path, const fs::path& root) {
  const auto relative = path.lexically_relative(root).generic_string();
  return !(relative.empty() || relative == "." || relative == ".." || relative.starts_with("../"));
}

fs::path realRootOf(const fs::path& root) {
  const auto absolute = fs::absolute(root).lexically_normal();
  std::error_code error;
  auto real = fs::canonical(absolute, error);
  return error ? absolute : real;
}

/// The real path of `path`: its parent chain resolved up to the nearest existing folder,
/// the last segment never resolved (a link at the end stays a link).
fs::path realPathOf(const fs::path& path) {
  const auto normal = path.lexically_normal();
  const auto leaf = normal.filename();
  std::vector<fs::path> missing;
  fs::path current = normal.parent_path();
  std::error_code error;
  while (!fs::exists(current, error) && current.has_relative_path()) {
    missing.push_back(current.filename());
    current = current.parent_path();
  }
  auto real = fs::canonical(current, error);
  if (error) real = current;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) real /= *it;
  return (real / leaf).lexically_normal();
}

/// Whether `target` names an entry other than `source`: two spellings with one key are
/// one entry on a volume that folds them, and two different files on one that does not.
awaitable<bool> namesAnotherEntry(std::shared_ptr<platform::BeneathDirectory> root, std::string source,
                                  std::string target) {
  auto look = [root, source, target] {
    const auto from = root->status(source);
    const auto to = root->status(target);
    return to.has_value() && !(from && from->st_dev == to->st_dev && from->st_ino == to->st_ino);
  };
  co_return co_await platform::runOffLoop(std::move(look));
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

}  // namespace

bool WorkspaceInteriorOnlyPolicy::isWritable(const fs::path& absolutePath) const {
  return strictlyInside(absolutePath.lexically_normal(), root_);
}

FileWorkspaceGate::FileWorkspaceGate(BlobStore blobs, TarvikLayout layout, SnapshotChainStore chains, CommitProbe probe)
    : layout_(std::move(layout)),
      chains_(std::move(chains)),
      blobs_(std::move(blobs)),
      realRoot_(realRootOf(layout_.root())),
      policy_(realRoot_),
      directory_(std::make_shared<WorkspaceDirectory>(realRoot_)),
      journals_(layout_, chains_.directory()),
      probe_(std::move(probe)) {
  chains_.setProbe(probe_);
  blobs_.setProbe(probe_);
  journals_.setProbe(probe_);
}

FileWorkspaceGate::~FileWorkspaceGate() = default;

awaitable<std::unique_ptr<FileWorkspaceGate>> FileWorkspaceGate::open(fs::path root, CommitProbe probe) {
  TarvikLayout layout(root);
  const auto volume = co_await VolumeCaseSensitivity::probe(layout.tarvikDir());
  auto directory = std::make_shared<WorkspaceDirectory>(root);
  SnapshotChainStore chains(layout, PathKeyNormalizer::forVolume(volume), directory);
  BlobStore blobs(layout, directory);
  co_return std::make_unique<FileWorkspaceGate>(std::move(blobs), layout, std::move(chains), std::move(probe));
}

// ---------------------------------------------------------------- preparation

awaitable<std::vector<WriteRecoveryReport>> FileWorkspaceGate::reconcileWriteJournalsSerially() {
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

awaitable<void> FileWorkspaceGate::prepareOnFirstUse() {
  if (prepared_) co_return;
  co_await blobs_.removeStaleStaging();
  co_await reconcileWriteJournalsSerially();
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

// ---------------------------------------------------------------- resolution

std::variant<FileWorkspaceGate::GatePath, FileEditRejected> FileWorkspaceGate::resolveStructurally(
    const std::string& requested) const {
  std::string slashed = toRelativePathKey(requested);
  fs::path path(slashed);
  if (!path.is_absolute()) path = realRoot_ / path;
  const auto real = realPathOf(path);
  if (strictlyInside(real, realRoot_)) {
    const auto relative = real.lexically_relative(realRoot_).generic_string();
    if (auto reason = chains_.normalizer().invalidReasonOf(relative)) {
      return FileEditRejected{FileEditRejection::pathNotWritable, requested + " — " + *reason, requested};
    }
    const auto key = chains_.normalizer().normalize(relative);
    if (key.substr(0, key.find('/')) == ".tarvik") {
      return FileEditRejected{FileEditRejection::tarvikInternalPath,
                              relative + " — <workspace>/.tarvik/** 로의 에이전트 쓰기는 항상 거부한다 (DD-09)", relative};
    }
    if (!policy_.isWritable(real)) {
      return FileEditRejected{FileEditRejection::pathNotWritable, relative + " — 허용 경로 술어가 거부했다", relative};
    }
    return GatePath{real, relative, key};
  }
  if (!policy_.isWritable(real)) {
    return FileEditRejected{FileEditRejection::pathNotWritable, requested + " 은 워크스페이스 밖이라 쓸 수 없다", requested};
  }
  return FileEditRejected{FileEditRejection::outsideWorkspace,
                          requested +
                              " 은 워크스페이스 밖이다 — 허용 술어는 통과시켰으나 히스토리에 담을 상대 경로가 없다(write_exceptions 기록 표현은 #37)",
                          requested};
}

FileWorkspaceGate::Resolution FileWorkspaceGate::excluded(GatePath path) const {
  if (auto op = rollbackExclusions_.excludingOp(path.key)) {
    return FileEditConflict{FileEditConflictKind::rollbackInProgress,
                            path.relative + " — 롤백 " + *op + " 의 배타 구간에 걸려 있다 (rollback_in_progress, DD-11 8단계)",
                            path.relative};
  }
  if (recoveryPending_.contains(path.key)) {
    return FileEditConflict{FileEditConflictKind::recoveryPending,
                            path.relative +
                                " — 재기동 복구가 판정하지 못한 쓰기 저널이 남아 있다 (recovery_pending, DD-26). abandonWriteJournal 로 풀 수 있다",
                            path.relative};
  }
  return path;
}

awaitable<std::variant<FileWorkspaceGate::GatePath, FileEditRejected>> FileWorkspaceGate::resolveStructurallyOffLoop(
    std::string requested) {
  auto work = [this, requested] { return resolveStructurally(requested); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<FileWorkspaceGate::Resolution> FileWorkspaceGate::resolveOffLoop(std::string requested) {
  // Only the file-system part runs off the loop; the exclusion sets are read here.
  auto structural = co_await resolveStructurallyOffLoop(requested);
  if (auto* rejected = std::get_if<FileEditRejected>(&structural)) co_return *rejected;
  co_return excluded(std::get<GatePath>(std::move(structural)));
}

std::pair<FileWorkspaceGate::Observation, bool> FileWorkspaceGate::observeNow(const platform::BeneathDirectory& root,
                                                                              const std::string& relative) {
  Observation out;
  switch (root.typeOf(relative)) {
    case BeneathEntryType::absent: return {out, false};
    case BeneathEntryType::directory: out.kind = Kind::directory; return {out, false};
    case BeneathEntryType::regular: break;
    default: out.kind = Kind::notRegular; return {out, false};
  }
  out.kind = Kind::regular;
  try {
    out.bytes = std::make_shared<const std::string>(root.readFile(relative));
  } catch (const fs::filesystem_error& error) {
    if (isSharingError(error.code().value())) return {out, true};
    throw;
  }
  out.hash = platform::contentHashOf(*out.bytes);
  return {out, false};
}

awaitable<std::shared_ptr<platform::BeneathDirectory>> FileWorkspaceGate::rootHandle() {
  if (!handle_) handle_ = co_await handleOf(directory_);
  co_return handle_;
}

awaitable<FileWorkspaceGate::Observation> FileWorkspaceGate::observe(std::string relative) {
  auto root = co_await rootHandle();
  auto look = [root, relative] { return observeNow(*root, relative); };
  auto [observation, busy] = co_await platform::runOffLoop(std::move(look));
  if (busy) {
    observation.bytes = std::make_shared<const std::string>(co_await readFileWithRetry(root, relative));
    observation.hash = platform::contentHashOf(*observation.bytes);
  }
  co_return observation;
}

awaitable<PathObservation> FileWorkspaceGate::observeSerially(const GatePath& path) {
  const auto last = co_await chains_.globalLastSnapshotOf(path.relative);
  auto root = co_await rootHandle();
  const auto state = co_await probePathState(root, path.relative, false);
  PathObservation out;
  out.isRegularFile = !state.notRegular;
  if (state.hash) out.contentHash = state.hash->recordForm();
  if (last) out.lastSnapshotId = last->snapshotId;
  co_return out;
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
      auto resolved = co_await resolveStructurallyOffLoop(path);
      if (std::holds_alternative<FileEditRejected>(resolved)) throw WorkspaceReviewChanged("허용되지 않은 파일 경로");
      const auto gatePath = std::get<GatePath>(resolved);
      const auto seen = co_await observe(gatePath.relative);
      if (seen.kind == Kind::directory || seen.kind == Kind::notRegular) throw WorkspaceReviewChanged(gatePath.relative);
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

awaitable<FileEditResult> FileWorkspaceGate::applyReviewed(const WorkspaceFileReview& review, FileEditContext context,
                                                           std::function<awaitable<void>()> confirm) {
  const WorkspaceFileReview* reviewed = &review;
  std::function<awaitable<FileEditResult>()> action = [this, reviewed, context, confirm]() -> awaitable<FileEditResult> {
    if (reviewed->gate_ != this) throw WorkspaceReviewChanged("다른 작업 공간의 검토");
    co_await confirm();
    for (const auto& path : reviewed->paths()) {
      auto again = co_await resolveStructurallyOffLoop(path.requestedPath);
      const auto* gatePath = std::get_if<GatePath>(&again);
      if (!gatePath || gatePath->absolute != path.absolutePath || gatePath->relative != path.relativePath) {
        throw WorkspaceReviewChanged(path.relativePath);
      }
      const auto now = co_await observeSerially(*gatePath);
      if (now != path.observation) throw WorkspaceReviewChanged(path.relativePath);
    }
    co_return co_await applySerially(reviewed->operation(), context);
  };
  co_return co_await runSerially(std::move(action));
}

awaitable<FileEditResult> FileWorkspaceGate::apply(FileEditOperation operation, FileEditContext context) {
  std::function<awaitable<FileEditResult>()> action = [this, operation, context]() -> awaitable<FileEditResult> {
    co_return co_await applySerially(operation, context);
  };
  co_return co_await runSerially(std::move(action));
}

awaitable<FileEditResult> FileWorkspaceGate::applySerially(FileEditOperation operation, FileEditContext context) {
  const auto& primary = primaryPathOf(operation);
  if (TestFileProtection::isTestPath(primary)) {
    std::vector<std::string> paths{primary};
    if (const auto* rename = std::get_if<RenameFileOperation>(&operation)) paths.push_back(rename->toPath);
    auto look = [this, paths]() -> std::optional<std::pair<std::string, bool>> {
      std::optional<GatePath> first;
      for (const auto& path : paths) {
        auto resolved = resolveStructurally(path);
        if (std::holds_alternative<FileEditRejected>(resolved)) return std::nullopt;
        if (!first) first = std::get<GatePath>(resolved);
      }
      const auto regular = directory_->handle()->typeOf(first->relative) == BeneathEntryType::regular;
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
  if (auto* write = std::get_if<WriteFileOperation>(&operation)) co_return co_await writeFile(std::move(*write), context);
  if (auto* remove = std::get_if<DeleteFileOperation>(&operation)) co_return co_await deleteFile(std::move(*remove), context);
  co_return co_await renameFile(std::get<RenameFileOperation>(std::move(operation)), context);
}

// ---------------------------------------------------------------- operations

awaitable<FileEditResult> FileWorkspaceGate::writeFile(WriteFileOperation operation, FileEditContext context) {
  auto bytes = std::make_shared<const std::string>(std::move(operation.bytes));
  auto root = co_await rootHandle();
  // Resolution, observation and hashing in one trip off the loop.
  struct Prepared {
    std::variant<GatePath, FileEditRejected> structural;
    Observation seen;
    bool busy = false;
    std::optional<platform::ContentHash> hash;
  };
  auto prepare = [this, root, requested = operation.path, bytes]() -> Prepared {
    Prepared out{resolveStructurally(requested), {}, false, std::nullopt};
    if (const auto* path = std::get_if<GatePath>(&out.structural)) {
      std::tie(out.seen, out.busy) = observeNow(*root, path->relative);
      if (out.seen.kind == Kind::absent || out.seen.kind == Kind::regular) out.hash = platform::contentHashOf(*bytes);
    }
    return out;
  };
  auto prepared = co_await platform::runOffLoop(std::move(prepare));
  if (auto* rejected = std::get_if<FileEditRejected>(&prepared.structural)) co_return *rejected;
  // The exclusions are loop state: checked here, on the loop.
  auto resolved = excluded(std::get<GatePath>(prepared.structural));
  if (auto* rejected = std::get_if<FileEditRejected>(&resolved)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&resolved)) co_return *conflict;
  const auto path = std::get<GatePath>(prepared.structural);
  auto seen = prepared.seen;
  if (prepared.busy) seen = co_await observe(path.relative);
  if (seen.kind == Kind::directory || seen.kind == Kind::notRegular) {
    co_return FileEditRejected{FileEditRejection::notRegularFile,
                               path.relative + " 에 정규 파일이 아닌 것이 있다 — 스냅샷이 성립하지 않는다(R5-3)", path.relative};
  }
  const auto hash = *prepared.hash;
  if (seen.kind == Kind::regular && seen.hash == hash) co_return FileEditApplied{};
  PlannedEdit edit;
  edit.target = path;
  edit.beforeBytes = seen.bytes;
  edit.beforeHash = seen.hash;
  edit.afterBytes = bytes;
  edit.afterHash = hash;
  std::vector<PlannedEdit> edits;
  edits.push_back(std::move(edit));
  co_return co_await commit(std::move(context), std::move(edits));
}

awaitable<FileEditResult> FileWorkspaceGate::deleteFile(DeleteFileOperation operation, FileEditContext context) {
  auto resolved = co_await resolveOffLoop(operation.path);
  if (auto* rejected = std::get_if<FileEditRejected>(&resolved)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&resolved)) co_return *conflict;
  const auto path = std::get<GatePath>(resolved);
  const auto seen = co_await observe(path.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource,
                                 path.relative + " 에 파일이 없다 — 부재→부재 스냅샷은 존재하지 않는다(R5-1)", path.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, path.relative + " 에 정규 파일이 아닌 것이 있다(R5-3)",
                                 path.relative};
    case Kind::directory: co_return co_await deleteDirectory(path, std::move(context));
    case Kind::regular: break;
  }
  PlannedEdit edit;
  edit.target = path;
  edit.beforeBytes = seen.bytes;
  edit.beforeHash = seen.hash;
  std::vector<PlannedEdit> edits;
  edits.push_back(std::move(edit));
  co_return co_await commit(std::move(context), std::move(edits));
}

awaitable<FileEditResult> FileWorkspaceGate::deleteDirectory(GatePath folder, FileEditContext context) {
  auto listing = co_await listRegularFiles(folder);
  if (auto* rejected = std::get_if<FileEditRejected>(&listing)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&listing)) co_return *conflict;
  std::vector<PlannedEdit> edits;
  auto root = co_await rootHandle();
  for (const auto& file : std::get<std::vector<GatePath>>(listing)) {
    auto bytes = std::make_shared<const std::string>(co_await readFileWithRetry(root, file.relative));
    PlannedEdit edit;
    edit.target = file;
    edit.beforeHash = platform::contentHashOf(*bytes);
    edit.beforeBytes = std::move(bytes);
    edits.push_back(std::move(edit));
  }
  auto result = co_await commit(std::move(context), std::move(edits));
  if (std::holds_alternative<FileEditApplied>(result)) co_await deleteEmptyTree(folder.relative);
  co_return result;
}

awaitable<FileEditResult> FileWorkspaceGate::renameFile(RenameFileOperation operation, FileEditContext context) {
  auto sourceResolved = co_await resolveOffLoop(operation.fromPath);
  if (auto* rejected = std::get_if<FileEditRejected>(&sourceResolved)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&sourceResolved)) co_return *conflict;
  auto targetResolved = co_await resolveOffLoop(operation.toPath);
  if (auto* rejected = std::get_if<FileEditRejected>(&targetResolved)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&targetResolved)) co_return *conflict;
  const auto source = std::get<GatePath>(sourceResolved);
  const auto target = std::get<GatePath>(targetResolved);
  if (source.relative == target.relative) {
    co_return FileEditRejected{FileEditRejection::samePath, source.relative + " — from 과 to 가 같다(R5-2)", source.relative};
  }
  const bool equalKeys = source.key == target.key;
  const auto seen = co_await observe(source.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource, source.relative + " 에 파일이 없다 — 부재→부재(R5-1)",
                                 source.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, source.relative + " 에 정규 파일이 아닌 것이 있다(R5-3)",
                                 source.relative};
    case Kind::directory: co_return co_await renameDirectory(source, target, equalKeys, std::move(context));
    case Kind::regular: break;
  }
  bool checkTarget = !equalKeys;
  if (equalKeys) {
    auto handle = co_await rootHandle();
    const bool other = co_await namesAnotherEntry(handle, source.relative, target.relative);
    checkTarget = other;
  }
  if (checkTarget) {
    const auto there = co_await observe(target.relative);
    if (auto rejected = rejectIfOccupied(target, there)) co_return *rejected;
  }
  PlannedEdit edit;
  edit.source = source;
  edit.target = target;
  edit.beforeBytes = seen.bytes;
  edit.beforeHash = seen.hash;
  edit.afterHash = seen.hash;
  std::vector<PlannedEdit> edits;
  edits.push_back(std::move(edit));
  co_return co_await commit(std::move(context), std::move(edits));
}

awaitable<FileEditResult> FileWorkspaceGate::renameDirectory(GatePath source, GatePath target, bool equalKeys,
                                                             FileEditContext context) {
  bool checkTarget = !equalKeys;
  if (equalKeys) {
    auto handle = co_await rootHandle();
    const bool other = co_await namesAnotherEntry(handle, source.relative, target.relative);
    checkTarget = other;
  }
  if (checkTarget) {
    const auto there = co_await observe(target.relative);
    if (auto rejected = rejectIfOccupied(target, there)) co_return *rejected;
  }
  auto listing = co_await listRegularFiles(source);
  if (auto* rejected = std::get_if<FileEditRejected>(&listing)) co_return *rejected;
  if (auto* conflict = std::get_if<FileEditConflict>(&listing)) co_return *conflict;
  auto root = co_await rootHandle();
  std::vector<PlannedEdit> edits;
  for (const auto& file : std::get<std::vector<GatePath>>(listing)) {
    const auto inner = file.absolute.lexically_relative(source.absolute).generic_string();
    GatePath to;
    if (equalKeys) {
      to.relative = target.relative + "/" + inner;
      to.absolute = target.absolute / inner;
      to.key = chains_.normalizer().normalize(to.relative);
    } else {
      auto resolved = co_await resolveOffLoop(target.relative + "/" + inner);
      if (auto* rejected = std::get_if<FileEditRejected>(&resolved)) co_return *rejected;
      if (auto* conflict = std::get_if<FileEditConflict>(&resolved)) co_return *conflict;
      to = std::get<GatePath>(resolved);
      const auto there = co_await observe(to.relative);
      if (auto rejected = rejectIfOccupied(to, there)) co_return *rejected;
    }
    auto bytes = std::make_shared<const std::string>(co_await readFileWithRetry(root, file.relative));
    PlannedEdit edit;
    edit.source = file;
    edit.target = to;
    edit.beforeHash = platform::contentHashOf(*bytes);
    edit.afterHash = edit.beforeHash;
    edit.beforeBytes = std::move(bytes);
    if (equalKeys) {
      if (edits.empty()) {
        edit.customStep = [directory = directory_, from = source.relative, into = target.relative]() -> awaitable<void> {
          auto handle = co_await handleOf(directory);
          co_await replaceWithRetry(handle, from, into, platform::BeneathRename::replace);
        };
      } else {
        edit.customStep = []() -> awaitable<void> { co_return; };
      }
    }
    edits.push_back(std::move(edit));
  }
  auto result = co_await commit(std::move(context), std::move(edits));
  if (!equalKeys && std::holds_alternative<FileEditApplied>(result)) co_await deleteEmptyTree(source.relative);
  co_return result;
}

awaitable<std::variant<std::vector<FileWorkspaceGate::GatePath>, FileEditRejected, FileEditConflict>>
FileWorkspaceGate::listRegularFiles(GatePath folder) {
  auto walk = [directory = directory_, folder]() -> std::variant<std::vector<std::string>, std::string> {
    const auto root = directory->handle();
    std::vector<std::string> files;
    std::vector<std::string> pending{folder.relative};
    while (!pending.empty()) {
      const auto current = pending.back();
      pending.pop_back();
      for (const auto& entry : root->list(current)) {
        const auto path = current + "/" + entry.name;
        if (entry.type == BeneathEntryType::directory) {
          pending.push_back(path);
        } else if (entry.type == BeneathEntryType::regular) {
          files.push_back(path);
        } else {
          return path;
        }
      }
    }
    return files;
  };
  auto walked = co_await platform::runOffLoop(std::move(walk));
  if (auto* odd = std::get_if<std::string>(&walked)) {
    co_return FileEditRejected{FileEditRejection::notRegularFile,
                               *odd + " 에 정규 파일이 아닌 것이 있다 — 디렉터리 분해 중 하나라도 걸리면 전체를 거부한다(R5-3)", *odd};
  }
  std::vector<GatePath> files;
  for (const auto& relative : std::get<std::vector<std::string>>(walked)) {
    auto resolved = co_await resolveOffLoop((realRoot_ / relative).string());
    if (auto* rejected = std::get_if<FileEditRejected>(&resolved)) co_return *rejected;
    if (auto* conflict = std::get_if<FileEditConflict>(&resolved)) co_return *conflict;
    files.push_back(std::get<GatePath>(resolved));
  }
  if (files.empty()) {
    co_return FileEditRejected{
        FileEditRejection::absentSource,
        folder.relative + " 아래에 파일이 없다 — 스냅샷의 주어는 파일이며 빈 디렉터리는 추적하지 않는다(R5-1·R5-3)", folder.relative};
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
  co_return files;
}

std::optional<FileEditRejected> FileWorkspaceGate::rejectIfOccupied(const GatePath& target, const Observation& seen) const {
  if (seen.kind == Kind::absent) return std::nullopt;
  if (seen.kind == Kind::notRegular) {
    return FileEditRejected{FileEditRejection::notRegularFile, target.relative + " 에 정규 파일이 아닌 것이 있다(R5-3)",
                            target.relative};
  }
  return FileEditRejected{
      FileEditRejection::targetExists,
      target.relative + " 에 이미 무엇인가 있다 — 덮어쓰는 이름변경은 거부한다. 먼저 delete(to) 를 내면 삭제 스냅샷이 따로 남는다(R5-2)",
      target.relative};
}

awaitable<void> FileWorkspaceGate::deleteEmptyTree(std::string relative) {
  auto work = [directory = directory_, relative] {
    const auto root = directory->handle();
    if (root->typeOf(relative) != BeneathEntryType::directory) return;
    std::vector<std::string> pending{relative};
    while (!pending.empty()) {
      const auto current = pending.back();
      pending.pop_back();
      for (const auto& entry : root->list(current)) {
        if (entry.type != BeneathEntryType::directory) return;
        pending.push_back(current + "/" + entry.name);
      }
    }
    root->removeTree(relative);
  };
  co_await platform::runOffLoop(std::move(work));
}

// ---------------------------------------------------------------- commit

awaitable<std::int64_t> FileWorkspaceGate::openCursor(const FileEditContext& context) {
  requireSafeSegment(context.taskId(), "taskId");
  auto it = taskTails_.find(context.taskId());
  if (it == taskTails_.end()) {
    const auto records = co_await chains_.snapshotsOfTask(context.taskId());
    TaskTail tail;
    if (!records.empty()) tail = TaskTail{records.back().seq, records.back().attempt, true};
    it = taskTails_.insert_or_assign(context.taskId(), tail).first;
  }
  const auto& tail = it->second;
  if (context.attempt() < tail.attempt) {
    throw platform::ArgumentError("attemptNo",
                                  "직전 스냅샷의 attempt(" + std::to_string(tail.attempt) +
                                      ")보다 작다 — 순번은 시도를 가로질러 단조 증가한다",
                                  std::to_string(context.attempt()));
  }
  co_return tail.known ? tail.seq + 1 : 0;
}

namespace {

bool staged(const auto& edit) { return edit.afterBytes && !edit.source && !edit.customStep; }

}  // namespace

awaitable<void> FileWorkspaceGate::stageContents(const std::vector<PlannedEdit>& edits, const std::string& opId) {
  auto work = [directory = directory_, &edits, opId, probe = probe_] {
    const auto root = directory->handle();
    const auto folder = root->createDirectories(TarvikLayout::writeJournalDirRelative());
    runInParallel(edits.size(), [&](std::size_t i) {
      const auto& edit = edits[i];
      if (!staged(edit)) return;
      const auto name = commitStageName(opId, i);
      const auto path = root->absolute(TarvikLayout::writeJournalDirRelative() + "/" + name);
      platform::UniqueFd fd(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      auto fail = [&](const char* what) {
        throw fs::filesystem_error(what, path, std::error_code(errno, std::system_category()));
      };
      if (!fd) fail("create staging file failed");
      // The new content takes the permission bits of the file it replaces.
      if (const auto st = root->status(edit.target.relative); st && S_ISREG(st->st_mode)) {
        if (::fchmod(fd.get(), st->st_mode & 07777) != 0) fail("chmod failed");
      }
      std::string_view rest = *edit.afterBytes;
      while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("write failed");
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      if (::fsync(fd.get()) != 0) fail("fsync failed");
      if (probe) probe("file.staged");
    });
  };
  co_await platform::runOffLoop(std::move(work));
}

awaitable<void> FileWorkspaceGate::mutate(const PlannedEdit& edit, const std::string& opId, std::size_t index) {
  if (edit.customStep) {
    co_await edit.customStep();
    co_return;
  }
  auto root = co_await rootHandle();
  if (staged(edit)) {
    // The staged content is moved over the file in one rename; the rename is durable
    // once the file's folder is flushed.
    const auto stage = TarvikLayout::writeJournalDirRelative() + "/" + commitStageName(opId, index);
    auto move = [root, stage, target = edit.target.relative]() {
      root->rename(stage, target, platform::BeneathRename::replace, false);
    };
    auto attempt = [move]() -> int {
      try {
        move();
      } catch (const fs::filesystem_error& error) {
        return error.code().value();
      }
      return 0;
    };
    const int error = co_await platform::runOffLoop(std::move(attempt));
    if (error == 0) co_return;
    if (error != EXDEV) {
      co_await retryFileOperation(root, edit.target.relative, move);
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

awaitable<FileEditResult> FileWorkspaceGate::commit(FileEditContext context, std::vector<PlannedEdit> edits) {
  // Once begun, a commit runs to its end even when its caller stops waiting: cut short
  // between two steps, it would leave files changed with no history and a journal that
  // no one settles until the next run. It runs apart from the caller's cancellation.
  const auto executor = co_await boost::asio::this_coro::executor;
  auto steps = commitSteps(std::move(context), std::move(edits));
  auto uncancellable = boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable);
  co_return co_await boost::asio::co_spawn(executor, std::move(steps), std::move(uncancellable));
}

awaitable<FileEditResult> FileWorkspaceGate::commitSteps(FileEditContext context, std::vector<PlannedEdit> edits) {
  using namespace boost::asio::experimental::awaitable_operators;
  // 1-2. Number the steps.
  auto seq = co_await openCursor(context);
  std::vector<SnapshotRecord> records;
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
    records.push_back(std::move(record));
  }
  probe("commit.numbered");

  // 3-4. Contents into the object store, the journal, and the new contents staged beside
  // the journal: all must be durable before any project file changes, and none depends on
  // another, so they are written at once. (A crash in here leaves the project files as
  // they were; recovery removes what was staged.)
  auto storeContents = [this, &edits]() -> awaitable<void> {
    for (const auto& edit : edits) {
      if (edit.beforeBytes) co_await blobs_.write(edit.beforeBytes, *edit.beforeHash);
      if (edit.afterBytes) co_await blobs_.write(edit.afterBytes, *edit.afterHash);
    }
  };
  WriteJournal journal{opIdNow(), context.taskId(), context.attempt(), DateTime::nowLocal(), records};
  const auto opId = journal.opId;
  std::exception_ptr unwritten;
  try {
    co_await (storeContents() && journals_.write(std::move(journal)) && stageContents(edits, opId));
  } catch (...) {
    unwritten = std::current_exception();
  }
  if (unwritten) {
    // No project file was touched: drop the journal and what was staged, so that no
    // journal of a commit that never happened is left to be judged later.
    auto drop = [directory = chains_.directory(), opId, count = edits.size()] {
      const auto root = directory->handle();
      auto quietly = [&](const std::string& relative) {
        try {
          root->removeFile(relative, false);
        } catch (const std::exception&) {
        }
      };
      quietly(TarvikLayout::writeJournalFileRelative(opId));
      for (std::size_t i = 0; i < count; ++i) quietly(TarvikLayout::writeJournalDirRelative() + "/" + commitStageName(opId, i));
    };
    co_await platform::runOffLoop(std::move(drop));
    std::rethrow_exception(unwritten);
  }
  probe("commit.journalled");

  // 5-6. Change the files, then record them.
  std::exception_ptr failure;
  try {
    for (std::size_t i = 0; i < edits.size(); ++i) {
      co_await mutate(edits[i], opId, i);
      probe("commit.mutated");
    }
    for (const auto& record : records) {
      co_await chains_.append(record);
      taskTails_.insert_or_assign(context.taskId(), TaskTail{record.seq, record.attempt, true});
      probe("commit.recorded");
    }
  } catch (const std::logic_error&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    forgetTask(context.taskId());
    try {
      co_await reconcileWriteJournalsSerially();
    } catch (const std::exception& error) {
      platform::logWarning("tarvik.workspace", std::string("실패한 커밋 뒤의 복구도 실패했다: ") + error.what());
    }
    std::rethrow_exception(failure);
  }

  // 7. The commit is complete; a journal that survives a crash here is found fully
  // recorded and deleted by the next reconciliation, so its removal needs no flush.
  auto removeJournal = [directory = chains_.directory(), opId] {
    directory->handle()->removeFile(TarvikLayout::writeJournalFileRelative(opId), false);
  };
  co_await platform::runOffLoop(std::move(removeJournal));
  probe("commit.done");

  FileEditApplied applied;
  for (const auto& record : records) applied.edits.push_back(appliedOf(record));
  co_return applied;
}

awaitable<FileEditResult> ReviewedWorkspaceFileGate::apply(FileEditOperation operation, FileEditContext context) {
  if (operation != review_.operation()) {
    throw platform::StateError("NOT_THE_REVIEWED_OPERATION",
                               "검토한 작업만 적용한다: " + toString(review_.operation()) + " ≠ " + toString(operation));
  }
  co_return co_await gate_.applyReviewed(review_, std::move(context), confirm_);
}

}  // namespace tarvik
