#include "app/workspace/file_workspace_gate.hpp"

#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/content_hash_forms.hpp"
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

std::string opIdNow() { return "w-" + platform::uniqueNameTag(); }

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

bool blockedOnTheWay(const fs::filesystem_error& error) {
  const int code = error.code().value();
  return code == ENOTDIR || code == ELOOP;
}

/// Whether `target` names an entry other than `source`: two spellings with one key are
/// one entry on a volume that folds them, and two different files on one that does not.
awaitable<bool> namesAnotherEntry(std::shared_ptr<platform::BeneathDirectory> root, std::string source,
                                  std::string target) {
  auto look = [root, source, target] {
    try {
      const auto from = root->status(source);
      const auto to = root->status(target);
      return to.has_value() && !(from && from->st_dev == to->st_dev && from->st_ino == to->st_ino);
    } catch (const fs::filesystem_error& error) {
      if (blockedOnTheWay(error)) return true;
      throw;
    }
  };
  co_return co_await platform::runOffLoop(std::move(look));
}

/// A requested path as a message may show it: a NUL byte written out.
std::string printable(const std::string& path) {
  std::string out;
  for (const char c : path) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

FileEditRejected blockedRejection(const std::string& relative) {
  return FileEditRejected{FileEditRejection::pathNotWritable,
                          relative + " — 경로 중간에 폴더가 아닌 것(파일이나 링크)이 있어 쓸 수 없다", relative};
}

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
      mutationRoot_(WorkspaceMutationLane::canonicalize(realRoot_)),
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

awaitable<void> FileWorkspaceGate::reconcileOrBlock() {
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

awaitable<void> FileWorkspaceGate::prepareOnFirstUse() {
  if (prepared_) {
    if (reconcileNeeded_) co_await reconcileOrBlock();
    co_return;
  }
  co_await blobs_.removeStaleStaging();
  co_await reconcileOrBlock();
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
  // Refused before anything reads the text as a path: the system would stop at the NUL.
  if (holdsNul(requested)) {
    return FileEditRejected{FileEditRejection::pathNotWritable, printable(requested) + " — NUL 문자를 담을 수 없다", requested};
  }
  if (hasOverlongName(requested)) {
    return FileEditRejected{FileEditRejection::pathNotWritable,
                            requested + " — 이름이 너무 길다: 한 구간은 255바이트까지다", requested};
  }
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
                              relative + " — <workspace>/.tarvik/** 는 이력과 저널을 담는 곳이라 에이전트가 쓸 수 없다", relative};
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
                              " 은 워크스페이스 밖이다 — 허용 술어는 통과시켰으나 히스토리에 담을 상대 경로가 없다",
                          requested};
}

