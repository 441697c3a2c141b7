#include "app/workspace/file_workspace_gate.hpp"

#include "app/contracts/test_file_protection.hpp"
#include "app/workspace/content_hash_forms.hpp"
#include "app/workspace/file_workspace_gate_shared.hpp"
#include "app/workspace/gate_outcome.hpp"
#include "app/workspace/gzip.hpp"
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

// Planning each operation (write, delete, rename a file or a folder) into the edits a commit carries.

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathEntryType;

}  // namespace

namespace gate_planning {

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
      if (gate_shared::blockedOnTheWay(error)) return true;
      throw;
    }
  };
  co_return co_await platform::runOffLoop(std::move(look));
}

PlannedEdit plannedWrite(const GatePath& path, const GatePathResolver::Observation& seen,
                         std::shared_ptr<const std::string> bytes, const platform::ContentHash& hash,
                         std::shared_ptr<const std::string> compressed, std::shared_ptr<PreStagedContent> prestaged) {
  PlannedEdit edit;
  edit.target = path;
  edit.beforeBytes = seen.bytes;
  edit.beforeHash = seen.hash;
  edit.afterBytes = std::move(bytes);
  edit.afterHash = hash;
  edit.afterCompressed = std::move(compressed);
  edit.prestaged = std::move(prestaged);
  return edit;
}

FileEditRejected blockedRejection(const std::string& relative) {
  return FileEditRejected{FileEditRejection::pathNotWritable,
                          relative + " — 경로 중간에 폴더가 아닌 것(파일이나 링크)이 있어 쓸 수 없다", relative};
}

}  // namespace gate_planning

GateEditPlanner::GateEditPlanner(fs::path realRoot, SnapshotChainStore& chains, std::shared_ptr<WorkspaceDirectory> directory,
                                 GatePathResolver& resolver, GateCommitter& committer)
    : realRoot_(std::move(realRoot)),
      chains_(chains),
      directory_(std::move(directory)),
      resolver_(resolver),
      committer_(committer) {}

