#pragma once

#include "app/customer/records/customer_remote_copy.hpp"
#include "app/customer/records/customer_remote_records.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/live.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvik {

class UnconfiguredCustomerService;

namespace platform {
class Clock;
class TaskSet;
}  // namespace platform

/// Everything the user does with full-stack apps: the app list, one selected app with its
/// server-side session, turns, reverts, creating and deleting apps, and a poll that keeps
/// the held session and turn current while the app page is shown.
///
/// Server-changing operations run one at a time (`busy`; a second call answers false at
/// once) under an action key; the request key sent with it is kept across failures that
/// may not have reached the server (time-outs, connection failures, undecodable replies,
/// 408, 429, 5xx), so a retry cannot make a second session or turn. A reply that started
/// before the selection or the identity changed, or before `dispose`, changes nothing and
/// notifies nobody. Operations never throw for a failure of the service: it becomes
/// `notice`. Lives on the event loop; the service and the clock must outlive it.
class CustomerRemoteController : public engine::ChangeNotifier {
 public:
  /// `randomKey` makes request keys (`randomKey()` below by default).
  CustomerRemoteController(UnconfiguredCustomerService& client, boost::asio::any_io_executor executor,
                           platform::Clock& clock, std::function<std::string()> randomKey = nullptr);
  ~CustomerRemoteController() override;

  /// 24 secure random bytes, base64url without padding.
  static std::string randomKey();

  const std::optional<bool>& available() const { return available_; }
  const std::optional<std::string>& refusalCode() const { return refusalCode_; }
  bool loading() const { return loading_; }
  const std::optional<CustomerRemoteSnapshot>& snapshot() const { return snapshot_; }
  bool creatingApp() const { return creatingApp_; }
  const std::optional<std::string>& selectedId() const { return selectedId_; }
  const std::optional<CustomerRemoteSession>& session() const { return session_; }
  bool waking() const { return waking_; }
  std::int64_t previewRevision() const { return previewRevision_; }
  const std::optional<CustomerRemoteTurn>& turn() const { return turn_; }
  const CustomerRemoteHistory& history() const { return history_; }
  const std::optional<std::string>& conversationId() const { return conversationId_; }
  bool freshConversation() const { return freshConversation_; }
  const std::optional<CustomerRemoteNotice>& notice() const { return notice_; }
  bool busy() const { return busy_; }
  bool connectionLost() const { return connectionLost_; }

  /// The selected app in the snapshot.
  const CustomerRemoteProject* project() const;
  bool turnActive() const;
  /// A turn of the selected app is running.
  bool editingHere() const;
  /// The preview address while the held session is ready.
  std::optional<std::string> previewUrl() const;
  /// 0 queued, 1 running, 2 built and waiting for a ready session, for the selected app's
  /// create turn.
  std::optional<int> createStep() const;
  /// The conversations that own at least one turn other than a create turn.
  std::vector<CustomerRemoteConversation> conversations() const;
  /// The selected conversation's turns, then the held turn when it is running here or
  /// belongs to that conversation.
  std::vector<CustomerRemoteTurn> thread() const;
  /// Succeeded turns with a commit, newest first.
  std::vector<CustomerRemoteTurn> savedPoints() const;

  awaitable<void> load();
  awaitable<void> open(std::string appId);
  awaitable<bool> restart();
  awaitable<bool> send(std::string instruction);
  awaitable<bool> cancel();
  awaitable<bool> revert(std::string commit);
  awaitable<void> loadHistory();
  awaitable<bool> create(std::string name);
  /// Deletes an app; `confirmationName` is the name the user typed. Works while read-only.
  awaitable<bool> Delete(std::string appId, std::string confirmationName);
  awaitable<bool> closeSession();
  /// Re-reads a ready session for a fresh preview address; reopens a resting or ended one.
  awaitable<void> refreshPreview();

  void newConversation();
  void selectConversation(std::string id);
  void startCreate();
  void dismissError();
  void leave();
  /// The app page came on screen: polling may run.
  void show();
  /// The app page went away: polling stops and the preview address is taken again later.
  void hide();
  /// Forgets everything (the signed-in identity changed).
  void reset();
  /// Starts an operation a view asked for (a load, a dialog over the workspace, a write).
  /// The controller owns it and `dispose` cancels it; nothing starts once disposed.
  void start(awaitable<void> operation) { spawn(std::move(operation)); }
  void dispose() override;

 private:
  using Self = platform::Live<CustomerRemoteController>;
  // Reaches the controller only through `self`, checked at every step.
  using Work = std::function<awaitable<void>(Self self, std::string requestKey)>;

  void emit();
  awaitable<bool> act(std::string actionKey, Work work);
  void fail(const std::exception_ptr& error);
  bool refused();
  void accept(CustomerRemoteSnapshot snapshot);
  void refuseEmpty();
  void deselect();
  void acceptSession(const CustomerRemoteSession& status, bool force);
  awaitable<void> turnEnded(CustomerRemoteTurn ended);
  void schedule(std::chrono::milliseconds delay);
  awaitable<void> tick();
  bool missingPreview() const;
  bool needsFastPoll() const;
  /// The sequence number after which the service is asked for events: the last held one,
  /// or the one before the first hole in the held numbers, so a missed event comes again.
  std::int64_t eventCursor() const;
  void spawn(awaitable<void> task);

  UnconfiguredCustomerService& client_;
  platform::Clock& clock_;
  std::function<std::string()> randomKey_;
  std::unique_ptr<platform::TaskSet> tasks_;

  std::optional<bool> available_;
  std::optional<std::string> refusalCode_;
  bool loading_ = false;
  std::optional<CustomerRemoteSnapshot> snapshot_;
  bool creatingApp_ = false;
  std::optional<std::string> selectedId_;
  std::optional<CustomerRemoteSession> session_;
  bool waking_ = false;
  std::int64_t previewRevision_ = 0;
  std::optional<std::string> preview_;
  std::optional<CustomerRemoteTurn> turn_;
  CustomerRemoteHistory history_;
  std::optional<std::string> conversationId_;
  bool freshConversation_ = false;
  std::optional<CustomerRemoteNotice> notice_;
  bool busy_ = false;
  bool connectionLost_ = false;
  bool disposed_ = false;
  bool shown_ = false;
  bool sessionStale_ = false;
  bool restartPending_ = false;
  bool previewReloadAsked_ = false;
  bool polling_ = false;
  std::uint64_t generation_ = 0;
  int failures_ = 0;
  platform::Subscription timer_;
  std::map<std::string, std::string> requestKeys_;
  platform::WeakPtrFactory<CustomerRemoteController> weak_{this};
};

/// The commands of the full-stack page and the command palette.
enum class CustomerRemoteCommand { create, newConversation, conversations, history, refreshPreview, restart, closeSession, cancelTurn };

/// The button and palette text of a command.
const char* label(CustomerRemoteCommand command);
/// The commands that apply now; `here` says whether the caller stands on the full-stack page.
std::vector<CustomerRemoteCommand> availableCommands(const CustomerRemoteController& controller, bool here);
std::string toString(CustomerRemoteCommand command);
std::ostream& operator<<(std::ostream& out, CustomerRemoteCommand command);

/// Which of the two remote workspace views is shown.
enum class CustomerRemoteView { list, app };
std::string toString(CustomerRemoteView view);
std::ostream& operator<<(std::ostream& out, CustomerRemoteView view);

}  // namespace tarvik
