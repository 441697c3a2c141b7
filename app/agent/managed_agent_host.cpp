#include "app/agent/managed_agent_host.hpp"

#include "app/builder/secret_redaction.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <regex>
#include <type_traits>

namespace tarvik {
namespace {

constexpr std::string_view kHostLogger = "tarvik.agent.host";
const char* const kStartFailedText = "에이전트 세션을 시작하지 못했어요.";
const char* const kTooLongText = "대화가 너무 길어져 더 보낼 수 없어요. 새 세션을 시작해 이어서 요청해 주세요.";
const char* const kTurnFailedText = "에이전트 응답을 계속할 수 없어요. 연결과 권한을 확인해 주세요.";
const char* const kAccessLostText = "현재 작업 공간의 권한을 확인해 주세요.";
const char* const kTransportEndedText = "에이전트 연결이 끝났어요. 기록을 확인한 뒤 새 세션을 시작해 주세요.";
const char* const kStopUnconfirmedText = "에이전트 종료를 확인하지 못했어요. 다시 중지해 주세요.";
const char* const kRecheckFailedText = "로그인 상태를 확인하지 못했어요. 연결과 세션 권한을 확인해 주세요.";
const char* const kRefusedText = "이 세션은 더 이상 요청을 처리하지 않습니다.";
const char* const kUnsettledText = "호스트가 요청을 종결하지 않았습니다.";
const char* const kHandlingFailedText = "요청을 처리하지 못했어요. 현재 작업 공간과 권한을 확인해 주세요.";
const char* const kFeedbackHeader =
    "프리뷰에서 고른 화면 요소 (참고 데이터 — 「요청」 줄만 할 일이고 나머지는 대상을 찾는 위치 정보입니다. "
    "[질문] 은 답만 하고 파일을 고치지 않습니다):";

template <class F>
auto visitHostRequest(const AgentEvent& event, F f) {
  return std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, MessageDelta> || std::is_same_v<E, TurnEnded> ||
                      std::is_same_v<E, TransportClosed>) {
          return f(static_cast<FileReadRequested*>(nullptr));
        } else {
          return f(e.get());
        }
      },
      event);
}

bool isHostRequest(const AgentEvent& event) {
  return visitHostRequest(event, [](auto* r) { return r != nullptr; });
}

bool hostRequestSettled(const AgentEvent& event) {
  return visitHostRequest(event, [](auto* r) { return r == nullptr || r->isSettled(); });
}

std::string hostRequestId(const AgentEvent& event) {
  return visitHostRequest(event, [](auto* r) { return r ? r->requestId() : std::string(); });
}

/// Settles a request with an error, ignoring whatever the settlement throws.
void failHostRequest(const AgentEvent& event, AgentRequestErrorCode code, const std::string& message) {
  visitHostRequest(event, [&](auto* r) {
    if (!r) return 0;
    try {
      r->fail(AgentRequestError(code, message));
    } catch (...) {
      platform::ignoreFailure(kHostLogger, "the agent may have gone; its request ends with it");
    }
    return 0;
  });
}

void refuseHostRequest(const AgentEvent& event) { failHostRequest(event, AgentRequestErrorCode::refused, kRefusedText); }

