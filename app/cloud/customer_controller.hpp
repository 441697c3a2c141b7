#pragma once

#include "app/cloud/login_challenge.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class TaskSet;
template <class T>
class SharedResult;
}  // namespace tarvik::platform

namespace tarvik {

class CustomerActionRunner;
class CustomerServerService;
struct CustomerBuildJob;
struct CustomerProject;
struct CustomerSnapshot;

enum class CustomerLoginState { checking, idle, browser, emailSent, signedIn };
enum class CustomerConnectionStatus { online, offline, reconnected, requiresAuthentication };
enum class CustomerPage { home, apps, editor, fullstack, share, knowledge, settings, feedback };

/// Who is signed in, for the whole run of the program: the sign-in state machine, the
/// workspace snapshot, the customer workspace's page, the connection to the cloud service,
/// the build, revision and project actions, and the single-flight runner of every user
/// action that talks to the service.
///
/// It owns no transport: every network step goes through the client it is given, which
/// must outlive it and which `dispose` winds down. Every timer runs on the given clock.
/// Every asynchronous step remembers the generation it started under and drops its outcome
/// once that moved on or the controller was disposed; after `dispose` nothing changes and
/// nobody is notified. Loop thread only.
class CustomerController : public engine::ChangeNotifier {
 public:
  using Action = std::function<awaitable<void>()>;

  /// `login` refused the typed address; the only message that is about the address field.
  static constexpr std::string_view kInvalidAddress = "이메일 주소를 확인해 주세요.";
  static constexpr std::string_view kWaitingNotice =
      "서비스 연결을 기다리고 있어요. 연결되면 저장된 로그인으로 자동으로 이어져요.";
  /// The restore found no keyring (no Secret Service on the session bus).
  static constexpr std::string_view kKeyringUnavailable =
      "로그인을 보관할 키링(Secret Service)을 찾지 못했어요. gnome-keyring 같은 키링을 설치해 실행한 뒤 "
      "프로그램을 다시 시작해 주세요.";

  CustomerController(CustomerServerService& client, boost::asio::any_io_executor executor, platform::Clock& clock);
  ~CustomerController() override;

  // --- Session state ---
  CustomerLoginState loginState() const { return loginState_; }
  LoginProvider provider() const { return provider_; }
  const std::optional<LoginChallenge>& challenge() const { return challenge_; }
  const std::string& email() const { return email_; }
  const std::optional<std::string>& message() const;
  /// Null while nobody is signed in.
  const CustomerSnapshot* snapshot() const { return snapshot_.get(); }
  /// Puts a snapshot the views changed locally (new settings of the account) in place.
  void setSnapshot(CustomerSnapshot snapshot);
  CustomerPage page() const { return page_; }
  const std::optional<std::string>& selectedProjectId() const { return selectedProjectId_; }
  void setSelectedProjectId(std::optional<std::string> id);
  bool browsing() const { return browsing_; }
  /// Leaves browse mode (the caller then resumes a waiting session with `cancelLogin`).
  void clearBrowsing();
  bool busy() const;
  const std::optional<std::string>& userId() const { return userId_; }
  bool reauthenticationRequired() const { return reauthenticationRequired_; }
  const std::optional<std::string>& connectionMessage() const { return connectionMessage_; }
  bool checkingConnection() const { return checkingConnection_; }
  const std::optional<platform::WallTime>& reconnectedAt() const { return reconnectedAt_; }
  const std::optional<platform::TimePoint>& resendAt() const { return resendAt_; }
  bool waitingForService() const { return waitingForService_; }
  bool completingLink() const { return completingLink_; }
  /// The cloud client every action of this controller goes through.
  CustomerServerService& client() const { return client_; }

