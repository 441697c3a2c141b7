#include "app/agent/managed_agent_file_bridge.hpp"

#include "app/agent/reviewed_request.hpp"
#include "app/builder/secret_redaction.hpp"
#include "app/contracts/apply_file_edit_use_case.hpp"
#include "app/workspace/file_edit_lock_registry.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {
namespace {

constexpr const char* kOwnershipChanged = "Managed file ownership changed";
constexpr const char* kReviewChangedForAgent = "검토한 파일이 바뀌어 변경을 적용하지 않았습니다.";
constexpr const char* kReviewChangedForUser = "파일이 바뀌었어요. 변경 내용을 다시 검토해 주세요.";
constexpr const char* kFailedForAgent = "파일 요청을 처리하지 못했습니다.";
constexpr const char* kFailedForUser = "변경을 적용하지 못했어요. 파일·작업 공간·권한을 확인해 주세요.";

/// A refusal that reaches the agent with its own code and text.
struct BridgeRefusal {
  AgentRequestError error;
};

std::filesystem::path canonicalOf(const std::string& root) {
  std::error_code error;
  auto path = std::filesystem::canonical(root, error);
  return error ? std::filesystem::path() : path;
}

template <class Request>
void failRequest(const std::shared_ptr<Request>& request, const AgentRequestError& error) {
  try {
    request->fail(error);
  } catch (...) {
    platform::ignoreFailure("tarvik.agent.files", "the agent may have gone; its request ends with it");
  }
}

}  // namespace

struct ManagedAgentFileBridge::Proposal {
  ManagedFileProposal value;
};

ManagedAgentFileBridge::ManagedAgentFileBridge(FileWorkspaceGate& gate, FileEditLockRegistry& leases,
                                               std::string ownerId, BeforeApply beforeApply, ExclusiveRunner exclusive)
    : gate_(gate),
      leases_(leases),
      ownerId_(std::move(ownerId)),
      beforeApply_(std::move(beforeApply)),
      exclusive_(std::move(exclusive)),
      canonicalRoot_(canonicalOf(gate.layout().root().string())) {
  if (ownerId_.empty()) throw platform::ArgumentError("ownerId", "비어 있을 수 없다");
}

ManagedAgentFileBridge::~ManagedAgentFileBridge() = default;

void ManagedAgentFileBridge::changed() {
  if (!disposed_) notifyListeners();
}

void ManagedAgentFileBridge::checkOwnership(const ManagedAgentRequestContext& context) const {
  if (closed_ || stopped_.contains(context.sessionId) || context.ownerId != ownerId_ ||
      canonicalOf(context.projectRoot) != canonicalRoot_ || canonicalRoot_.empty()) {
    throw platform::StateError(kOwnershipChanged);
  }
}

awaitable<void> ManagedAgentFileBridge::require(const ManagedAgentRequestContext& context) {
  checkOwnership(context);
  if (context.requireCurrent) co_await context.requireCurrent();
  checkOwnership(context);
}

std::vector<ManagedFileProposal> ManagedAgentFileBridge::proposals() const {
  std::vector<ManagedFileProposal> out;
  for (const auto& p : proposals_) out.push_back(p->value);
  return out;
}

awaitable<void> ManagedAgentFileBridge::handle(ManagedAgentRequestContext context, AgentEvent request) {
  const std::string requestId = std::visit(
      [](const auto& r) -> std::string {
        if constexpr (requires { r->requestId(); }) {
          return r->requestId();
        } else {
          return "";
        }
      },
      request);
  const std::string key = context.sessionId + "/" + requestId;
  if (handling_.contains(key)) {
    std::visit(
        [](const auto& r) {
          if constexpr (requires { r->requestId(); }) {
            failRequest(r, AgentRequestError(AgentRequestErrorCode::hostFailure, "같은 도구 요청을 이미 처리하고 있습니다."));
          }
        },
        request);
    co_return;
  }
  handling_.insert(key);
  const std::string session = context.sessionId;
  ++inFlight_[session];
  co_await handleOne(std::move(context), std::move(request));
  handling_.erase(key);
  if (--inFlight_[session] == 0) inFlight_.erase(session);
  settled_.notifyAll();
}

awaitable<void> ManagedAgentFileBridge::handleOne(ManagedAgentRequestContext context, AgentEvent request) {
  std::shared_ptr<Proposal> proposal;
  std::optional<AgentRequestError> failure;
  std::optional<std::string> userMessage;
  try {
    co_await require(context);
    if (auto* r = std::get_if<std::shared_ptr<FileReadRequested>>(&request)) {
      if (!(*r)->isSettled()) co_await read(context, *r);
    } else if (auto* e = std::get_if<std::shared_ptr<FileEditRequested>>(&request)) {
      if (!(*e)->isSettled()) co_await edit(context, *e, proposal);
    } else {
      failure = AgentRequestError(AgentRequestErrorCode::unsupported, "이 관리 세션은 아직 이 도구 요청을 지원하지 않습니다.");
    }
  } catch (const BridgeRefusal& refusal) {
    failure = refusal.error;
  } catch (const WorkspaceReviewChanged&) {
    failure = AgentRequestError(AgentRequestErrorCode::hostFailure, kReviewChangedForAgent);
    userMessage = kReviewChangedForUser;
  } catch (...) {
    failure = AgentRequestError(AgentRequestErrorCode::hostFailure, kFailedForAgent);
    userMessage = kFailedForUser;
  }
  if (failure) {
    if (proposal && userMessage) {
      proposal->value.phase = ManagedEditPhase::failed;
      proposal->value.message = *userMessage;
    }
    std::visit(
        [&](const auto& r) {
          if constexpr (requires { r->requestId(); }) failRequest(r, *failure);
        },
        request);
  }
  changed();
}

