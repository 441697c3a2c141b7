#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/agent/managed_handoff.hpp"
#include "app/builder/ide_ai_copy.hpp"
#include "app/builder/screen_feedback.hpp"
#include "app/builder/workspace_chat.hpp"
#include "app/contracts/agent_runtime.hpp"
#include "app/contracts/ide_ai_failure.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

enum class ManagedAgentPhase { starting, authenticationRequired, responding, idle, stopped, failed, closed };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ManagedAgentPhase> {
  static constexpr std::string_view type = "ManagedAgentPhase";
  static constexpr std::array<std::string_view, 7> values{"starting", "authenticationRequired", "responding", "idle",
                                                          "stopped",  "failed",                 "closed"};
};

namespace tarvik {

/// An editor selection handed to the agent. Positions count from 1.
class ManagedEditorContext {
 public:
  static constexpr std::size_t kMaxTextLength = 16384;

  /// `FormatError` "Invalid editor context." for a path outside the project or bad positions.
  ManagedEditorContext(std::string path, std::string text, std::string versionToken, int startLine, int startColumn,
                       int endLine, int endColumn);

  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }
  const std::string& versionToken() const { return versionToken_; }
  int startLine() const { return startLine_; }
  int startColumn() const { return startColumn_; }
  int endLine() const { return endLine_; }
  int endColumn() const { return endColumn_; }

  /// The same capture of the same selection.
  bool matches(const ManagedEditorContext& other) const;
  /// "page.js · 3~6줄": a selection ending at column 1 does not count its last line.
  std::string label() const;
  /// The question with the selection attached as JSON, its text redacted.
  std::string withQuestion(const std::string& question) const;

 private:
  std::string path_;
  std::string text_;
  std::string versionToken_;
  int startLine_;
  int startColumn_;
  int endLine_;
  int endColumn_;
};

/// One chat line; never changes once built.
struct ManagedAgentMessage {
  std::string id;
  std::string text;
  bool fromUser = false;
  std::optional<WorkspaceChatFeedback> feedback{};
};

/// One managed conversation: an agent session working on one project.
struct ManagedAgentConversation {
  std::string id;
  std::string taskId;
  std::string project;
  AgentProvider provider;
  bool fileApproval = false;
  AgentRuntime* runtime = nullptr;
  ManagedAgentPhase phase = ManagedAgentPhase::starting;
  std::optional<std::string> errorText;
  std::string firstPrompt;
  std::optional<ManagedEditorContext> editorContext;
  std::unique_ptr<AgentSession> session;
  std::optional<PendingScreenFeedback> pendingScreenFeedback;
  std::vector<ManagedAgentMessage> messages;
  /// Unsettled requests in arrival order are `pendingRequests()`.
  std::vector<std::pair<std::string, AgentEvent>> pending;
  std::optional<platform::SharedResult<void>> startFuture;
  platform::Subscription eventSubscription;
  platform::SharedResult<void> eventChain;
  std::map<std::uint64_t, platform::SharedResult<void>> inFlight;
  std::optional<platform::SharedResult<void>> sendInFlight;
  std::optional<platform::SharedResult<void>> stopInFlight;
  bool stopping = false;
  bool shutDown = false;
  std::uint64_t generation = 0;
  int turnNumber = 0;
  /// Shared with the other side of a hand-over.
  std::shared_ptr<ManagedHandoffState> handoff;
  /// A receiving conversation whose hand-over the user has not accepted yet.
  bool handoffActive = false;
  /// Requests are held back because of a hand-over; the next user turn clears it.
  bool handoffHold = false;
  /// The receiving model's reply while its acknowledgement is collected.
  std::string replyBuffer;

  ManagedAgentConversation();
  std::vector<AgentEvent> pendingRequests() const;
  bool awaitingApproval() const;
};

/// Runs the application's managed agent conversations: providers and the user's choice,
/// starting, sending turns, turning session events into chat lines and phases, handing
/// every agent request to the request handler inside a context that can prove it is still
/// current, and stopping. All on the event loop; `close` (or `dispose`) before destruction.
class ManagedAgentHost : public engine::ChangeNotifier {
 public:
  using RequestHandler = std::function<awaitable<void>(ManagedAgentRequestContext, AgentEvent)>;
  using AccessCheck = std::function<awaitable<void>(const ManagedAgentRequestContext&)>;
  using StopCallback = std::function<awaitable<void>(ManagedAgentRequestContext)>;
  using ProviderKey = std::pair<AgentBackendKind, std::string>;
  /// Runtimes must outlive the host.
  using Runtimes = std::map<AgentBackendKind, AgentRuntime*>;

  /// `ArgumentError` "Actual owner and matching runtime kinds are required" for an empty
  /// owner or a runtime of another kind.
  ManagedAgentHost(boost::asio::any_io_executor executor, RequestHandler handler, std::string owner,
                   AccessCheck accessCheck, Runtimes runtimes, StopCallback stopCallback);
  ~ManagedAgentHost() override;

  std::vector<std::shared_ptr<const ManagedAgentConversation>> conversations() const;
  std::shared_ptr<const ManagedAgentConversation> conversation(const std::string& sessionId) const;
  const std::map<ProviderKey, AgentProvider>& providers() const { return providers_; }
  const std::optional<ProviderKey>& chosenProvider() const { return chosen_; }
  bool providersLoaded() const { return providersLoaded_; }
  bool starting() const { return starting_; }
  bool closed() const { return closed_; }