awaitable<FileEditResult> GateEditPlanner::writeFile(WriteFileOperation operation, FileEditContext context) {
  auto bytes = std::make_shared<const std::string>(std::move(operation.bytes));
  auto root = co_await resolver_.rootHandle();
  // Resolution, observation and hashing in one trip off the loop. A small content is
  // compressed for the object store at the same time, on another thread: the commit
  // then only writes it.
  struct Prepared {
    std::variant<GatePath, FileEditRejected> structural;
    Observation seen;
    bool busy = false;
    std::optional<platform::ContentHash> hash;
    std::shared_ptr<const std::string> compressed;
    std::shared_ptr<PreStagedContent> prestaged;
    /// The commit, when it began in the same trip.
    std::shared_ptr<GateCommitter::Begun> begun;
  };
  auto prepare = [this, root, requested = operation.path, bytes, lastPath = lastWrittenPath_,
                  last = lastWritten_](const FileEditContext* context,
                                       std::optional<GateCommitter::Opening> opening) -> Prepared {
    Prepared out;
    const bool ahead = bytes->size() < kGzipSinglePassBelow;
    runInParallel(ahead ? 2 : 1, [&](std::size_t part) {
      if (part == 1 || !ahead) {
        out.hash = platform::contentHashOf(*bytes);
        if (ahead) {
          out.compressed = std::make_shared<const std::string>(gzipCompress(*bytes));
          return;
        }
      }
      out.structural = resolver_.resolveStructurally(requested);
      if (const auto* path = std::get_if<GatePath>(&out.structural)) {
        std::tie(out.seen, out.busy) =
            GatePathResolver::observeNow(*root, path->relative, path->relative == lastPath ? last.get() : nullptr);
        // The new content is staged now for the commit that is likely to follow.
        const bool writable = out.seen.kind == Kind::absent || (out.seen.kind == Kind::regular && !out.busy);
        if (ahead && writable && !(out.seen.bytes && *out.seen.bytes == *bytes)) {
          out.prestaged = PreStagedContent::tryStage(root, path->relative, *bytes);
        }
      }
    });
    // With nothing for the loop to decide, the commit goes on here: every wake of another
    // thread costs a wait for a core on a busy machine.
    const auto* path = std::get_if<GatePath>(&out.structural);
    const bool writable = out.seen.kind == Kind::absent || out.seen.kind == Kind::regular;
    if (!opening || !path || out.busy || !writable || (out.seen.kind == Kind::regular && out.seen.hash == out.hash)) {
      return out;
    }
    std::vector<PlannedEdit> edits;
    edits.push_back(gate_planning::plannedWrite(*path, out.seen, bytes, *out.hash, std::move(out.compressed), std::move(out.prestaged)));
    out.begun = committer_.beginNow(*context, std::move(*opening), std::move(edits));
    return out;
  };
  std::optional<Prepared> prepared;
  std::optional<GateCommitter::Opening> opening;
  if (resolver_.excludesNothing()) opening = committer_.openNow(context);
  if (opening) {
    // The mutation lane is held from the first look at the file to the commit's end.
    auto steps = [&]() -> awaitable<std::optional<FileEditResult>> {
      auto trip = [&prepare, &context, opening = std::move(opening)]() mutable {
        return prepare(&context, std::move(opening));
      };
      prepared = co_await platform::runOffLoop(std::move(trip));
      if (!prepared->begun) co_return std::nullopt;
      co_return co_await committer_.finish(context, std::move(prepared->begun));
    };
    if (auto result = co_await committer_.runOnMutationLane(std::move(steps))) {
      if (std::holds_alternative<FileEditApplied>(*result)) {
        lastWrittenPath_ = std::get<GatePath>(prepared->structural).relative;
        lastWritten_ = std::make_shared<const GatePathResolver::KnownContent>(GatePathResolver::KnownContent{bytes, *prepared->hash});
      }
      co_return std::move(*result);
    }
  } else {
    prepared = co_await platform::runOffLoop([&prepare] { return prepare(nullptr, std::nullopt); });
  }
  TARVIK_GATE_TRY(structural, std::move(prepared->structural));
  // The exclusions are loop state: checked here, on the loop. A write they refuse
  // leaves nothing staged behind.
  auto resolution = resolver_.excluded(std::move(structural));
  if (auto refusal = refusalOf(resolution)) {
    if (auto staged = std::move(prepared->prestaged)) {
      co_await platform::runOffLoop([staged] { staged->remove(); });
    }
    co_return std::move(*refusal);
  }
  auto path = std::get<GatePath>(std::move(resolution));
  auto seen = prepared->seen;
  if (prepared->busy) seen = co_await resolver_.observe(path.relative);
  if (seen.kind == Kind::blocked) co_return gate_planning::blockedRejection(path.relative);
  if (seen.kind == Kind::directory || seen.kind == Kind::notRegular) {
    co_return FileEditRejected{FileEditRejection::notRegularFile,
                               path.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다", path.relative};
  }
  const auto hash = *prepared->hash;
  if (seen.kind == Kind::regular && seen.hash == hash) co_return FileEditApplied{};
  std::vector<PlannedEdit> edits;
  edits.push_back(gate_planning::plannedWrite(path, seen, bytes, hash, std::move(prepared->compressed), std::move(prepared->prestaged)));
  auto result = co_await committer_.commit(std::move(context), std::move(edits));
  if (std::holds_alternative<FileEditApplied>(result)) {
    lastWrittenPath_ = path.relative;
    lastWritten_ = std::make_shared<const GatePathResolver::KnownContent>(GatePathResolver::KnownContent{bytes, hash});
  }
  co_return result;
}

awaitable<FileEditResult> GateEditPlanner::deleteFile(DeleteFileOperation operation, FileEditContext context) {
  TARVIK_GATE_TRY(path, co_await resolver_.resolveOffLoop(operation.path));
  const auto seen = co_await resolver_.observe(path.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource,
                                 path.relative + " 에 파일이 없다 — 없는 파일을 지우는 변경은 기록할 것이 없다", path.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, path.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                                 path.relative};
    case Kind::blocked: co_return gate_planning::blockedRejection(path.relative);
    case Kind::directory: co_return co_await deleteDirectory(path, std::move(context));
    case Kind::regular: break;
  }
  PlannedEdit edit;
  edit.target = path;
  edit.beforeBytes = seen.bytes;
  edit.beforeHash = seen.hash;
  std::vector<PlannedEdit> edits;
  edits.push_back(std::move(edit));
  co_return co_await committer_.commit(std::move(context), std::move(edits));
}

awaitable<FileEditResult> GateEditPlanner::deleteDirectory(GatePath folder, FileEditContext context) {
  TARVIK_GATE_TRY(files, co_await listRegularFiles(folder));
  std::vector<PlannedEdit> edits;
  auto root = co_await resolver_.rootHandle();
  for (const auto& file : files) {
    auto bytes = std::make_shared<const std::string>(co_await readFileWithRetry(root, file.relative));
    PlannedEdit edit;
    edit.target = file;
    edit.beforeHash = platform::contentHashOf(*bytes);
    edit.beforeBytes = std::move(bytes);
    edits.push_back(std::move(edit));
  }
  auto result = co_await committer_.commit(std::move(context), std::move(edits));
  if (std::holds_alternative<FileEditApplied>(result)) co_await deleteEmptyTree(folder.relative);
  co_return result;
}

