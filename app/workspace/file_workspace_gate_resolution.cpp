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

// Where a requested path lands: structural resolution, the exclusions, and observing what is there.

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::BeneathEntryType;

}  // namespace

namespace gate_resolution {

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

/// A requested path as a message may show it: a NUL byte written out.
std::string printable(const std::string& path) {
  std::string out;
  for (const char c : path) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

}  // namespace gate_resolution

GatePathResolver::GatePathResolver(fs::path realRoot, const WritePathPolicy& policy, SnapshotChainStore& chains,
                                   std::shared_ptr<WorkspaceDirectory> directory,
                                   const RollbackExclusionRegistry& rollbackExclusions,
                                   const std::set<std::string>& recoveryPending)
    : realRoot_(std::move(realRoot)),
      policy_(policy),
      chains_(chains),
      directory_(std::move(directory)),
      rollbackExclusions_(rollbackExclusions),
      recoveryPending_(recoveryPending) {}

std::variant<GatePath, FileEditRejected> GatePathResolver::resolveStructurally(
    const std::string& requested) const {
  // Refused before anything reads the text as a path: the system would stop at the NUL.
  if (holdsNul(requested)) {
    return FileEditRejected{FileEditRejection::pathNotWritable, gate_resolution::printable(requested) + " — NUL 문자를 담을 수 없다", requested};
  }
  if (hasOverlongName(requested)) {
    return FileEditRejected{FileEditRejection::pathNotWritable,
                            requested + " — 이름이 너무 길다: 한 구간은 255바이트까지다", requested};
  }
  std::string slashed = toRelativePathKey(requested);
  fs::path path(slashed);
  if (!path.is_absolute()) path = realRoot_ / path;
  const auto real = gate_resolution::realPathOf(path);
  if (gate_shared::strictlyInside(real, realRoot_)) {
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

GatePathResolver::Resolution GatePathResolver::excluded(GatePath path) const {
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

awaitable<std::variant<GatePath, FileEditRejected>> GatePathResolver::resolveStructurallyOffLoop(
    std::string requested) {
  auto work = [this, requested] { return resolveStructurally(requested); };
  co_return co_await platform::runOffLoop(std::move(work));
}

awaitable<GatePathResolver::Resolution> GatePathResolver::resolveOffLoop(std::string requested) {
  // Only the file-system part runs off the loop; the exclusion sets are read here.
  auto structural = co_await resolveStructurallyOffLoop(requested);
  if (auto* rejected = std::get_if<FileEditRejected>(&structural)) co_return *rejected;
  co_return excluded(std::get<GatePath>(std::move(structural)));
}

std::pair<GatePathResolver::Observation, bool> GatePathResolver::observeNow(const platform::BeneathDirectory& root,
                                                                              const std::string& relative,
                                                                              const KnownContent* known) {
  Observation out;
  BeneathEntryType type = BeneathEntryType::absent;
  try {
    type = root.typeOf(relative);
  } catch (const fs::filesystem_error& error) {
    if (!gate_shared::blockedOnTheWay(error)) throw;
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
  out.hash = known && *known->bytes == *out.bytes ? known->hash : platform::contentHashOf(*out.bytes);
  return {out, false};
}

awaitable<std::shared_ptr<platform::BeneathDirectory>> GatePathResolver::rootHandle() {
  if (!handle_) handle_ = co_await handleOf(directory_);
  co_return handle_;
}

awaitable<GatePathResolver::Observation> GatePathResolver::observe(std::string relative) {
  auto root = co_await rootHandle();
  auto look = [root, relative] { return observeNow(*root, relative); };
  auto [observation, busy] = co_await platform::runOffLoop(std::move(look));
  if (busy) {
    observation.bytes = std::make_shared<const std::string>(co_await readFileWithRetry(root, relative));
    observation.hash = platform::contentHashOf(*observation.bytes);
  }
  co_return observation;
}

awaitable<PathObservation> GatePathResolver::observeSerially(const GatePath& path) {
  const auto last = co_await chains_.globalLastSnapshotOf(path.relative);
  auto root = co_await rootHandle();
  const auto state = co_await probePathState(root, path.relative, false);
  PathObservation out;
  out.isRegularFile = !state.notRegular;
  if (state.hash) out.contentHash = state.hash->recordForm();
  if (last) out.lastSnapshotId = last->snapshotId;
  co_return out;
}

}  // namespace tarvik
