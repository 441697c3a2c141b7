#include "app/shell/managed_workspace_sessions.hpp"

#include "app/builder/workspace_editor.hpp"

#include "app/workspace/file_edit_lock_registry.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <filesystem>
#include <type_traits>
#include <utility>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

const char* const kSessionsCannotStartText = "현재 작업 공간에서는 새 세션을 시작할 수 없습니다.";
const char* const kSessionsProjectClosingText = "프로젝트를 닫고 있습니다.";
const char* const kSessionsFilesBusyText = "다른 작업이 파일을 사용하고 있습니다. 끝난 뒤 다시 요청해 주세요.";
const char* const kSessionsOwnershipChangedText = "파일 작업의 소유권이 바뀌었습니다. 다시 검토해 주세요.";

/// Fails a host request that is not settled yet; other events are left alone.
void refuseUnsettledRequest(const AgentEvent& event, const std::string& message) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (!std::is_same_v<E, MessageDelta> && !std::is_same_v<E, TurnEnded> &&
                      !std::is_same_v<E, TransportClosed>) {
          if (e && !e->isSettled()) e->fail(AgentRequestError(AgentRequestErrorCode::refused, message));
        }
      },
      event);
}

awaitable<void> requireCurrentOf(const ManagedAgentRequestContext& context) {
  if (context.requireCurrent) co_await context.requireCurrent();
}

}  // namespace

struct ManagedWorkspaceSessions::OpenBridge {
  std::unique_ptr<FileEditLockRegistry> leases;
  std::unique_ptr<ManagedAgentFileBridge> bridge;
  platform::Subscription subscription;
};

ManagedWorkspaceSessions::ManagedWorkspaceSessions(boost::asio::any_io_executor executor, Condition canStart,
                                                   std::string owner, AccessGuard requireAccess,
                                                   RequestGuard requestGuard, AgentRuntime& runtime, Condition isBusy,
                                                   GateSource gates)
    : executor_(std::move(executor)),
      canStart_(std::move(canStart)),
      owner_(std::move(owner)),
      requireAccess_(std::move(requireAccess)),
      requestGuard_(std::move(requestGuard)),
      runtime_(runtime),
      isBusy_(std::move(isBusy)),
      gates_(std::move(gates)) {
  if (!gates_) gates_ = [](std::string root) { return sharedGateForRoot(std::move(root)); };
  host_ = std::make_unique<ManagedAgentHost>(
      executor_,
      [this](ManagedAgentRequestContext context, AgentEvent request) {
        return handle(std::move(context), std::move(request));
      },
      owner_, requireAccess_, ManagedAgentHost::Runtimes{{AgentBackendKind::tarvikAgent, &runtime_}},
      [this](ManagedAgentRequestContext context) { return stopRequests(std::move(context)); });
  hostSubscription_ = host_->addListener([this] { notify(); });
}

ManagedWorkspaceSessions::~ManagedWorkspaceSessions() {
  hostSubscription_.cancel();
  for (auto& [root, open] : bridges_) open->subscription.cancel();
}

void ManagedWorkspaceSessions::notify() {
  if (!disposed_) notifyListeners();
}

// ---- roots -------------------------------------------------------------------------------

std::string ManagedWorkspaceSessions::canonicalRoot(const std::string& path) {
  return fs::canonical(fs::path(path)).string();
}

std::string ManagedWorkspaceSessions::rootKeyOf(const std::string& path) {
  // A folder deleted while it was open can no longer be resolved; its key then comes from
  // its nearest existing parent, which matches the key it was opened under unless the
  // folder itself was a link. It can still be closed and left.
  std::error_code error;
  auto real = fs::canonical(fs::path(path), error);
  if (!error) return real.string();
  auto weak = fs::weakly_canonical(fs::path(path), error);
  if (!error) return weak.string();
  return fs::absolute(fs::path(path)).lexically_normal().string();
}

bool ManagedWorkspaceSessions::closingOrClosed(const std::string& canonical) const {
  return closed_ || closingRoots_.contains(canonical);
}

bool ManagedWorkspaceSessions::isClosing(const std::string& projectRoot) const {
  return closingRoots_.contains(rootKeyOf(projectRoot));
}

bool ManagedWorkspaceSessions::isLive(const ManagedAgentConversation& conversation) {
  return conversation.sendInFlight.has_value() || !conversation.shutDown;
}

// ---- sessions and selection --------------------------------------------------------------