FileWorkspaceGate::Resolution FileWorkspaceGate::excluded(GatePath path) const {
  if (auto op = rollbackExclusions_.excludingOp(path.key)) {
    return FileEditConflict{FileEditConflictKind::rollbackInProgress,
                            path.relative + " — 롤백 " + *op + " 이 진행 중이라 그 경로는 롤백이 끝날 때까지 바꿀 수 없다",
                            path.relative};
  }
  if (recoveryPending_.contains(path.key)) {
    return FileEditConflict{FileEditConflictKind::recoveryPending,
                            path.relative +
                                " — 중단된 커밋의 쓰기 저널을 아직 정리하지 못했다. 디스크 공간이 부족하면 확보하고, 파일을 손으로 바꿨다면 커밋 전이나 후의 내용으로 되돌려 주세요. 다음 편집 때 다시 정리한다",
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
  BeneathEntryType type = BeneathEntryType::absent;
  try {
    type = root.typeOf(relative);
  } catch (const fs::filesystem_error& error) {
    if (!blockedOnTheWay(error)) throw;
    out.kind = Kind::blocked;
    return {out, false};
  }
  switch (type) {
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
      bool regular = false;
      try {
        regular = directory_->handle()->typeOf(first->relative) == BeneathEntryType::regular;
      } catch (const fs::filesystem_error& error) {
        if (!blockedOnTheWay(error)) throw;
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
  TARVIK_GATE_TRY(structural, std::move(prepared.structural));
  // The exclusions are loop state: checked here, on the loop.
  TARVIK_GATE_TRY(path, excluded(std::move(structural)));
  auto seen = prepared.seen;
  if (prepared.busy) seen = co_await observe(path.relative);
  if (seen.kind == Kind::blocked) co_return blockedRejection(path.relative);
  if (seen.kind == Kind::directory || seen.kind == Kind::notRegular) {
    co_return FileEditRejected{FileEditRejection::notRegularFile,
                               path.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다", path.relative};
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
  TARVIK_GATE_TRY(path, co_await resolveOffLoop(operation.path));
  const auto seen = co_await observe(path.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource,
                                 path.relative + " 에 파일이 없다 — 없는 파일을 지우는 변경은 기록할 것이 없다", path.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, path.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                                 path.relative};
    case Kind::blocked: co_return blockedRejection(path.relative);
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
  TARVIK_GATE_TRY(files, co_await listRegularFiles(folder));
  std::vector<PlannedEdit> edits;
  auto root = co_await rootHandle();
  for (const auto& file : files) {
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
  TARVIK_GATE_TRY(source, co_await resolveOffLoop(operation.fromPath));
  TARVIK_GATE_TRY(target, co_await resolveOffLoop(operation.toPath));
  if (source.relative == target.relative) {
    co_return FileEditRejected{FileEditRejection::samePath, source.relative + " — from 과 to 가 같다", source.relative};
  }
  const bool equalKeys = source.key == target.key;
  const auto seen = co_await observe(source.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource, source.relative + " 에 파일이 없다 — 옮길 파일이 없다",
                                 source.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, source.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                                 source.relative};
    case Kind::blocked: co_return blockedRejection(source.relative);
    case Kind::directory: co_return co_await renameDirectory(source, target, equalKeys, std::move(context));
    case Kind::regular: break;
  }
  if (auto rejected = co_await rejectRenameTarget(source, target, equalKeys)) co_return *rejected;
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
  if (auto rejected = co_await rejectRenameTarget(source, target, equalKeys)) co_return *rejected;
  TARVIK_GATE_TRY(files, co_await listRegularFiles(source));
  auto root = co_await rootHandle();
  std::vector<PlannedEdit> edits;
  for (const auto& file : files) {
    const auto inner = file.absolute.lexically_relative(source.absolute).generic_string();
    GatePath to;
    if (equalKeys) {
      to.relative = target.relative + "/" + inner;
      to.absolute = target.absolute / inner;
      to.key = chains_.normalizer().normalize(to.relative);
    } else {
      TARVIK_GATE_TRY(resolved, co_await resolveOffLoop(target.relative + "/" + inner));
      to = std::move(resolved);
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
                               *odd + " 에 정규 파일이 아닌 것이 있다 — 폴더 안에 하나라도 있으면 폴더 전체를 거부한다", *odd};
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
        folder.relative + " 아래에 파일이 없다 — 이력은 파일만 담으며 빈 폴더는 추적하지 않는다", folder.relative};
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
  co_return files;
}

awaitable<std::optional<FileEditRejected>> FileWorkspaceGate::rejectRenameTarget(const GatePath& source,
                                                                                const GatePath& target, bool equalKeys) {
  // A rename that only changes case (equal keys) may find its own source at the target;
  // anything else standing there refuses the rename.
  bool checkTarget = !equalKeys;
  if (equalKeys) {
    auto handle = co_await rootHandle();
    checkTarget = co_await namesAnotherEntry(handle, source.relative, target.relative);
  }
  if (!checkTarget) co_return std::nullopt;
  const auto there = co_await observe(target.relative);
  co_return rejectIfOccupied(target, there);
}

std::optional<FileEditRejected> FileWorkspaceGate::rejectIfOccupied(const GatePath& target, const Observation& seen) const {
  if (seen.kind == Kind::absent) return std::nullopt;
  if (seen.kind == Kind::blocked) return blockedRejection(target.relative);
  if (seen.kind == Kind::notRegular) {
    return FileEditRejected{FileEditRejection::notRegularFile, target.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                            target.relative};
  }
  return FileEditRejected{
      FileEditRejection::targetExists,
      target.relative + " 에 이미 무엇인가 있다 — 덮어쓰는 이름변경은 거부한다. 먼저 delete(to) 를 내면 삭제 스냅샷이 따로 남는다",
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
  std::int64_t next = tail.known ? tail.seq + 1 : 0;
  if (const auto issued = issuedSeq_.find(context.taskId()); issued != issuedSeq_.end()) {
    next = std::max(next, issued->second + 1);
  }
  co_return next;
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
      platform::writeAll(fd.get(), *edit.afterBytes, path);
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
  // It also runs on the root's mutation lane, which people's saves join: a save never
  // lands between the commit's last look at a file and its rename over it.
  const auto executor = co_await boost::asio::this_coro::executor;
  auto steps = [this, context = std::move(context), edits = std::move(edits)]() mutable -> awaitable<FileEditResult> {
    co_return co_await commitSteps(std::move(context), std::move(edits));
  };
  auto laned = WorkspaceMutationLane::ofCanonical(mutationRoot_).run(std::move(steps));
  auto uncancellable = boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable);
  co_return co_await boost::asio::co_spawn(executor, std::move(laned), std::move(uncancellable));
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
      for (std::size_t i = 0; i < count; ++i) quietly(TarvikLayout::writeJournalDirRelative() + "/" + commitStageName(opId, i));
    };
    co_await platform::runOffLoop(std::move(drop));
  };
  std::exception_ptr unwritten;
  try {
    co_await (storeContents() && journals_.write(std::move(journal)) && stageContents(edits, opId));
  } catch (...) {
    unwritten = std::current_exception();
  }
  if (unwritten) {
    // No project file was touched: drop the journal and what was staged, so that no
    // journal of a commit that never happened is left to be judged later.
    co_await dropJournal();
    rethrowFirst(unwritten);
  }
  probe("commit.journalled");

  // Someone may have changed a file since the gate looked at it; that change is not
  // overwritten. People's saves are held off by the mutation lane from here on.
  if (auto changed = co_await firstChangedSinceObserved(edits)) {
    co_await dropJournal();
    throw WorkspaceReviewChanged(*changed);
  }

  // 5-6. Change the files, then record them.
  std::exception_ptr failure;
  std::size_t mutated = 0;
  try {
    for (; mutated < edits.size(); ++mutated) {
      co_await mutate(edits[mutated], opId, mutated);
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
    const auto settlement = co_await settleFailedCommit(edits, records, mutated, opId);
    if (settlement == Settlement::completed) {
      // Recovery finished every step: the edit took place, and is reported so.
      FileEditApplied applied;
      for (const auto& record : records) applied.edits.push_back(appliedOf(record));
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
    rethrowFirst(failure);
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

awaitable<std::optional<std::string>> FileWorkspaceGate::firstChangedSinceObserved(const std::vector<PlannedEdit>& edits) {
  auto look = [directory = directory_, &edits]() -> std::optional<std::string> {
    const auto root = directory->handle();
    auto hashAt = [&](const std::string& relative, std::optional<platform::ContentHash>& hash) {
      // False when something other than a regular file or nothing is there.
      const auto type = root->typeOf(relative);
      if (type == BeneathEntryType::absent) return true;
      if (type != BeneathEntryType::regular) return false;
      hash = platform::contentHashOf(root->readFile(relative));
      return true;
    };
    for (const auto& edit : edits) {
      const auto& observed = edit.source ? *edit.source : edit.target;
      std::optional<platform::ContentHash> now;
      try {
        if (!hashAt(observed.relative, now) || now != edit.beforeHash) return observed.relative;
      } catch (const fs::filesystem_error& error) {
        if (blockedOnTheWay(error)) return observed.relative;
        throw;
      }
    }
    return std::nullopt;
  };
  co_return co_await platform::runOffLoop(std::move(look));
}

awaitable<FileWorkspaceGate::Settlement> FileWorkspaceGate::reconcileFor(const std::string& opId) {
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

awaitable<FileWorkspaceGate::Settlement> FileWorkspaceGate::settleFailedCommit(const std::vector<PlannedEdit>& edits,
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

awaitable<FileEditResult> ReviewedWorkspaceFileGate::apply(FileEditOperation operation, FileEditContext context) {
  if (operation != review_.operation()) {
    throw platform::StateError("NOT_THE_REVIEWED_OPERATION",
                               "검토한 작업만 적용한다: " + toString(review_.operation()) + " ≠ " + toString(operation));
  }
  co_return co_await gate_.applyReviewed(review_, std::move(context), confirm_);
}

}  // namespace tarvik