awaitable<void> ManagedAgentFileBridge::read(const ManagedAgentRequestContext& context,
                                             std::shared_ptr<FileReadRequested> request) {
  // A file that holds secrets by its kind is not even read.
  if (isSecretBearingPath(request->path())) {
    throw BridgeRefusal{AgentRequestError(AgentRequestErrorCode::refused, std::string(kSecretFileRefusal))};
  }
  WriteFileOperation probe{request->path(), ""};
  auto review = co_await gate_.review(FileEditOperation(std::move(probe)));
  co_await require(context);
  const auto& bytes = review.paths().at(0).bytes;
  if (!bytes || bytes->size() > kReadLimit) throw platform::StateError("File unavailable or read limit exceeded");
  std::string text = platform::decodeUtf8Strict(*bytes);
  if (holdsCredential(text) || isSecretBearingPath(review.paths().at(0).relativePath)) {
    throw BridgeRefusal{AgentRequestError(AgentRequestErrorCode::refused, std::string(kSecretFileRefusal))};
  }
  if (!request->isSettled()) request->complete(FileReadResult{std::move(text)});
}

awaitable<void> ManagedAgentFileBridge::edit(const ManagedAgentRequestContext& context,
                                             std::shared_ptr<FileEditRequested> request,
                                             std::shared_ptr<Proposal>& created) {
  const std::string id = context.sessionId + "/" + request->requestId() + "/" + std::to_string(++counter_);
  auto review = co_await gate_.review(request->operation());
  co_await require(context);
  if (request->isSettled()) co_return;
  created = std::make_shared<Proposal>(Proposal{ManagedFileProposal{id, context, std::move(review), request, {},
                                                                    ManagedEditPhase::pending, std::nullopt}});
  auto proposal = created;
  proposals_.push_back(proposal);
  if (context.requireFileApproval) {
    changed();
    const bool allowed = co_await proposal->value.decision.get();
    if (!allowed) {
      proposal->value.phase = ManagedEditPhase::rejected;
      throw BridgeRefusal{AgentRequestError(AgentRequestErrorCode::refused, "파일 변경을 허용하지 않았습니다.")};
    }
  }
  co_await require(context);
  if (request->isSettled()) co_return;
  proposal->value.phase = ManagedEditPhase::applying;
  changed();
  std::function<awaitable<FileEditResult>()> action = [this, proposal] { return applyReviewed(proposal); };
  const FileEditResult result = co_await exclusive_(context, std::move(action));
  proposal->value.phase = std::visit(
      [](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, FileEditApplied>) return ManagedEditPhase::applied;
        if constexpr (std::is_same_v<R, FileEditHeldForApproval>) return ManagedEditPhase::held;
        return ManagedEditPhase::failed;
      },
      result);
}

awaitable<void> ManagedAgentFileBridge::beforeApply(std::shared_ptr<Proposal> proposal) {
  const auto& context = proposal->value.context;
  co_await require(context);
  std::vector<std::string> paths;
  for (const auto& p : proposal->value.review.paths()) paths.push_back(p.requestedPath);
  co_await beforeApply_(context, std::move(paths));
  co_await require(context);
  if (proposal->value.request->isSettled()) throw platform::StateError("Request already settled");
}

awaitable<FileEditResult> ManagedAgentFileBridge::applyReviewed(std::shared_ptr<Proposal> proposal) {
  const auto& context = proposal->value.context;
  co_await require(context);
  if (proposal->value.request->isSettled()) throw platform::StateError("Request already settled");
  std::function<awaitable<void>()> confirm = [this, proposal] { return beforeApply(proposal); };
  ReviewedWorkspaceFileGate reviewedGate(gate_, proposal->value.review, std::move(confirm));
  ApplyFileEditUseCase useCase(reviewedGate, leases_);
  auto wrapper = std::make_shared<ReviewedFileEditRequest>(proposal->value.request, proposal->value.review.operation());
  FileEditContext editContext(context.taskId, context.sessionId);
  auto result = co_await useCase.call(std::move(wrapper), std::move(editContext));
  co_return result;
}

bool ManagedAgentFileBridge::decide(const std::string& proposalId, bool allow) {
  for (const auto& p : proposals_) {
    if (p->value.id != proposalId) continue;
    if (!p->value.pending() || closed_ || stopped_.contains(p->value.context.sessionId) ||
        p->value.request->isSettled()) {
      return false;
    }
    p->value.decision.set(allow);
    changed();
    return true;
  }
  return false;
}

awaitable<void> ManagedAgentFileBridge::stop(ManagedAgentRequestContext context) {
  const std::string session = context.sessionId;
  stopped_.insert(session);
  for (const auto& p : proposals_) {
    if (p->value.context.sessionId == session && p->value.pending()) p->value.decision.set(false);
  }
  while (inFlight_.contains(session)) co_await settled_.wait();
  co_await leases_.releaseSession(session);
  changed();
}

awaitable<void> ManagedAgentFileBridge::close() {
  closed_ = true;
  for (const auto& p : proposals_) {
    if (p->value.pending()) p->value.decision.set(false);
  }
  while (!inFlight_.empty()) co_await settled_.wait();
}

void ManagedAgentFileBridge::dispose() {
  if (disposed_) return;
  disposed_ = true;
  closed_ = true;
  for (const auto& p : proposals_) {
    if (p->value.pending()) p->value.decision.set(false);
  }
  engine::ChangeNotifier::dispose();
}

}  // namespace tarvik