awaitable<std::shared_ptr<const ManagedAgentConversation>> ManagedWorkspaceSessions::start(
    std::optional<ManagedEditorContext> editorContext, std::string projectRoot, std::string prompt,
    ManagedAgentHost::ProviderKey providerKey, bool fileApproval) {
  auto root = canonicalRoot(projectRoot);
  if (closed_ || !canStart_ || !canStart_() || closingRoots_.contains(root)) {
    throw platform::StateError(kSessionsCannotStartText);
  }
  if (!host_->providersLoaded()) co_await host_->refreshProviders();
  host_->choose(providerKey);
  auto conversation = co_await host_->start(std::move(editorContext), root, std::move(prompt), fileApproval);
  selected_[root] = conversation->id;
  notify();
  co_return conversation;
}

awaitable<void> ManagedWorkspaceSessions::refresh() { co_await host_->refreshProviders(); }

void ManagedWorkspaceSessions::select(const std::string& sessionId) {
  std::shared_ptr<const ManagedAgentConversation> found;
  int matches = 0;
  for (const auto& c : host_->conversations()) {
    if (c->id != sessionId) continue;
    found = c;
    ++matches;
  }
  if (matches != 1) throw platform::ArgumentError("sessionId", "Unknown or ambiguous managed session", sessionId);
  selected_[found->project] = sessionId;
  notify();
}

void ManagedWorkspaceSessions::showBuilder(const std::string& projectRoot) {
  selected_.erase(rootKeyOf(projectRoot));
  notify();
}