  awaitable<void> refreshProviders();
  void choose(const ProviderKey& key);
  awaitable<std::shared_ptr<const ManagedAgentConversation>> start(std::optional<ManagedEditorContext> editorContext,
                                                                   std::string projectRoot, std::string firstPrompt,
                                                                   bool fileApproval);
  awaitable<void> send(std::string sessionId, std::string text, std::optional<ManagedEditorContext> editorContext = {},
                       std::optional<PendingScreenFeedback> screenFeedback = {});
  bool canSend(const ManagedAgentConversation& conversation) const;
  awaitable<void> stop(std::string sessionId);
  awaitable<void> recheckAuthentication(std::string sessionId);

  bool addScreenFeedback(const std::string& sessionId, const std::vector<BuilderSelection>& selections,
                         ScreenFeedbackContext context);
  void clearScreenFeedback(const std::string& sessionId);
  void removeScreenFeedbackItem(const std::string& sessionId, int number);
  void includeScreenFeedbackContext(const std::string& sessionId, bool include);

  awaitable<void> close();
  void dispose() override;
  /// Starts an operation a view asked for (continuing a handoff); `close` waits for it.
  void start(awaitable<void> operation) { tasks_.spawn(std::move(operation)); }

  // ---- hand-over between providers ----

  /// A registered provider other than the conversation's own.
  bool hasHandoffTarget(const ManagedAgentConversation& conversation) const;
  bool canHandoff(const ManagedAgentConversation& conversation) const;
  /// Starting a hand-over is not offered: always `StateError`.
  awaitable<std::shared_ptr<const ManagedAgentConversation>> handoff(ManagedHandoffPacket packet, ProviderKey target,
                                                                     std::string sourceSessionId);
  /// Asks the receiving model to acknowledge a revised packet within 30 s. On failure the
  /// hand-over is marked failed, the receiving conversation is stopped and the error
  /// passed on.
  awaitable<void> reviseHandoff(std::string receivingSessionId, ManagedHandoffPacket packet);
  /// The user accepted the summary: the receiving conversation goes on with the work.
  awaitable<void> continueHandoff(std::string receivingSessionId);
  void dismissHandoffFailure(const std::string& sourceSessionId);
  /// Time for the acknowledgement's limit; without one the loop's timers are used. Must
  /// outlive the host.
  void setClock(platform::Clock& clock) { clock_ = &clock; }
  /// Puts a conversation into a hand-over as a second provider would; tests only.
  void enterHandoffForTesting(const std::string& sessionId, std::shared_ptr<ManagedHandoffState> state, bool active,
                              bool hold = false);

 private:
  using Conversation = std::shared_ptr<ManagedAgentConversation>;
  ManagedAgentRequestContext context(const Conversation& conversation);
  void checkCurrent(const Conversation& conversation, std::uint64_t generation, int turn) const;
  /// Awaited by request handlers that may outlive the host: a host gone meanwhile fails it.
  static awaitable<void> requireCurrent(platform::WeakPtr<ManagedAgentHost> host, Conversation conversation,
                                        std::uint64_t generation, int turn, ManagedAgentRequestContext context);
  awaitable<void> openSession(Conversation conversation);
  void onEvent(const Conversation& conversation, const AgentEvent& event);
  awaitable<void> acceptEvent(Conversation conversation, std::uint64_t generation, platform::SharedResult<void> before,
                              AgentEvent event);
  platform::SharedResult<void> beginSend(const Conversation& conversation, std::string text,
                                         std::optional<ManagedEditorContext> editorContext,
                                         std::optional<PendingScreenFeedback> screenFeedback);
  awaitable<void> runSend(Conversation conversation, std::string text, std::optional<ManagedEditorContext> editorContext,
                          std::optional<PendingScreenFeedback> screenFeedback);
  awaitable<void> userTurn(Conversation conversation, std::string text,
                           std::optional<ManagedEditorContext> editorContext,
                           std::optional<PendingScreenFeedback> screenFeedback);
  awaitable<void> handleRequest(Conversation conversation, std::uint64_t key, AgentEvent request);
  void transportFailed(const Conversation& conversation);
  platform::SharedResult<void> stopWith(const Conversation& conversation, ManagedAgentPhase phase);
  awaitable<void> shutdown(Conversation conversation, ManagedAgentPhase phase);
  awaitable<void> stopAll(ManagedAgentPhase phase);
  Conversation find(const std::string& sessionId) const;
  void changed();
  awaitable<ManagedHandoffSummary> receiveHandoffSummary(Conversation conversation, ManagedHandoffPacket packet);
  bool collectsHandoffReply(const ManagedAgentConversation& conversation) const;

  boost::asio::any_io_executor executor_;
  RequestHandler handler_;
  std::string owner_;
  AccessCheck accessCheck_;
  Runtimes runtimes_;
  StopCallback stopCallback_;
  std::vector<Conversation> conversations_;
  std::map<ProviderKey, AgentProvider> providers_;
  std::optional<ProviderKey> chosen_;
  bool providersLoaded_ = false;
  bool starting_ = false;
  std::optional<platform::SharedResult<void>> startSignal_;
  bool closed_ = false;
  bool disposed_ = false;
  std::uint64_t refreshGeneration_ = 0;
  std::uint64_t sessionCounter_ = 0;
  std::uint64_t handlingCounter_ = 0;
  platform::Clock* clock_ = nullptr;
  // Sends and the stops after a transport failure; `close` waits for them to end.
  platform::TaskSet tasks_;
  // The close `dispose` starts when the owner did not close first (a close cannot wait for
  // itself among `tasks_`); the host's end stops it.
  platform::TaskSet closing_;
  platform::WeakPtrFactory<ManagedAgentHost> weak_{this};
};

}  // namespace tarvik