awaitable<FileEditResult> GateEditPlanner::renameFile(RenameFileOperation operation, FileEditContext context) {
  TARVIK_GATE_TRY(source, co_await resolver_.resolveOffLoop(operation.fromPath));
  TARVIK_GATE_TRY(target, co_await resolver_.resolveOffLoop(operation.toPath));
  if (source.relative == target.relative) {
    co_return FileEditRejected{FileEditRejection::samePath, source.relative + " — from 과 to 가 같다", source.relative};
  }
  const bool equalKeys = source.key == target.key;
  const auto seen = co_await resolver_.observe(source.relative);
  switch (seen.kind) {
    case Kind::absent:
      co_return FileEditRejected{FileEditRejection::absentSource, source.relative + " 에 파일이 없다 — 옮길 파일이 없다",
                                 source.relative};
    case Kind::notRegular:
      co_return FileEditRejected{FileEditRejection::notRegularFile, source.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                                 source.relative};
    case Kind::blocked: co_return gate_planning::blockedRejection(source.relative);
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
  co_return co_await committer_.commit(std::move(context), std::move(edits));
}

awaitable<FileEditResult> GateEditPlanner::renameDirectory(GatePath source, GatePath target, bool equalKeys,
                                                             FileEditContext context) {
  if (auto rejected = co_await rejectRenameTarget(source, target, equalKeys)) co_return *rejected;
  TARVIK_GATE_TRY(files, co_await listRegularFiles(source));
  auto root = co_await resolver_.rootHandle();
  std::vector<PlannedEdit> edits;
  for (const auto& file : files) {
    const auto inner = file.absolute.lexically_relative(source.absolute).generic_string();
    GatePath to;
    if (equalKeys) {
      to.relative = target.relative + "/" + inner;
      to.absolute = target.absolute / inner;
      to.key = chains_.normalizer().normalize(to.relative);
    } else {
      TARVIK_GATE_TRY(resolved, co_await resolver_.resolveOffLoop(target.relative + "/" + inner));
      to = std::move(resolved);
      const auto there = co_await resolver_.observe(to.relative);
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
  auto result = co_await committer_.commit(std::move(context), std::move(edits));
  if (!equalKeys && std::holds_alternative<FileEditApplied>(result)) co_await deleteEmptyTree(source.relative);
  co_return result;
}

awaitable<std::variant<std::vector<GatePath>, FileEditRejected, FileEditConflict>>
GateEditPlanner::listRegularFiles(GatePath folder) {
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
    auto resolved = co_await resolver_.resolveOffLoop((realRoot_ / relative).string());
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

awaitable<std::optional<FileEditRejected>> GateEditPlanner::rejectRenameTarget(const GatePath& source,
                                                                                const GatePath& target, bool equalKeys) {
  // A rename that only changes case (equal keys) may find its own source at the target;
  // anything else standing there refuses the rename.
  bool checkTarget = !equalKeys;
  if (equalKeys) {
    auto handle = co_await resolver_.rootHandle();
    checkTarget = co_await gate_planning::namesAnotherEntry(handle, source.relative, target.relative);
  }
  if (!checkTarget) co_return std::nullopt;
  const auto there = co_await resolver_.observe(target.relative);
  co_return rejectIfOccupied(target, there);
}

std::optional<FileEditRejected> GateEditPlanner::rejectIfOccupied(const GatePath& target, const Observation& seen) const {
  if (seen.kind == Kind::absent) return std::nullopt;
  if (seen.kind == Kind::blocked) return gate_planning::blockedRejection(target.relative);
  if (seen.kind == Kind::notRegular) {
    return FileEditRejected{FileEditRejection::notRegularFile, target.relative + " 에 정규 파일이 아닌 것이 있다 — 이력은 정규 파일의 내용만 담는다",
                            target.relative};
  }
  return FileEditRejected{
      FileEditRejection::targetExists,
      target.relative + " 에 이미 무엇인가 있다 — 덮어쓰는 이름변경은 거부한다. 먼저 delete(to) 를 내면 삭제 스냅샷이 따로 남는다",
      target.relative};
}

awaitable<void> GateEditPlanner::deleteEmptyTree(std::string relative) {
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

}  // namespace tarvik