std::optional<std::string> ManagedWorkspaceSessions::selectedFor(const std::string& projectRoot) const {
  auto it = selected_.find(rootKeyOf(projectRoot));
  if (it == selected_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<const ManagedAgentConversation> ManagedWorkspaceSessions::activeFor(
    const std::string& projectRoot) const {
  auto id = selectedFor(projectRoot);
  if (!id) return nullptr;
  for (const auto& c : host_->conversations()) {
    if (c->id == *id) return c;
  }
  return nullptr;
}

ManagedAgentFileBridge* ManagedWorkspaceSessions::bridgeFor(const ManagedAgentConversation& conversation) const {
  auto it = bridges_.find(conversation.project);
  return it == bridges_.end() ? nullptr : it->second->bridge.get();
}

std::vector<ManagedEditingFile> ManagedWorkspaceSessions::editingFiles(const std::string& projectRoot) const {
  std::string root;
  try {
    root = canonicalRoot(projectRoot);
  } catch (const fs::filesystem_error&) {
    return {};
  }
  std::vector<ManagedEditingFile> files;
  for (const auto& c : host_->conversations()) {
    if (c->project != root || c->phase != ManagedAgentPhase::responding) continue;
    auto* bridge = bridgeFor(*c);
    if (!bridge) continue;
    // Later proposals of the turn replace earlier ones for the same path; the order of
    // first appearance is kept.
    std::vector<std::string> order;
    std::map<std::string, ManagedEditPhase> latest;
    for (const auto& proposal : bridge->proposals()) {
      if (proposal.context.sessionId != c->id || proposal.context.turnNumber != c->turnNumber) continue;
      for (const auto& path : proposal.review.paths()) {
        auto [it, fresh] = latest.try_emplace(path.relativePath, proposal.phase);
        if (fresh) {
          order.push_back(path.relativePath);
        } else {
          it->second = proposal.phase;
        }
      }
    }
    for (const auto& path : order) {
      auto phase = latest.at(path);
      if (phase == ManagedEditPhase::applying || phase == ManagedEditPhase::applied) {
        files.push_back(ManagedEditingFile{path, kProviderName});
      }
    }
  }
  return files;
}

std::vector<std::string> ManagedWorkspaceSessions::ownedNames(const std::string& projectRoot) const {
  std::vector<std::string> names(static_cast<std::size_t>(liveCount(projectRoot)), kProviderName);
  return names;
}

int ManagedWorkspaceSessions::liveCount(const std::string& projectRoot) const {
  auto root = rootKeyOf(projectRoot);
  int count = 0;
  for (const auto& c : host_->conversations()) {
    if (c->project == root && isLive(*c)) ++count;
  }
  return count;
}

// ---- requests ----------------------------------------------------------------------------

awaitable<void> ManagedWorkspaceSessions::handle(ManagedAgentRequestContext context, AgentEvent request) {
  co_await requireCurrentOf(context);
  if (!closingOrClosed(context.projectRoot)) {
    auto opening = bridge(context);
    auto open = co_await opening.get();
    // The root may have started closing while its bridge opened.
    if (!closingOrClosed(context.projectRoot)) {
      co_await open->bridge->handle(std::move(context), std::move(request));
      co_return;
    }
  }
  refuseUnsettledRequest(request, kSessionsProjectClosingText);
}

platform::SharedResult<std::shared_ptr<ManagedWorkspaceSessions::OpenBridge>> ManagedWorkspaceSessions::bridge(
    const ManagedAgentRequestContext& context) {
  auto it = pendingBridges_.find(context.projectRoot);
  if (it != pendingBridges_.end()) return it->second;
  auto opening = platform::SharedResult<std::shared_ptr<OpenBridge>>::start(executor_, openBridge(context));
  pendingBridges_.emplace(context.projectRoot, opening);
  return opening;
}

awaitable<std::shared_ptr<ManagedWorkspaceSessions::OpenBridge>> ManagedWorkspaceSessions::openBridge(
    ManagedAgentRequestContext context) {
  const auto root = context.projectRoot;
  std::exception_ptr failure;
  std::shared_ptr<OpenBridge> open;
  // Let `bridge` record the opening first, so that a failure below can take it out again.
  co_await boost::asio::post(executor_, boost::asio::use_awaitable);
  try {
    co_await requireCurrentOf(context);
    auto* gate = co_await gates_(root);
    co_await requireCurrentOf(context);
    const auto volume = co_await VolumeCaseSensitivity::probe(gate->layout().tarvikDir());
    co_await requireCurrentOf(context);
    open = std::make_shared<OpenBridge>();
    open->leases = std::make_unique<FileEditLockRegistry>(gate->layout(), PathKeyNormalizer::forVolume(volume));
    co_await open->leases->discardPersistedLeases();
    co_await requireCurrentOf(context);
    if (closingOrClosed(root)) throw platform::StateError(kSessionsProjectClosingText);
    open->bridge = std::make_unique<ManagedAgentFileBridge>(
        *gate, *open->leases, owner_, requestGuard_,
        [this](const ManagedAgentRequestContext& ctx, std::function<awaitable<FileEditResult>()> action) {
          return exclusive(ctx, std::move(action));
        });
    open->subscription = open->bridge->addListener([this] { notify(); });
    bridges_[root] = open;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    pendingBridges_.erase(root);
    std::rethrow_exception(failure);
  }
  notify();
  co_return open;
}

awaitable<void> ManagedWorkspaceSessions::stopRequests(ManagedAgentRequestContext context) {
  auto it = pendingBridges_.find(context.projectRoot);
  if (it == pendingBridges_.end()) co_return;
  auto opening = it->second;
  std::shared_ptr<OpenBridge> open;
  try {
    open = co_await opening.get();
  } catch (...) {
    co_return;  // an opening that failed has nothing to stop
  }
  co_await open->bridge->stop(std::move(context));
}

// ---- exclusive file work -----------------------------------------------------------------

awaitable<FileEditResult> ManagedWorkspaceSessions::exclusive(ManagedAgentRequestContext context,
                                                              std::function<awaitable<FileEditResult>()> action) {
  if (closingOrClosed(context.projectRoot) || (isBusy_ && isBusy_())) throw platform::StateError(kSessionsFilesBusyText);
  ++writing_;
  notify();
  std::exception_ptr failure;
  std::optional<FileEditResult> result;
  try {
    auto step = [this, ctx = context, act = std::move(action)]() mutable {
      return exclusiveInTurn(std::move(ctx), std::move(act));
    };
    result = co_await managedLanes().run(context.projectRoot, std::move(step));
  } catch (...) {
    failure = std::current_exception();
  }
  --writing_;
  notify();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

platform::SerialLane& ManagedWorkspaceSessions::managedLanes() {
  static auto* lanes = new platform::SerialLane();
  return *lanes;
}

awaitable<FileEditResult> ManagedWorkspaceSessions::exclusiveInTurn(ManagedAgentRequestContext context,
                                                                    std::function<awaitable<FileEditResult>()> action) {
  // The gate's commit joins the root's mutation lane itself, so the action cannot run as a
  // step of that lane; it waits instead for everything queued there before it (people's
  // saves), one agent operation of the root at a time.
  co_await WorkspaceMutationLane::ofCanonical(context.projectRoot).drain();
  co_await requireCurrentOf(context);
  // The wait can be long: a save or a departure may have come in between.
  if (closingOrClosed(context.projectRoot) || (isBusy_ && isBusy_())) {
    throw platform::StateError(kSessionsOwnershipChangedText);
  }
  auto result = co_await action();
  co_return result;
}

// ---- departure and end -------------------------------------------------------------------

awaitable<void> ManagedWorkspaceSessions::closeProject(std::string projectRoot) {
  const auto root = rootKeyOf(projectRoot);
  closingRoots_.insert(root);
  notify();
  std::vector<std::string> live;
  for (const auto& c : host_->conversations()) {
    if (c->project == root && isLive(*c)) live.push_back(c->id);
  }
  for (const auto& id : live) co_await host_->stop(id);
  auto pending = pendingBridges_.find(root);
  if (pending != pendingBridges_.end()) {
    auto opening = pending->second;
    std::shared_ptr<OpenBridge> open;
    try {
      open = co_await opening.get();
    } catch (...) {
      // The opening failed (it may have seen the departure, a StateError): nothing to close.
      platform::log(platform::LogLevel::debug, "tarvik.managed",
                    "a closing project's bridge never opened: " + platform::errorText(std::current_exception()));
    }
    if (open) {
      co_await open->bridge->close();
      open->subscription.cancel();
      open->bridge->dispose();
      bridges_.erase(root);
    }
    pendingBridges_.erase(root);
    notify();
  }
  co_await WorkspaceMutationLane::ofCanonical(root).drain();
}

void ManagedWorkspaceSessions::finishedDeparture(const std::string& projectRoot) {
  if (closingRoots_.erase(rootKeyOf(projectRoot)) > 0) notify();
}

awaitable<void> ManagedWorkspaceSessions::close() {
  closed_ = true;
  notify();
  co_await host_->close();
  std::vector<std::shared_ptr<OpenBridge>> open;
  for (const auto& [root, b] : bridges_) open.push_back(b);
  for (const auto& b : open) co_await b->bridge->close();
}

void ManagedWorkspaceSessions::dispose() {
  if (disposed_) return;
  disposed_ = true;
  closed_ = true;
  hostSubscription_.cancel();
  host_->dispose();
  for (auto& [root, open] : bridges_) {
    open->subscription.cancel();
    open->bridge->dispose();
  }
  ChangeNotifier::dispose();
}

// ---- the process-wide gates --------------------------------------------------------------

awaitable<FileWorkspaceGate*> ManagedWorkspaceSessions::sharedGateForRoot(std::string canonicalRoot) {
  // One gate per real root for the whole process, the same the builder chat writes through:
  // its lane, history and first-use preparation are per root, so two gates of one root
  // would race each other.
  FileWorkspaceGate* gate = co_await WorkspaceEditor::gateForRoot(std::move(canonicalRoot));
  co_return gate;
}

// ---- attention ---------------------------------------------------------------------------

ManagedSessionAttention::ManagedSessionAttention(boost::asio::any_io_executor executor,
                                                 ManagedWorkspaceSessions& sessions, Announce announce)
    : sessions_(sessions), announce_(std::move(announce)), announcements_(std::move(executor), "tarvik.agent") {
  subscription_ = sessions_.addListener([this] { check(); });
}

ManagedSessionAttention::~ManagedSessionAttention() { subscription_.cancel(); }

void ManagedSessionAttention::dispose() { subscription_.cancel(); }

void ManagedSessionAttention::check() {
  std::set<std::string> present;
  for (const auto& c : sessions_.host().conversations()) {
    present.insert(c->id);
    if (c->awaitingApproval()) {
      if (approval_.insert(c->id).second) {
        announce(c->id, DesktopAttentionKind::approval, "파일 변경을 확인해 주세요",
                 "에이전트가 파일을 바꾸려고 해요. 앱에서 바뀔 내용을 확인해 주세요.");
      }
    } else {
      approval_.erase(c->id);
    }
    if (c->phase == ManagedAgentPhase::failed) {
      if (failed_.insert(c->id).second) {
        announce(c->id, DesktopAttentionKind::failure, "에이전트 세션이 멈췄어요",
                 "앱에서 멈춘 이유를 확인한 뒤 새 세션으로 이어 가 주세요.");
      }
    } else {
      failed_.erase(c->id);
    }
  }
  std::erase_if(approval_, [&](const std::string& id) { return !present.contains(id); });
  std::erase_if(failed_, [&](const std::string& id) { return !present.contains(id); });
}

void ManagedSessionAttention::announce(const std::string& sessionId, DesktopAttentionKind kind, const char* title,
                                       const char* text) {
  ++counter_;
  DesktopAttention attention{"agent:" + sessionId + ":" + std::string(platform::enumValueName(kind)) + ":" +
                                 std::to_string(counter_),
                             kind, title, text};
  if (!announce_) return;
  try {
    announcements_.spawn([](Announce announce, DesktopAttention a) -> awaitable<void> {
      try {
        co_await announce(std::move(a));
      } catch (...) {
        platform::ignoreFailure("tarvik.managed", "announcements are best effort: the session's card shows the same");
      }
    }(announce_, std::move(attention)));
  } catch (...) {
    platform::ignoreFailure("tarvik.managed", "announcements are best effort: the session's card shows the same");
  }
}

}  // namespace tarvik