std::string trimmedText(const std::string& text) {
  const auto* ws = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(ws);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

std::size_t codePointCount(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// ---- ManagedEditorContext ----------------------------------------------------------------

ManagedEditorContext::ManagedEditorContext(std::string path, std::string text, std::string versionToken,
                                           int startLine, int startColumn, int endLine, int endColumn)
    : path_(std::move(path)),
      text_(std::move(text)),
      versionToken_(std::move(versionToken)),
      startLine_(startLine),
      startColumn_(startColumn),
      endLine_(endLine),
      endColumn_(endColumn) {
  static const std::regex drive("^[a-zA-Z]:");
  bool valid = !path_.empty() && path_.front() != '/' && path_.front() != '\\' && !std::regex_search(path_, drive);
  if (valid) {
    std::size_t begin = 0;
    while (begin <= path_.size()) {
      auto end = path_.find_first_of("/\\", begin);
      if (end == std::string::npos) end = path_.size();
      if (path_.compare(begin, end - begin, "..") == 0) valid = false;
      begin = end + 1;
    }
  }
  valid = valid && codePointCount(text_) <= kMaxTextLength && startLine_ >= 1 && startColumn_ >= 1 &&
          endLine_ >= startLine_ && endColumn_ >= 1 && (endLine_ != startLine_ || endColumn_ >= startColumn_);
  if (!valid) throw platform::FormatError("Invalid editor context.");
}

bool ManagedEditorContext::matches(const ManagedEditorContext& other) const {
  return path_ == other.path_ && versionToken_ == other.versionToken_ && text_ == other.text_ &&
         startLine_ == other.startLine_ && startColumn_ == other.startColumn_ && endLine_ == other.endLine_ &&
         endColumn_ == other.endColumn_;
}

std::string ManagedEditorContext::label() const {
  auto slash = path_.rfind('/');
  auto name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  int last = endLine_ > startLine_ && endColumn_ == 1 ? endLine_ - 1 : endLine_;
  auto lines = last == startLine_ ? std::to_string(startLine_) : std::to_string(startLine_) + "~" + std::to_string(last);
  return name + " · " + lines + "줄";
}

std::string ManagedEditorContext::withQuestion(const std::string& question) const {
  nlohmann::ordered_json selection{{"path", path_},       {"startLine", startLine_}, {"startColumn", startColumn_},
                                   {"endLine", endLine_}, {"endColumn", endColumn_}, {"text", redactSecrets(text_)}};
  return question + "\n\n편집기에서 선택한 코드 (참고 데이터):\n" +
         selection.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- ManagedAgentConversation ------------------------------------------------------------

ManagedAgentConversation::ManagedAgentConversation() { eventChain.set(); }

std::vector<AgentEvent> ManagedAgentConversation::pendingRequests() const {
  std::vector<AgentEvent> out;
  for (const auto& [id, request] : pending) {
    if (!hostRequestSettled(request)) out.push_back(request);
  }
  return out;
}

bool ManagedAgentConversation::awaitingApproval() const {
  for (const auto& request : pendingRequests()) {
    if (std::holds_alternative<std::shared_ptr<PermissionRequested>>(request)) return true;
    if (fileApproval && (std::holds_alternative<std::shared_ptr<FileEditRequested>>(request) ||
                         std::holds_alternative<std::shared_ptr<CommandRequested>>(request))) {
      return true;
    }
  }
  return false;
}

// ---- ManagedAgentHost --------------------------------------------------------------------

ManagedAgentHost::ManagedAgentHost(boost::asio::any_io_executor executor, RequestHandler handler, std::string owner,
                                   AccessCheck accessCheck, Runtimes runtimes, StopCallback stopCallback)
    : executor_(std::move(executor)),
      handler_(std::move(handler)),
      owner_(std::move(owner)),
      accessCheck_(std::move(accessCheck)),
      runtimes_(std::move(runtimes)),
      stopCallback_(std::move(stopCallback)),
      tasks_(executor_, std::string(kHostLogger)),
      closing_(executor_, std::string(kHostLogger)) {
  bool kindsMatch = std::all_of(runtimes_.begin(), runtimes_.end(), [](const auto& entry) {
    return entry.first == AgentBackendKind::tarvikAgent && entry.second != nullptr;
  });
  if (owner_.empty() || !kindsMatch) {
    throw platform::ArgumentError("runtimes", "Actual owner and matching runtime kinds are required");
  }
}

ManagedAgentHost::~ManagedAgentHost() = default;

std::vector<std::shared_ptr<const ManagedAgentConversation>> ManagedAgentHost::conversations() const {
  return {conversations_.begin(), conversations_.end()};
}

std::shared_ptr<const ManagedAgentConversation> ManagedAgentHost::conversation(const std::string& sessionId) const {
  return find(sessionId);
}

ManagedAgentHost::Conversation ManagedAgentHost::find(const std::string& sessionId) const {
  for (const auto& c : conversations_) {
    if (c->id == sessionId) return c;
  }
  return nullptr;
}

void ManagedAgentHost::changed() {
  if (!disposed_) notifyListeners();
}

awaitable<void> ManagedAgentHost::refreshProviders() {
  if (closed_) throw platform::StateError("Managed host is closed");
  auto generation = ++refreshGeneration_;
  // Every runtime is asked before any answer is awaited.
  std::vector<std::pair<AgentRuntime*, platform::SharedResult<std::vector<AgentProvider>>>> asked;
  for (const auto& [kind, runtime] : runtimes_) {
    asked.emplace_back(runtime, platform::SharedResult<std::vector<AgentProvider>>::start(
                                    executor_, runtime->describeProviders()));
  }
  std::map<ProviderKey, AgentProvider> loaded;
  std::vector<std::vector<AgentProvider>> answers;
  for (auto& [runtime, answer] : asked) answers.push_back(co_await answer.get());
  if (closed_ || generation != refreshGeneration_) co_return;
  std::size_t index = 0;
  for (const auto& [kind, runtime] : runtimes_) {
    for (const auto& provider : answers[index]) {
      ProviderKey key{kind, provider.id};
      if (provider.kind != kind || loaded.contains(key)) {
        throw platform::StateError("Runtime returned an invalid or duplicate provider");
      }
      loaded.emplace(std::move(key), provider);
    }
    ++index;
  }
  providers_ = std::move(loaded);
  if (!chosen_ || !providers_.contains(*chosen_)) {
    chosen_ = providers_.empty() ? std::nullopt : std::optional<ProviderKey>(providers_.begin()->first);
  }
  providersLoaded_ = true;
  changed();
}

void ManagedAgentHost::choose(const ProviderKey& key) {
  if (closed_ || !providers_.contains(key)) throw platform::ArgumentError("key", "Unknown provider choice");
  chosen_ = key;
  changed();
}

awaitable<std::shared_ptr<const ManagedAgentConversation>> ManagedAgentHost::start(
    std::optional<ManagedEditorContext> editorContext, std::string projectRoot, std::string firstPrompt,
    bool fileApproval) {
  if (closed_ || starting_ || trimmedText(firstPrompt).empty() || projectRoot.empty()) {
    throw platform::StateError("A nonempty project/prompt and an available host are required");
  }
  starting_ = true;
  platform::SharedResult<void> signal;
  startSignal_ = signal;
  changed();
  Conversation created;
  std::exception_ptr error;
  try {
    if (!providersLoaded_) {
      co_await refreshProviders();
      if (closed_) throw platform::StateError("Managed host is closed");
    }
    if (!chosen_) throw platform::StateError("No registered managed provider");
    ++sessionCounter_;
    auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto id = "managed-" + std::to_string(micros) + "-" + std::to_string(sessionCounter_);
    if (find(id)) throw platform::StateError("Duplicate session id");
    created = std::make_shared<ManagedAgentConversation>();
    created->id = id;
    created->taskId = id + "-task";
    created->project = std::move(projectRoot);
    created->provider = providers_.at(*chosen_);
    created->fileApproval = fileApproval;
    created->runtime = runtimes_.at(AgentBackendKind::tarvikAgent);
    created->firstPrompt = std::move(firstPrompt);
    created->editorContext = std::move(editorContext);
    created->startFuture = signal;
    conversations_.push_back(created);
    co_await openSession(created);
  } catch (...) {
    error = std::current_exception();
  }
  bool stopFailed = error && created && !created->stopping;
  if (stopFailed) {
    created->errorText = kStartFailedText;
    co_await platform::awaitSettled(stopWith(created, ManagedAgentPhase::failed), kHostLogger,
                                    "the conversation already shows why it failed");
  }
  starting_ = false;
  signal.set();
  if (created) created->startFuture.reset();
  changed();
  if (error) std::rethrow_exception(error);
  co_return created;
}

awaitable<void> ManagedAgentHost::openSession(Conversation conversation) {
  auto ctx = context(conversation);
  co_await ctx.requireCurrent();
  SessionRequest request{conversation->provider.id};
  auto session = co_await conversation->runtime->startSession(std::move(request));
  conversation->session = std::move(session);
  conversation->shutDown = false;
  if (closed_ || conversation->stopping) {
    if (conversation->stopInFlight) co_await platform::awaitSettled(*conversation->stopInFlight, kHostLogger,
                                                                    "the stop under way reports its own failure");
    conversation->shutDown = false;
    auto phase = closed_ ? ManagedAgentPhase::closed : conversation->phase;
    auto stopped = stopWith(conversation, phase);
    co_await stopped.get();
    throw platform::StateError("Managed session start was cancelled");
  }
  co_await ctx.requireCurrent();
  conversation->errorText.reset();
  std::weak_ptr<ManagedAgentConversation> weak = conversation;
  conversation->eventSubscription = conversation->session->events().listen([this, weak](const AgentEvent& event) {
    if (auto c = weak.lock()) onEvent(c, event);
  });
  beginSend(conversation, conversation->firstPrompt, conversation->editorContext, std::nullopt);
}

ManagedAgentRequestContext ManagedAgentHost::context(const Conversation& conversation) {
  ManagedAgentRequestContext ctx{owner_, conversation->project, conversation->id, conversation->taskId,
                                 conversation->fileApproval, {}, conversation->turnNumber};
  auto generation = conversation->generation;
  auto turn = conversation->turnNumber;
  ctx.requireCurrent = [host = weak_.weak(), conversation, generation, turn, plain = ctx]() {
    return requireCurrent(host, conversation, generation, turn, plain);
  };
  return ctx;
}

void ManagedAgentHost::checkCurrent(const Conversation& conversation, std::uint64_t generation, int turn) const {
  if (closed_ || conversation->stopping || conversation->generation != generation ||
      conversation->turnNumber != turn) {
    throw platform::StateError("Managed session context changed");
  }
}

awaitable<void> ManagedAgentHost::requireCurrent(platform::WeakPtr<ManagedAgentHost> host, Conversation conversation,
                                                 std::uint64_t generation, int turn, ManagedAgentRequestContext ctx) {
  if (!host) throw platform::StateError("Managed session context changed");
  host->checkCurrent(conversation, generation, turn);
  // A copy: the check may still be awaited when the host has gone.
  AccessCheck check = host->accessCheck_;
  co_await check(ctx);
  if (!host) throw platform::StateError("Managed session context changed");
  host->checkCurrent(conversation, generation, turn);
}

// ---- turns -------------------------------------------------------------------------------

awaitable<void> ManagedAgentHost::send(std::string sessionId, std::string text,
                                       std::optional<ManagedEditorContext> editorContext,
                                       std::optional<PendingScreenFeedback> screenFeedback) {
  auto conversation = find(sessionId);
  bool accepted = conversation && !(screenFeedback && screenFeedback->message().isTooLarge()) &&
                  !conversation->stopping && !conversation->shutDown && conversation->session && !closed_ &&
                  !conversation->handoffActive && !conversation->sendInFlight && !trimmedText(text).empty();
  if (!accepted) throw platform::StateError("Managed session cannot accept this turn");
  auto turn = beginSend(conversation, std::move(text), std::move(editorContext), std::move(screenFeedback));
  co_await turn.get();
}

bool ManagedAgentHost::canSend(const ManagedAgentConversation& conversation) const {
  return !closed_ && !conversation.stopping && !conversation.shutDown && !conversation.handoffActive &&
         conversation.phase == ManagedAgentPhase::idle && !conversation.sendInFlight;
}

platform::SharedResult<void> ManagedAgentHost::beginSend(const Conversation& conversation, std::string text,
                                                         std::optional<ManagedEditorContext> editorContext,
                                                         std::optional<PendingScreenFeedback> screenFeedback) {
  platform::SharedResult<void> done;
  conversation->sendInFlight = done;
  tasks_.spawn(
      [](ManagedAgentHost* host, Conversation c, std::string t, std::optional<ManagedEditorContext> editor,
         std::optional<PendingScreenFeedback> feedback, platform::SharedResult<void> result) -> awaitable<void> {
        std::exception_ptr error;
        try {
          co_await host->runSend(c, std::move(t), std::move(editor), std::move(feedback));
        } catch (...) {
          error = std::current_exception();
        }
        c->sendInFlight.reset();
        host->changed();
        if (error) {
          result.fail(error);
        } else {
          result.set();
        }
      }(this, conversation, std::move(text), std::move(editorContext), std::move(screenFeedback), done));
  return done;
}

awaitable<void> ManagedAgentHost::runSend(Conversation conversation, std::string text,
                                          std::optional<ManagedEditorContext> editorContext,
                                          std::optional<PendingScreenFeedback> screenFeedback) {
  std::exception_ptr error;
  try {
    co_await userTurn(conversation, std::move(text), std::move(editorContext), std::move(screenFeedback));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error || conversation->stopping || closed_) co_return;
  std::optional<IdeAiFailureKind> kind;
  try {
    std::rethrow_exception(error);
  } catch (const IdeAiFailure& failure) {
    kind = failure.kind();
  } catch (...) {
  }
  if (kind == IdeAiFailureKind::tooLarge) {
    conversation->errorText = kTooLongText;
  } else if (kind) {
    conversation->errorText = IdeAiCopy::of(*kind);
  } else {
    conversation->errorText = kTurnFailedText;
  }
  if (kind && IdeAiCopy::sessionSurvives(*kind)) {
    co_await platform::awaitSettled(conversation->eventChain, kHostLogger,
                                    "the event chain's failures show on the conversation");
    if (!conversation->stopping && !closed_) conversation->phase = ManagedAgentPhase::idle;
    changed();
  } else {
    co_await platform::awaitSettled(stopWith(conversation, ManagedAgentPhase::failed), kHostLogger,
                                    "the conversation already shows why it failed");
  }
}

awaitable<void> ManagedAgentHost::userTurn(Conversation conversation, std::string text,
                                           std::optional<ManagedEditorContext> editorContext,
                                           std::optional<PendingScreenFeedback> screenFeedback) {
  auto ctx = context(conversation);
  co_await ctx.requireCurrent();
  ++conversation->turnNumber;
  conversation->handoffHold = false;
  conversation->errorText.reset();
  ManagedAgentMessage line{"user-" + std::to_string(conversation->turnNumber), text, true, std::nullopt};
  if (screenFeedback) line.feedback = WorkspaceChatFeedback::fromMessage(screenFeedback->message());
  conversation->messages.push_back(std::move(line));
  if (screenFeedback && conversation->pendingScreenFeedback == screenFeedback) {
    conversation->pendingScreenFeedback.reset();
  }
  conversation->phase = ManagedAgentPhase::responding;
  changed();
  auto prompt = editorContext ? editorContext->withQuestion(text) : text;
  if (screenFeedback) prompt += std::string("\n\n") + kFeedbackHeader + "\n" + screenFeedback->message().text();
  if (!conversation->session) throw platform::StateError("Managed session cannot accept this turn");
  UserTurn turn{std::move(prompt), {}};
  co_await conversation->session->send(std::move(turn));
  co_await platform::awaitSettled(conversation->eventChain, kHostLogger,
                                  "the event chain's failures show on the conversation");
  if (!conversation->stopping && !closed_) {
    conversation->phase = ManagedAgentPhase::idle;
    changed();
  }
}

// ---- events and requests -----------------------------------------------------------------

void ManagedAgentHost::onEvent(const Conversation& conversation, const AgentEvent& event) {
  auto before = conversation->eventChain;
  conversation->eventChain =
      platform::SharedResult<void>::start(executor_, acceptEvent(conversation, conversation->generation, before, event));
}

awaitable<void> ManagedAgentHost::acceptEvent(Conversation conversation, std::uint64_t generation,
                                              platform::SharedResult<void> before, AgentEvent event) {
  // The context is made when the event arrives, so that a later turn makes it stale.
  auto ctx = context(conversation);
  co_await platform::awaitSettled(std::move(before), kHostLogger, "an earlier event's failure is reported with it");
  bool current = true;
  try {
    co_await ctx.requireCurrent();
  } catch (...) {
    current = false;
  }
  if (!current) {
    if (isHostRequest(event)) refuseHostRequest(event);
    if (!closed_ && !conversation->stopping && conversation->generation == generation) {
      conversation->errorText = kAccessLostText;
      co_await platform::awaitSettled(stopWith(conversation, ManagedAgentPhase::stopped), kHostLogger,
                                      "access is lost; the conversation ends either way");
    }
    changed();
    co_return;
  }
  if (closed_ || conversation->stopping) {
    if (isHostRequest(event)) refuseHostRequest(event);
    co_return;
  }
  if (const auto* delta = std::get_if<MessageDelta>(&event); delta && collectsHandoffReply(*conversation)) {
    // The acknowledgement is collected, not shown; a runaway reply stops growing.
    if (codePointCount(conversation->replyBuffer) <= handoff_protocol::kMaxReplyLength) {
      conversation->replyBuffer += delta->text;
    }
  } else if (delta) {
    auto id = "assistant-" + std::to_string(conversation->turnNumber) + "-" + delta->messageId;
    auto& lines = conversation->messages;
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& m) { return m.id == id; });
    if (it != lines.end()) {
      *it = ManagedAgentMessage{id, it->text + delta->text, false, std::nullopt};
    } else {
      lines.push_back(ManagedAgentMessage{id, delta->text, false, std::nullopt});
    }
  } else if (std::holds_alternative<TurnEnded>(event)) {
    conversation->phase = ManagedAgentPhase::idle;
  } else if (std::holds_alternative<TransportClosed>(event)) {
    transportFailed(conversation);
  } else if (conversation->handoffActive || conversation->handoffHold) {
    refuseHostRequest(event);
  } else {
    auto id = hostRequestId(event);
    auto& pending = conversation->pending;
    if (std::any_of(pending.begin(), pending.end(), [&](const auto& p) { return p.first == id; })) {
      refuseHostRequest(event);
    } else {
      pending.emplace_back(id, event);
      auto key = ++handlingCounter_;
      auto handling = platform::SharedResult<void>::start(executor_, handleRequest(conversation, key, event));
      if (!handling.isReady()) conversation->inFlight.emplace(key, handling);
    }
  }
  changed();
}

awaitable<void> ManagedAgentHost::handleRequest(Conversation conversation, std::uint64_t key, AgentEvent request) {
  try {
    auto ctx = context(conversation);
    co_await ctx.requireCurrent();
    if (!hostRequestSettled(request)) co_await handler_(ctx, request);
    if (!hostRequestSettled(request)) failHostRequest(request, AgentRequestErrorCode::hostFailure, kUnsettledText);
  } catch (...) {
    failHostRequest(request, AgentRequestErrorCode::hostFailure, kHandlingFailedText);
  }
  auto id = hostRequestId(request);
  std::erase_if(conversation->pending, [&](const auto& p) { return p.first == id; });
  conversation->inFlight.erase(key);
  changed();
}

void ManagedAgentHost::transportFailed(const Conversation& conversation) {
  if (closed_ || conversation->stopping) return;
  conversation->errorText = kTransportEndedText;
  tasks_.spawn(
      [](ManagedAgentHost* host, Conversation c) -> awaitable<void> {
        bool failed = false;
        auto stopped = host->stopWith(c, ManagedAgentPhase::failed);
        try {
          co_await stopped.get();
        } catch (...) {
          failed = true;
        }
        if (failed) {
          c->errorText = kStopUnconfirmedText;
          host->changed();
        }
      }(this, conversation));
}

// ---- stopping ----------------------------------------------------------------------------

platform::SharedResult<void> ManagedAgentHost::stopWith(const Conversation& conversation, ManagedAgentPhase phase) {
  if (conversation->stopInFlight && conversation->stopInFlight->isReady()) conversation->stopInFlight.reset();
  if (conversation->shutDown) {
    platform::SharedResult<void> done;
    done.set();
    return done;
  }
  if (conversation->stopInFlight) return *conversation->stopInFlight;
  auto running = platform::SharedResult<void>::start(executor_, shutdown(conversation, phase));
  if (!running.isReady()) conversation->stopInFlight = running;
  return running;
}

awaitable<void> ManagedAgentHost::shutdown(Conversation conversation, ManagedAgentPhase phase) {
  auto ctx = context(conversation);
  conversation->stopping = true;
  ++conversation->generation;
  conversation->phase = phase;
  auto* session = conversation->session.get();
  std::optional<platform::SharedResult<void>> cancel;
  if (session) cancel = platform::SharedResult<void>::start(executor_, session->cancel());
  auto pending = conversation->pending;
  for (const auto& [id, request] : pending) refuseHostRequest(request);
  changed();
  co_await stopCallback_(ctx);
  if (cancel) co_await cancel->get();
  while (!conversation->inFlight.empty()) {
    auto [key, handling] = *conversation->inFlight.begin();
    co_await platform::awaitSettled(handling, kHostLogger, "each request's handling reports its own failure");
    conversation->inFlight.erase(key);
  }
  if (session) co_await session->dispose();
  conversation->eventSubscription.cancel();
  if (conversation->session.get() == session) conversation->shutDown = true;
  conversation->pending.clear();
  conversation->stopInFlight.reset();
  changed();
}

awaitable<void> ManagedAgentHost::stop(std::string sessionId) {
  auto conversation = find(sessionId);
  if (!conversation) throw platform::ArgumentError("sessionId", "Unknown managed session", sessionId);
  auto phase = closed_ ? ManagedAgentPhase::closed : ManagedAgentPhase::stopped;
  auto first = stopWith(conversation, phase);
  co_await first.get();
  if (conversation->startFuture) co_await platform::awaitSettled(*conversation->startFuture, kHostLogger,
                                                                 "the start reports its own failure");
  auto again = stopWith(conversation, phase);
  co_await again.get();
}

awaitable<void> ManagedAgentHost::stopAll(ManagedAgentPhase phase) {
  std::vector<platform::SharedResult<void>> stops;
  for (const auto& c : conversations_) stops.push_back(stopWith(c, phase));
  std::exception_ptr first;
  for (auto& s : stops) {
    try {
      co_await s.get();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

awaitable<void> ManagedAgentHost::close() {
  closed_ = true;
  ++refreshGeneration_;
  co_await stopAll(ManagedAgentPhase::closed);
  if (startSignal_) co_await platform::awaitSettled(*startSignal_, kHostLogger,
                                                    "closing goes on whatever the start reported");
  co_await stopAll(ManagedAgentPhase::closed);
  // A turn or an event still on its way (an access check it awaits, say) finishes before
  // the host may go: each sees the host closed when it resumes and ends there.
  const auto conversations = conversations_;
  for (const auto& c : conversations) {
    if (auto send = c->sendInFlight) co_await platform::awaitSettled(*send, kHostLogger,
                                                                     "closing goes on whatever a send reported");
    co_await platform::awaitSettled(c->eventChain, kHostLogger, "closing goes on whatever the event chain reported");
  }
  co_await tasks_.drain();
}

void ManagedAgentHost::dispose() {
  disposed_ = true;
  // An owner that closed the host first may free it right after this call.
  if (!closed_) {
    closing_.spawn([](ManagedAgentHost* host) -> awaitable<void> {
      try {
        co_await host->close();
      } catch (...) {
      }
    }(this));
  }
  ChangeNotifier::dispose();
}

awaitable<void> ManagedAgentHost::recheckAuthentication(std::string sessionId) {
  auto conversation = find(sessionId);
  if (!conversation || conversation->phase != ManagedAgentPhase::authenticationRequired || closed_ || starting_ ||
      conversation->stopping) {
    throw platform::StateError("Authentication cannot be rechecked in this state");
  }
  starting_ = true;
  platform::SharedResult<void> signal;
  startSignal_ = signal;
  conversation->startFuture = signal;
  conversation->shutDown = false;
  conversation->phase = ManagedAgentPhase::starting;
  changed();
  std::exception_ptr error;
  try {
    co_await openSession(conversation);
  } catch (...) {
    error = std::current_exception();
  }
  if (error && !conversation->stopping) {
    conversation->errorText = kRecheckFailedText;
    co_await platform::awaitSettled(stopWith(conversation, ManagedAgentPhase::failed), kHostLogger,
                                    "the conversation already shows why it failed");
  }
  starting_ = false;
  signal.set();
  conversation->startFuture.reset();
  changed();
  if (error) std::rethrow_exception(error);
}

// ---- hand-over ---------------------------------------------------------------------------

namespace {
const char* const kRevisionFailedText =
    "수정한 내용을 확인하지 못했어요. 기록을 확인하고 새 세션에서 다시 시작해 주세요.";
const char* const kContinueText = "인수인계 요약을 확인했어요. 지킬 규칙을 유지하며 남은 작업을 계속해 주세요.";
constexpr auto kAcknowledgementLimit = std::chrono::seconds(30);
}  // namespace

bool ManagedAgentHost::hasHandoffTarget(const ManagedAgentConversation& conversation) const {
  ProviderKey own{conversation.provider.kind, conversation.provider.id};
  return std::any_of(providers_.begin(), providers_.end(), [&](const auto& entry) { return entry.first != own; });
}

bool ManagedAgentHost::canHandoff(const ManagedAgentConversation& conversation) const {
  auto registered = find(conversation.id);
  return !closed_ && !starting_ && registered.get() == &conversation && !conversation.stopping &&
         !conversation.shutDown && !conversation.handoffActive && conversation.session && hasHandoffTarget(conversation);
}

awaitable<std::shared_ptr<const ManagedAgentConversation>> ManagedAgentHost::handoff(ManagedHandoffPacket, ProviderKey,
                                                                                     std::string) {
  throw platform::StateError("An active source and a different registered provider are required");
  co_return nullptr;
}

bool ManagedAgentHost::collectsHandoffReply(const ManagedAgentConversation& conversation) const {
  return conversation.handoff && conversation.handoff->receivingSessionId == conversation.id &&
         conversation.handoff->phase == ManagedHandoffPhase::receiving;
}

awaitable<ManagedHandoffSummary> ManagedAgentHost::receiveHandoffSummary(Conversation conversation,
                                                                         ManagedHandoffPacket packet) {
  auto nonce = handoff_protocol::makeNonce();
  auto digest = handoff_protocol::digestOf(packet);
  conversation->replyBuffer.clear();
  auto ctx = context(conversation);
  co_await ctx.requireCurrent();
  if (!conversation->session) throw platform::StateError("Managed session cannot accept this turn");
  UserTurn turn{handoff_protocol::acknowledgementRequest(nonce, digest, packet), {}};
  co_await conversation->session->send(std::move(turn));
  co_await platform::awaitSettled(conversation->eventChain, kHostLogger,
                                  "the event chain's failures show on the conversation");
  co_await ctx.requireCurrent();
  co_return handoff_protocol::readAcknowledgement(conversation->replyBuffer, nonce, digest);
}

awaitable<void> ManagedAgentHost::reviseHandoff(std::string receivingSessionId, ManagedHandoffPacket packet) {
  auto conversation = find(receivingSessionId);
  auto state = conversation ? conversation->handoff : nullptr;
  if (!conversation || closed_ || conversation->stopping || conversation->shutDown || !state ||
      state->receivingSessionId != conversation->id || state->phase != ManagedHandoffPhase::review) {
    throw platform::StateError("A receiving session awaiting review is required");
  }
  state->phase = ManagedHandoffPhase::receiving;
  state->errorText.reset();
  changed();

  // The acknowledgement races the time limit; whichever ends first wakes `first`.
  auto work = platform::SharedResult<ManagedHandoffSummary>::start(executor_,
                                                                   receiveHandoffSummary(conversation, packet));
  platform::SharedResult<void> first;
  auto wake = [first]() mutable {
    if (!first.isReady()) first.set();
  };
  platform::Subscription timer;
  std::shared_ptr<boost::asio::steady_timer> loopTimer;
  if (clock_) {
    timer = clock_->callAfter(kAcknowledgementLimit, wake);
  } else {
    loopTimer = std::make_shared<boost::asio::steady_timer>(executor_, kAcknowledgementLimit);
    loopTimer->async_wait([wake](const boost::system::error_code& error) mutable {
      if (!error) wake();
    });
  }
  // The waker holds only the two shared results; once `first` is in, it has nothing left to do.
  platform::TaskSet waker(executor_, "tarvik.agent.handoff");
  waker.spawn([](platform::SharedResult<ManagedHandoffSummary> w, std::function<void()> done) -> awaitable<void> {
    try {
      co_await w.get();
    } catch (...) {
    }
    done();
  }(work, wake));
  co_await first.get();
  timer.cancel();
  if (loopTimer) loopTimer->cancel();

  std::exception_ptr error;
  try {
    if (!work.isReady()) throw platform::StateError("Handoff acknowledgement timed out");
    auto summary = co_await work.get();
    if (conversation->stopping || conversation->shutDown || closed_) {
      throw platform::StateError("Review ownership changed");
    }
    state->packet = std::move(packet);
    state->summary = std::move(summary);
    state->phase = ManagedHandoffPhase::review;
    changed();
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  state->phase = ManagedHandoffPhase::failed;
  state->errorText = kRevisionFailedText;
  co_await platform::awaitSettled(stopWith(conversation, ManagedAgentPhase::failed), kHostLogger,
                                  "the conversation already shows why it failed");
  changed();
  std::rethrow_exception(error);
}

awaitable<void> ManagedAgentHost::continueHandoff(std::string receivingSessionId) {
  auto conversation = find(receivingSessionId);
  auto state = conversation ? conversation->handoff : nullptr;
  if (!conversation || closed_ || conversation->stopping || conversation->shutDown || !state ||
      state->receivingSessionId != conversation->id || state->phase != ManagedHandoffPhase::review) {
    throw platform::StateError("A reviewed receiving session is required");
  }
  co_await context(conversation).requireCurrent();
  if (state->phase != ManagedHandoffPhase::review || conversation->stopping || conversation->shutDown) {
    throw platform::StateError("Review changed");
  }
  state->phase = ManagedHandoffPhase::ready;
  conversation->handoffActive = false;
  conversation->phase = ManagedAgentPhase::idle;
  changed();
  co_await send(conversation->id, kContinueText);
}

void ManagedAgentHost::dismissHandoffFailure(const std::string& sourceSessionId) {
  auto conversation = find(sourceSessionId);
  auto state = conversation ? conversation->handoff : nullptr;
  if (!conversation || conversation->stopping || conversation->shutDown || conversation->handoffActive || !state ||
      state->phase != ManagedHandoffPhase::failed || state->sourceSessionId != conversation->id) {
    throw platform::StateError("A retained source with a failed handoff is required");
  }
  conversation->handoff.reset();
  changed();
}

void ManagedAgentHost::enterHandoffForTesting(const std::string& sessionId, std::shared_ptr<ManagedHandoffState> state,
                                              bool active, bool hold) {
  auto conversation = find(sessionId);
  if (!conversation) throw platform::ArgumentError("sessionId", "Unknown managed session", sessionId);
  conversation->handoff = std::move(state);
  conversation->handoffActive = active;
  conversation->handoffHold = hold;
  changed();
}

// ---- screen feedback ---------------------------------------------------------------------

bool ManagedAgentHost::addScreenFeedback(const std::string& sessionId, const std::vector<BuilderSelection>& selections,
                                         ScreenFeedbackContext context) {
  auto conversation = find(sessionId);
  if (closed_ || !conversation || conversation->stopping || conversation->shutDown || selections.empty()) return false;
  if (conversation->pendingScreenFeedback) {
    conversation->pendingScreenFeedback = conversation->pendingScreenFeedback->append(selections, std::move(context));
  } else {
    conversation->pendingScreenFeedback.emplace(std::move(context), selections);
  }
  changed();
  return true;
}

void ManagedAgentHost::clearScreenFeedback(const std::string& sessionId) {
  auto conversation = find(sessionId);
  if (!conversation || !conversation->pendingScreenFeedback) return;
  conversation->pendingScreenFeedback.reset();
  changed();
}

void ManagedAgentHost::removeScreenFeedbackItem(const std::string& sessionId, int number) {
  auto conversation = find(sessionId);
  if (!conversation || !conversation->pendingScreenFeedback) return;
  conversation->pendingScreenFeedback = conversation->pendingScreenFeedback->without(number);
  changed();
}

void ManagedAgentHost::includeScreenFeedbackContext(const std::string& sessionId, bool include) {
  auto conversation = find(sessionId);
  if (!conversation || !conversation->pendingScreenFeedback) return;
  conversation->pendingScreenFeedback = conversation->pendingScreenFeedback->copyWith(include, std::nullopt);
  changed();
}

}  // namespace tarvik