  // --- Build and project state ---
  bool building() const { return building_; }
  bool stopping() const { return stopping_; }
  const std::optional<std::string>& buildKind() const { return buildKind_; }
  const std::optional<std::string>& buildingProjectId() const { return buildingProjectId_; }
  const std::optional<std::string>& buildConversationId() const { return buildConversationId_; }
  const std::optional<std::string>& pendingInstruction() const { return pendingInstruction_; }
  bool startingFromBase() const { return startingFromBase_; }
  const std::optional<std::string>& customizedProjectId() const { return customizedProjectId_; }
  const std::optional<std::string>& customizedDescription() const { return customizedDescription_; }
  const std::optional<std::string>& createdProjectId() const { return createdProjectId_; }

  // --- Derived ---
  /// The selected project of the snapshot, else its first; null without one.
  const CustomerProject* project() const;
  bool isEditing(std::string_view projectId) const;
  bool customizing() const;
  bool canUseServer() const;
  bool canEdit() const;
  bool canShare() const { return canEdit(); }
  bool canRestore() const { return canEdit(); }
  CustomerConnectionStatus connectionStatus() const;
  /// Whole seconds until another sign-in message may be requested, 0 to 60.
  int resendSeconds() const;

  // --- Session operations ---
  /// Restores the stored session at start; while the service cannot be reached it retries
  /// with a back-off of 2, 5, 10 and then 30 s, and after 8 s offers the login screen.
  awaitable<void> restoreSession();
  /// Starts a sign-in; ignored while `checking`; an invalid address is refused.
  awaitable<void> login(LoginProvider provider, std::string email);
  /// Abandons the pending sign-in and resumes a stored session that waits for the service.
  awaitable<void> cancelLogin();
  /// Shows the example apps without signing in.
  awaitable<void> browse();
  /// Completes a sign-in from a login deep link; anything else is ignored.
  awaitable<void> receiveLoginLink(std::string uri);
  /// Signs out, or deletes the account when the address is given (it must equal the
  /// account's, case included). True when done.
  awaitable<bool> signOut(std::optional<std::string> confirmationEmail = std::nullopt);
  /// Checks that an administrator's session still holds; single-flight.
  awaitable<void> recheckConnection();
  /// Runs a user action single-flight: true when it finished (or a newer one superseded
  /// it), false when refused or failed, with the failure's message in `message`.
  awaitable<bool> run(Action action);
  void navigate(CustomerPage page);
  /// Replaces the message shown with the current step or page, without notifying.
  void setMessage(std::optional<std::string> message);
  void emit();
  void dispose() override;
  /// Runs `work` (one of the actions above, asked for by a view) on the controller's own
  /// tasks, so that it does not end with the view; `dispose` cancels it.
  void start(awaitable<void> work);
  /// Completes once the client that `dispose` winds down has finished and the controller's
  /// own work has let go of it; destroy the controller and the client after that.
  awaitable<void> closed();

  // --- Build, revision and project actions ---
  awaitable<void> edit(std::string instruction, std::optional<std::string> conversationId = std::nullopt);
  awaitable<void> customize(std::string description, std::optional<std::string> conversationId = std::nullopt);
  awaitable<void> startFromBase();
  /// Cancels the followed build; a second press while the first is on its way does nothing.
  awaitable<void> stop();
  awaitable<void> restoreRevision(std::string revisionId);
  awaitable<void> share(bool enabled);
  /// True when deleted. The typed name (trimmed) must equal the project's name.
  awaitable<bool> deleteProject(CustomerProject project, std::string typedName);
  void openProject(std::string projectId);

 private:
  struct LoginWatch;

