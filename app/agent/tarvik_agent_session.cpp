#include "app/agent/tarvik_agent_session.hpp"

#include "app/contracts/ide_ai_failure.hpp"
#include "platform/base/errors.hpp"

#include <set>

namespace tarvik {
namespace {

constexpr const char* kCutOffCallText =
    "오류: 응답이 출력 한도에서 끊겨 이 도구 호출은 완성되지 않았다. 아무것도 실행하지 않았다. 더 작은 단계로 다시 "
    "시도하라 — 파일은 여러 번에 나누어 쓰고, 명령은 짧게 한다.";

bool isToolToken(const std::string& value) {
  if (value.empty() || value.size() > 64) return false;
  for (const char c : value) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool hasNul(const std::string& value) { return value.find('\0') != std::string::npos; }

std::optional<std::vector<std::string>> argvOf(const nlohmann::ordered_json& arguments) {
  const auto it = arguments.find("argv");
  if (it == arguments.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<std::string> argv;
  for (const auto& element : *it) {
    if (!element.is_string()) return std::nullopt;
    auto value = element.get<std::string>();
    if (hasNul(value)) return std::nullopt;
    argv.push_back(std::move(value));
  }
  if (argv.front().empty()) return std::nullopt;
  return argv;
}

}  // namespace

TarvikAgentSession::TarvikAgentSession(std::shared_ptr<LlmProvider> provider, platform::Clock& clock,
                                       std::vector<platform::Duration> retryDelays)
    : provider_(std::move(provider)), clock_(clock), retryDelays_(std::move(retryDelays)) {}

TarvikAgentSession::~TarvikAgentSession() = default;

void TarvikAgentSession::emit(const AgentEvent& event) {
  if (eventsOpen_) events_.emit(event);
}

awaitable<void> TarvikAgentSession::send(UserTurn turn) {
  if (closed_) throw platform::StateError("종료된 세션에 턴을 보낼 수 없다");
  if (busy_) throw platform::StateError("진행 중인 턴이 끝난 뒤 다시 보내 주세요");
  busy_ = true;
  const std::uint64_t generation = ++generation_;
  std::exception_ptr failure;
  try {
    co_await runTurn(generation, std::move(turn.text));
  } catch (...) {
    failure = std::current_exception();
  }
  busy_ = false;
  if (failure) std::rethrow_exception(failure);
}

awaitable<void> TarvikAgentSession::runTurn(std::uint64_t generation, std::string text) {
  history_.push_back(LlmMessage::user(std::move(text)));
  platform::CancelSignal stop;
  stop_ = stop;
  int round = 0;
  int cutOffStreak = 0;
  for (;;) {
    if (round >= kRoundLimit) {
      emit(TransportClosed{});
      co_return;
    }
    if (!isCurrent(generation)) co_return;

    std::optional<LlmTurnResult> result;
    bool providerFailed = false;
    try {
      result = co_await modelStep(generation, stop);
    } catch (const LlmProviderFailure&) {
      providerFailed = true;
    }
    if (providerFailed) {
      if (isCurrent(generation)) emit(TransportClosed{});
      co_return;
    }
    if (!result || !isCurrent(generation)) co_return;

    std::set<std::string> ids;
    for (const auto& call : result->toolCalls) {
      if (!isToolToken(call.id) || !isToolToken(call.name) || !ids.insert(call.id).second) {
        throw IdeAiFailure(IdeAiFailureKind::failed);
      }
    }

    if (!result->text.empty() || !result->toolCalls.empty()) {
      history_.push_back(LlmMessage::assistant(result->text, result->toolCalls));
    }
    ++round;
    if (!result->text.empty()) {
      std::string shown = result->text;
      if (result->cutOff && result->toolCalls.empty()) shown += "\n\n답변이 길어 여기서 끊겼어요.";
      emit(MessageDelta{std::move(shown), "call-" + std::to_string(round)});
    }
    if (result->toolCalls.empty()) {
      emit(TurnEnded{});
      co_return;
    }

    if (result->cutOff) {
      for (const auto& call : result->toolCalls) history_.push_back(LlmMessage::tool(call.id, kCutOffCallText, true));
      if (cutOffStreak >= 1) throw IdeAiFailure(IdeAiFailureKind::truncated);
      ++cutOffStreak;
      continue;
    }

    // Every call is raised before the first outcome is awaited, so the host may settle
    // them in any order.
    std::vector<ToolResultSink> sinks;
    sinks.reserve(result->toolCalls.size());
    for (const auto& call : result->toolCalls) {
      sinks.push_back(dispatch(call));
    }
    std::vector<LlmToolOutcome> outcomes;
    for (const auto& sink : sinks) outcomes.push_back(co_await sink.outcome());
    if (closed_) co_return;
    for (auto it = pending_.begin(); it != pending_.end();) {
      it = it->second.sink.isDelivered() ? pending_.erase(it) : std::next(it);
    }
    for (auto& outcome : outcomes) {
      history_.push_back(LlmMessage::tool(outcome.toolCallId, std::move(outcome.text), outcome.isError));
    }
    if (!isCurrent(generation)) co_return;
    cutOffStreak = 0;
  }
}

awaitable<std::optional<LlmTurnResult>> TarvikAgentSession::modelStep(std::uint64_t generation,
                                                                     platform::CancelSignal stop) {
  std::size_t retries = 0;
  for (;;) {
    LlmTurnRequest request{history_, agentTools()};
    std::optional<IdeAiFailureKind> failedKind;
    std::exception_ptr failure;
    try {
      co_return co_await provider_->runTurn(stop, std::move(request));
    } catch (const IdeAiFailure& e) {
      failedKind = e.kind();
      failure = std::current_exception();
    }
    if (!isCurrent(generation)) co_return std::nullopt;
    if (*failedKind != IdeAiFailureKind::rateLimited || retries >= retryDelays_.size()) {
      std::rethrow_exception(failure);
    }
    co_await clock_.sleepFor(retryDelays_[retries]);
    if (!isCurrent(generation)) co_return std::nullopt;
    ++retries;
  }
}

template <class Request>
void TarvikAgentSession::raise(Pending& entry, std::shared_ptr<Request> request) {
  entry.failRequest = [weak = std::weak_ptr<Request>(request)](const AgentRequestError& error) {
    if (auto r = weak.lock()) r->fail(error);
  };
  emit(AgentEvent(std::move(request)));
}

ToolResultSink TarvikAgentSession::dispatch(const LlmToolCall& call) {
  ToolResultSink sink(call.id);
  const auto tool = agentToolFromWire(call.name);
  if (!tool) {
    sink.deliverError(AgentRequestError(AgentRequestErrorCode::unsupported, "알 수 없는 도구 `" + call.name + "`"));
    return sink;
  }
  const std::string requestId = "req-" + std::to_string(++requestCounter_);
  auto& entry = pending_.emplace(requestId, Pending{sink}).first->second;
  auto invalid = [&](std::string message) {
    sink.deliverError(AgentRequestError(AgentRequestErrorCode::unsupported, std::move(message)));
    return sink;
  };
  switch (*tool) {
    case AgentToolName::readFile: {
      const auto it = call.arguments.find("path");
      if (it == call.arguments.end() || !it->is_string() || it->get<std::string>().empty() ||
          hasNul(it->get<std::string>())) {
        return invalid("read_file 인자가 스키마를 어겼다");
      }
      raise<FileReadRequested>(entry, std::make_shared<InProcessFileReadRequest>(requestId, it->get<std::string>(), sink));
      return sink;
    }
    case AgentToolName::writeFile:
    case AgentToolName::deleteFile:
    case AgentToolName::renameFile: {
      auto operation = fileEditOperationOf(call);
      if (!operation) return invalid("`" + call.name + "` 의 인자가 스키마를 어겼다");
      raise<FileEditRequested>(entry, std::make_shared<InProcessFileEditRequest>(requestId, std::move(*operation), sink));
      return sink;
    }
    case AgentToolName::runCommand: {
      auto argv = argvOf(call.arguments);
      if (!argv) return invalid("run_command 인자가 스키마를 어겼다");
      raise<CommandRequested>(entry, std::make_shared<InProcessCommandRequest>(requestId, std::move(*argv), sink));
      return sink;
    }
    case AgentToolName::requestPermission: {
      const auto it = call.arguments.find("kind");
      const bool testChange = it != call.arguments.end() && it->is_string() && it->get<std::string>() == "testChange";
      raise<PermissionRequested>(entry, std::make_shared<InProcessPermissionRequest>(
                                            requestId, testChange ? PendingApprovalKind::testChange
                                                                  : PendingApprovalKind::completion,
                                            sink));
      return sink;
    }
  }
  return sink;
}

void TarvikAgentSession::failPending(AgentRequestErrorCode code, const std::string& message) {
  auto pending = std::move(pending_);
  pending_.clear();
  const AgentRequestError error(code, message);
  for (auto& [id, entry] : pending) {
    if (entry.failRequest) entry.failRequest(error);
    entry.sink.deliverError(error);
  }
}

awaitable<void> TarvikAgentSession::cancel() {
  if (closed_) co_return;
  ++generation_;
  if (stop_) {
    auto stop = *stop_;
    stop_.reset();
    stop.cancel();
  }
  failPending(AgentRequestErrorCode::refused, "세션이 취소됐다 (userStopped)");
}

awaitable<void> TarvikAgentSession::dispose() {
  if (closed_) co_return;
  closed_ = true;
  ++generation_;
  if (stop_) {
    auto stop = *stop_;
    stop_.reset();
    stop.cancel();
  }
  failPending(AgentRequestErrorCode::hostFailure, "세션이 종료됐다");
  emit(TransportClosed{});
  eventsOpen_ = false;
  events_.close();
}

awaitable<std::vector<AgentProvider>> TarvikAgentRuntime::describeProviders() { co_return registry_.describe(); }

awaitable<std::unique_ptr<AgentSession>> TarvikAgentRuntime::startSession(SessionRequest request) {
  auto provider = registry_.byId(request.providerId);
  if (!provider) {
    throw platform::ArgumentError(
        "providerId", "이 백엔드가 제공하지 않는 프로바이더다 — 선택지는 describeProviders() 가 내놓은 것뿐이다",
        request.providerId);
  }
  co_return std::make_unique<TarvikAgentSession>(std::move(provider), clock_, defaultRetryDelays());
}

}  // namespace tarvik