  void waitPatiently();
  void stopWaiting();
  void scheduleReconnect(int attempt);
  void resumeReconnecting();
  void stopReconnecting();
  void accept(CustomerSnapshot snapshot);
  void watchChallenge(LoginChallenge challenge, std::uint64_t generation);
  awaitable<void> listenLogin(std::shared_ptr<LoginWatch> watch, std::uint64_t generation);
  awaitable<void> endLoginWatch();
  void watchAdminConnection();
  void startAdminRecheckTimer();
  awaitable<void> recheckOnce();
  awaitable<void> flyRecheck(std::shared_ptr<platform::SharedResult<void>> flight);
  awaitable<void> signOutAction(std::optional<std::string> confirmationEmail);
  /// Marks a followed build of `kind` as started; its generation.
  std::uint64_t beginBuild(std::string kind, std::string projectId, std::string instruction,
                           std::optional<std::string> conversationId);
  awaitable<void> takeBuildResult(std::uint64_t generation, awaitable<CustomerSnapshot> reply);
  awaitable<void> resumeBuild(CustomerBuildJob job);
  awaitable<void> followResumedBuild(std::uint64_t generation, CustomerBuildJob job);
  awaitable<void> takeNewApp(std::vector<std::string> knownIds);
  awaitable<void> takeSnapshot(awaitable<CustomerSnapshot> reply);
  awaitable<void> removeApp(std::string projectId, std::string name);
  void endBuild(std::uint64_t generation);
  /// Each team workspace keeps its own apps: after the client switched workspaces the
  /// snapshot is read again, and again with a back-off while that fails.
  void followWorkspaceSwitch();
  awaitable<void> takeWorkspaceSnapshot(std::uint64_t generation, int attempt);

  CustomerServerService& client_;
  platform::Clock& clock_;
  std::unique_ptr<platform::TaskSet> tasks_;
  /// Shared with the runs in flight, which may end after the controller.
  std::shared_ptr<CustomerActionRunner> runner_;
  std::shared_ptr<platform::SharedResult<void>> clientClosed_;

  CustomerLoginState loginState_ = CustomerLoginState::checking;
  LoginProvider provider_ = LoginProvider::email;
  std::optional<LoginChallenge> challenge_;
  std::string email_;
  std::shared_ptr<const CustomerSnapshot> snapshot_;
  CustomerPage page_ = CustomerPage::home;
  std::optional<std::string> selectedProjectId_;
  bool browsing_ = false;
  std::optional<std::string> userId_;
  bool reauthenticationRequired_ = false;
  std::optional<std::string> connectionMessage_;
  bool checkingConnection_ = false;
  std::optional<platform::WallTime> reconnectedAt_;
  std::optional<platform::TimePoint> resendAt_;
  bool waitingForService_ = false;
  bool completingLink_ = false;

  bool building_ = false;
  bool stopping_ = false;
  std::optional<std::string> buildKind_;
  std::optional<std::string> buildingProjectId_;
  std::optional<std::string> buildConversationId_;
  std::optional<std::string> pendingInstruction_;
  bool startingFromBase_ = false;
  std::optional<std::string> customizedProjectId_;
  std::optional<std::string> customizedDescription_;
  std::optional<std::string> createdProjectId_;

  platform::Generation loginGeneration_;
  platform::Generation buildGeneration_;
  platform::Generation reconnectGeneration_;
  platform::Generation workspaceGeneration_;
  platform::Subscription workspaceSwitches_;
  platform::Subscription workspaceRetry_;
  int reconnectAttempt_ = 0;
  platform::Subscription reconnectTimer_;
  platform::Subscription patienceTimer_;
  platform::Subscription countdownTimer_;
  platform::Subscription refreshTimer_;
  platform::Subscription adminRecheckTimer_;
  std::shared_ptr<LoginWatch> loginWatch_;
  std::shared_ptr<platform::SharedResult<void>> recheck_;

  platform::WeakPtrFactory<CustomerController> weak_{this};
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CustomerLoginState> {
  static constexpr std::string_view type = "CustomerLoginState";
  static constexpr std::array<std::string_view, 5> values{"checking", "idle", "browser", "emailSent", "signedIn"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CustomerConnectionStatus> {
  static constexpr std::string_view type = "CustomerConnectionStatus";
  static constexpr std::array<std::string_view, 4> values{"online", "offline", "reconnected",
                                                          "requiresAuthentication"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CustomerPage> {
  static constexpr std::string_view type = "CustomerPage";
  static constexpr std::array<std::string_view, 8> values{"home",      "apps",     "editor",  "fullstack",
                                                          "share",     "knowledge", "settings", "feedback"};
};
