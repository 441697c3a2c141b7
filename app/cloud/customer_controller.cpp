#include "app/cloud/customer_controller.hpp"

#include "app/cloud/customer_action_runner.hpp"
#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_controller_support.hpp"
#include "app/cloud/customer_login_link.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/periodic.hpp"
#include "app/toolchain/credential_vault.hpp"
#include "platform/async/cancel_signal.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

namespace tarvik {

using namespace std::chrono_literals;
using boost::asio::experimental::awaitable_operators::operator||;

namespace {

constexpr std::string_view kControllerLogger = "tarvik.cloud.controller";
constexpr auto kPatience = 8s;
constexpr auto kAdminRecheckPeriod = 60s;
constexpr auto kCountdownTick = 1s;
constexpr auto kRefreshTick = 30s;
constexpr auto kLinkResendDelay = 60s;
constexpr int kMaxResendSeconds = 60;

constexpr std::string_view kBeginFailed = "로그인에 연결하지 못했어요. 연결을 확인하고 다시 시도해 주세요.";
constexpr std::string_view kLoginStreamFailed = "로그인을 마치지 못했어요. 다시 시도해 주세요.";
constexpr std::string_view kLinkFailed =
    "이 컴퓨터에서 요청한 로그인 링크인지 확인하고, 만료됐다면 다시 요청해 주세요.";
constexpr std::string_view kRestoreFailed = "계정을 확인하지 못했어요. 다시 로그인해 주세요.";
constexpr std::string_view kWorkspaceAppsFailed =
    "바꾼 작업 공간의 앱 목록을 불러오지 못했어요. 연결되면 자동으로 다시 불러와요.";

/// Without a keyring no sign-in can be kept or even finished: a new sign-in would fail the
/// same way, so the message says what is missing instead of asking for one.
bool isVaultUnavailable(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CredentialVaultUnavailable&) {
    return true;
  } catch (...) {
    return false;
  }
}
constexpr std::string_view kRecheckRefused =
    "계정 권한을 다시 확인해야 합니다. 작업을 저장한 뒤 다시 로그인해 주세요.";
constexpr std::string_view kRecheckFailed = "계정 권한을 확인하지 못했습니다. 다시 연결하거나 로그인해 주세요.";
constexpr std::string_view kRecheckOffline = "아직 연결되지 않았습니다. 다시 시도해 주세요.";

platform::Duration reconnectDelay(int attempt) {
  switch (attempt) {
    case 1:
      return 2s;
    case 2:
      return 5s;
    case 3:
      return 10s;
    default:
      return 30s;
  }
}

using LoginEvent = std::variant<std::optional<CustomerSnapshot>, std::exception_ptr>;

awaitable<LoginEvent> nextLoginEvent(platform::Stream<CustomerSnapshot> stream) {
  try {
    co_return LoginEvent(co_await stream.next());
  } catch (...) {
    co_return LoginEvent(std::current_exception());
  }
}

}  // namespace

/// The listener of the client's sign-in stream: `stop` ends it, `ended` settles when it
/// has let go of the stream.
struct CustomerController::LoginWatch {
  platform::Stream<CustomerSnapshot> stream;
  platform::CancelSignal stop;
  platform::SharedResult<void> ended;
};

CustomerController::CustomerController(CustomerServerService& client, boost::asio::any_io_executor executor,
                                       platform::Clock& clock)
    : client_(client),
      clock_(clock),
      tasks_(std::make_unique<platform::TaskSet>(executor, std::string(kControllerLogger))) {
  runner_ = std::make_shared<CustomerActionRunner>(platform::bindWeak(weak_.weak(), [](CustomerController& self) {
    self.emit();
  }));
  workspaceSwitches_ = client_.workspaceSwitches().listen([weak = weak_.weak()](const std::string&) {
    if (weak) weak->followWorkspaceSwitch();
  });
}

CustomerController::~CustomerController() {
  weak_.invalidate();
  tasks_->cancelAll();
}

// --- State ---------------------------------------------------------------------------

const std::optional<std::string>& CustomerController::message() const { return runner_->message(); }
void CustomerController::setMessage(std::optional<std::string> message) { runner_->setMessage(std::move(message)); }
bool CustomerController::busy() const { return runner_->busy(); }

void CustomerController::setSnapshot(CustomerSnapshot snapshot) {
  if (disposed()) return;
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(snapshot));
  emit();
}

void CustomerController::setSelectedProjectId(std::optional<std::string> id) {
  if (id == selectedProjectId_) return;
  selectedProjectId_ = std::move(id);
  emit();
}

void CustomerController::clearBrowsing() {
  if (!browsing_) return;
  browsing_ = false;
  emit();
}

const CustomerProject* CustomerController::project() const {
  if (!snapshot_ || snapshot_->projects.empty()) return nullptr;
  if (selectedProjectId_) {
    for (const auto& candidate : snapshot_->projects) {
      if (candidate.id == *selectedProjectId_) return &candidate;
    }
  }
  return &snapshot_->projects.front();
}

bool CustomerController::isEditing(std::string_view projectId) const {
  return building_ && buildingProjectId_ == projectId;
}

bool CustomerController::customizing() const { return building_ && buildKind_ == "customize"; }

bool CustomerController::canUseServer() const {
  if (disposed() || !snapshot_) return false;
  return !reauthenticationRequired_ && !snapshot_->offline;
}

bool CustomerController::canEdit() const { return !browsing_ && snapshot_ != nullptr; }

CustomerConnectionStatus CustomerController::connectionStatus() const {
  if (reauthenticationRequired_) return CustomerConnectionStatus::requiresAuthentication;
  if (!snapshot_ || !snapshot_->offline) {
    return reconnectedAt_ ? CustomerConnectionStatus::reconnected : CustomerConnectionStatus::online;
  }
  return CustomerConnectionStatus::offline;
}

int CustomerController::resendSeconds() const {
  if (!resendAt_) return 0;
  const auto left = std::chrono::duration<double>(*resendAt_ - clock_.now()).count();
  const auto seconds = static_cast<long long>(std::ceil(left));
  return static_cast<int>(std::clamp<long long>(seconds, 0, kMaxResendSeconds));
}

void CustomerController::emit() {
  if (!disposed()) notifyListeners();
}

void CustomerController::navigate(CustomerPage page) {
  if (disposed()) return;
  page_ = page;
  setMessage(std::nullopt);
  createdProjectId_.reset();
  emit();
}

// --- Restore and reconnecting --------------------------------------------------------

awaitable<void> CustomerController::restoreSession() {
  if (disposed()) co_return;
  auto weak = weak_.weak();
  auto& client = client_;
  const auto login = loginGeneration_.current();
  const auto reconnect = reconnectGeneration_.current();
  auto stale = [&] {
    return !weak || disposed() || !loginGeneration_.isCurrent(login) || !reconnectGeneration_.isCurrent(reconnect);
  };
  waitPatiently();

  std::optional<CustomerSnapshot> restored;
  std::exception_ptr failure;
  try {
    restored = co_await client.restore();
  } catch (...) {
    failure = std::current_exception();
  }
  if (stale()) co_return;

  if (!failure) {
    reconnectAttempt_ = 0;
    waitingForService_ = false;
    stopWaiting();
    if (restored) {
      accept(std::move(*restored));
    } else {
      setMessage(std::nullopt);
      std::optional<LoginChallenge> pending;
      try {
        pending = co_await client.restorePendingLogin();
      } catch (...) {
        platform::ignoreFailure(kControllerLogger, "an unreadable pending sign-in is no pending sign-in");
      }
      if (stale()) co_return;
      if (pending) {
        provider_ = LoginProvider::email;
        email_ = pending->email.value_or("");
        watchChallenge(std::move(*pending), loginGeneration_.current());
      } else {
        loginState_ = CustomerLoginState::idle;
      }
    }
  } else if (isCustomerTransientFailure(failure)) {
    waitingForService_ = true;
    reconnectAttempt_ += 1;
    scheduleReconnect(reconnectAttempt_);
  } else {
    waitingForService_ = false;
    stopWaiting();
    setMessage(std::string(isVaultUnavailable(failure) ? kKeyringUnavailable : kRestoreFailed));
    loginState_ = CustomerLoginState::idle;
  }
  emit();
}

void CustomerController::waitPatiently() {
  if (patienceTimer_.active() || loginState_ != CustomerLoginState::checking) return;
  patienceTimer_ = clock_.callAfter(kPatience, platform::bindWeak(weak_.weak(), [](CustomerController& self) {
                                      self.patienceTimer_.release();
                                      if (self.disposed() || self.loginState_ != CustomerLoginState::checking) return;
                                      self.setMessage(std::string(kWaitingNotice));
                                      self.loginState_ = CustomerLoginState::idle;
                                      self.emit();
                                    }));
}

void CustomerController::stopWaiting() { patienceTimer_.cancel(); }

void CustomerController::scheduleReconnect(int attempt) {
  reconnectTimer_.cancel();
  const auto generation = reconnectGeneration_.current();
  reconnectTimer_ = clock_.callAfter(reconnectDelay(attempt), platform::bindWeak(weak_.weak(), [generation](
                                                                                                   CustomerController& self) {
                                       self.reconnectTimer_.release();
                                       if (self.disposed() || !self.reconnectGeneration_.isCurrent(generation)) return;
                                       self.tasks_->spawn(self.restoreSession());
                                     }));
}

void CustomerController::resumeReconnecting() {
  if (disposed() || !waitingForService_ || snapshot_) return;
  stopReconnecting();
  scheduleReconnect(std::max(reconnectAttempt_, 1));
}

void CustomerController::stopReconnecting() {
  reconnectGeneration_.invalidate();
  reconnectTimer_.cancel();
  stopWaiting();
}

void CustomerController::accept(CustomerSnapshot snapshot) {
  stopReconnecting();
  waitingForService_ = false;
  refreshTimer_ = startPeriodic(clock_, kRefreshTick, platform::bindWeak(weak_.weak(), [](CustomerController& self) {
                                  self.emit();
                                }));
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(snapshot));
  userId_ = client_.authenticatedUserId();
  reauthenticationRequired_ = false;
  connectionMessage_.reset();
  checkingConnection_ = false;
  reconnectedAt_.reset();
  watchAdminConnection();
  browsing_ = false;
  loginState_ = CustomerLoginState::signedIn;
  page_ = CustomerPage::home;
  setMessage(std::nullopt);
  if (snapshot_->activeBuild) {
    const auto& job = *snapshot_->activeBuild;
    if (job.kind != "create") {
      selectedProjectId_ = job.projectId;
      page_ = CustomerPage::editor;
    }
    tasks_->spawn(resumeBuild(job));
  }
}

// --- Sign-in -------------------------------------------------------------------------

awaitable<void> CustomerController::login(LoginProvider provider, std::string email) {
  if (disposed() || loginState_ == CustomerLoginState::checking) co_return;
  auto address = std::string(trimBlanks(email));
  if (provider == LoginProvider::email && !isPlausibleEmailAddress(address)) {
    setMessage(std::string(kInvalidAddress));
    emit();
    co_return;
  }
  auto weak = weak_.weak();
  auto& client = client_;
  stopReconnecting();
  const auto generation = loginGeneration_.next();
  co_await endLoginWatch();
  if (!weak || disposed() || !loginGeneration_.isCurrent(generation)) co_return;
  provider_ = provider;
  email_ = address;
  setMessage(std::nullopt);
  loginState_ = CustomerLoginState::checking;
  emit();

  LoginChallenge challenge;
  std::exception_ptr failure;
  try {
    challenge = co_await client.beginLogin(provider, address);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak || disposed() || !loginGeneration_.isCurrent(generation)) {
    if (!failure) {
      try {
        co_await client.cancelLogin(std::move(challenge));
      } catch (...) {
        platform::ignoreFailure(kControllerLogger,
                                "a sign-in begun for a stale request is let go whatever its cancel says");
      }
    }
    co_return;
  }
  if (failure) {
    setMessage(std::string(kBeginFailed));
    loginState_ = CustomerLoginState::idle;
    resumeReconnecting();
  } else {
    watchChallenge(std::move(challenge), generation);
  }
  emit();
}

void CustomerController::watchChallenge(LoginChallenge challenge, std::uint64_t generation) {
  resendAt_ = clock_.now() + challenge.resendDelay;
  loginState_ = provider_ == LoginProvider::email ? CustomerLoginState::emailSent : CustomerLoginState::browser;
  countdownTimer_ = startPeriodic(clock_, kCountdownTick, platform::bindWeak(weak_.weak(), [](CustomerController& self) {
                                    self.emit();
                                  }));
  if (loginWatch_) loginWatch_->stop.cancel();
  auto watch = std::make_shared<LoginWatch>();
  watch->stream = client_.watchLogin(challenge);
  challenge_ = std::move(challenge);
  loginWatch_ = watch;
  tasks_->spawn(listenLogin(std::move(watch), generation));
}

awaitable<void> CustomerController::listenLogin(std::shared_ptr<LoginWatch> watch, std::uint64_t generation) {
  auto weak = weak_.weak();
  std::optional<CustomerSnapshot> approved;
  std::exception_ptr failure;
  bool stopped = false;
  try {
    // A failed sign-in arrives as a value: `||` waits for the first side that succeeds. Its
    // result flattens the event's alternatives: a snapshot or the end, an error, stopped.
    auto event = co_await (nextLoginEvent(watch->stream) || watch->stop.wait());
    if (event.index() == 2) {
      stopped = true;
    } else if (event.index() == 1) {
      failure = std::get<1>(event);
    } else {
      approved = std::move(std::get<0>(event));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  watch->ended.set();
  if (stopped || !weak || disposed() || !loginGeneration_.isCurrent(generation)) co_return;
  if (failure) {
    if (platform::isCancellation(failure)) co_return;
    setMessage(std::string(kLoginStreamFailed));
    loginState_ = CustomerLoginState::idle;
    countdownTimer_.cancel();
    resumeReconnecting();
    emit();
  } else if (approved) {
    countdownTimer_.cancel();
    accept(std::move(*approved));
    emit();
  }
}

awaitable<void> CustomerController::endLoginWatch() {
  auto watch = std::exchange(loginWatch_, nullptr);
  if (!watch) co_return;
  watch->stop.cancel();
  co_await watch->ended.get();
}

awaitable<void> CustomerController::cancelLogin() {
  if (disposed()) co_return;
  auto weak = weak_.weak();
  auto& client = client_;
  loginGeneration_.invalidate();
  stopReconnecting();
  countdownTimer_.cancel();
  co_await endLoginWatch();
  if (!weak || disposed()) co_return;
  auto challenge = std::exchange(challenge_, std::nullopt);
  loginState_ = CustomerLoginState::idle;
  setMessage(waitingForService_ ? std::optional<std::string>(kWaitingNotice) : std::nullopt);
  resumeReconnecting();
  emit();
  if (challenge) {
    try {
      co_await client.cancelLogin(std::move(*challenge));
    } catch (...) {
      platform::ignoreFailure(kControllerLogger, "the sign-in is abandoned here whatever the client answers");
    }
  }
}

awaitable<void> CustomerController::browse() {
  if (disposed() || snapshot_ || loginState_ == CustomerLoginState::checking) co_return;
  auto weak = weak_.weak();
  co_await cancelLogin();
  if (!weak || disposed() || snapshot_) co_return;
  stopReconnecting();
  setMessage(std::nullopt);
  browsing_ = true;
  page_ = CustomerPage::editor;
  emit();
}

awaitable<void> CustomerController::receiveLoginLink(std::string uri) {
  if (disposed() || snapshot_ || completingLink_) co_return;
  auto link = CustomerLoginLink::parse(uri, loginLinkWebHost(client_.webOrigin()));
  if (!link) co_return;
  auto weak = weak_.weak();
  auto& client = client_;
  stopReconnecting();
  const auto remembered = loginState_;
  completingLink_ = true;
  // The pending sign-in (its challenge, countdown and approval watch) stays as it is until
  // the link has actually signed the user in: any page can fire a login link, and one that
  // fails must not disturb or orphan the sign-in in progress.
  const auto generation = loginGeneration_.current();
  loginState_ = CustomerLoginState::checking;
  setMessage(std::nullopt);
  emit();

  std::optional<CustomerSnapshot> signedIn;
  std::exception_ptr failure;
  try {
    signedIn = co_await client.completeLoginFromLink(std::move(uri));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak) co_return;
  // An approval that arrived meanwhile has signed the user in already.
  if (!disposed() && loginGeneration_.isCurrent(generation) && !snapshot_) {
    if (failure) {
      // The login screen goes back to its first step with the link's fault: no spinner
      // says a link is still awaited. A pending e-mail sign-in keeps its approval watch,
      // so approving it elsewhere still signs in.
      setMessage(std::string(kLinkFailed));
      loginState_ = CustomerLoginState::idle;
      countdownTimer_.cancel();
      resumeReconnecting();
    } else if (!signedIn) {
      loginState_ = remembered;
      resumeReconnecting();
    } else {
      countdownTimer_.cancel();
      challenge_ = LoginChallenge{.state = link->state, .providerPage = std::nullopt, .email = std::nullopt,
                                  .resendDelay = kLinkResendDelay};
      accept(std::move(*signedIn));
    }
  }
  completingLink_ = false;
  emit();
}

// --- Sign-out ------------------------------------------------------------------------

awaitable<bool> CustomerController::signOut(std::optional<std::string> confirmationEmail) {
  if (building_) {
    // A followed build must not make the sign-out look busy: abandon it.
    runner_->release();
    buildGeneration_.invalidate();
    building_ = false;
    buildingProjectId_.reset();
  }
  Action action = [this, confirmationEmail = std::move(confirmationEmail)] {
    return signOutAction(confirmationEmail);
  };
  co_return co_await run(std::move(action));
}

awaitable<void> CustomerController::signOutAction(std::optional<std::string> confirmationEmail) {
  auto weak = weak_.weak();
  auto& client = client_;
  if (!confirmationEmail) {
    co_await client.signOut();
  } else {
    if (confirmationEmail->empty() || !snapshot_ || *confirmationEmail != snapshot_->account.email) {
      throw platform::ArgumentError("email", "does not match the signed-in account");
    }
    co_await client.deleteAccount(*confirmationEmail);
  }
  if (!weak || disposed()) co_return;
  loginGeneration_.invalidate();
  buildGeneration_.invalidate();
  refreshTimer_.cancel();
  adminRecheckTimer_.cancel();
  reauthenticationRequired_ = false;
  checkingConnection_ = false;
  connectionMessage_.reset();
  reconnectedAt_.reset();
  snapshot_.reset();
  userId_.reset();
  customizedProjectId_.reset();
  customizedDescription_.reset();
  createdProjectId_.reset();
  startingFromBase_ = false;
  selectedProjectId_.reset();
  loginState_ = CustomerLoginState::idle;
  page_ = CustomerPage::home;
}

// --- Administrator re-check ----------------------------------------------------------

void CustomerController::watchAdminConnection() {
  adminRecheckTimer_.cancel();
  if (snapshot_ && snapshot_->account.role == CustomerRole::admin) startAdminRecheckTimer();
}

void CustomerController::startAdminRecheckTimer() {
  adminRecheckTimer_ =
      startPeriodic(clock_, kAdminRecheckPeriod, platform::bindWeak(weak_.weak(), [](CustomerController& self) {
                      if (self.disposed() || self.loginState_ != CustomerLoginState::signedIn) return;
                      self.tasks_->spawn(self.recheckConnection());
                    }));
}

awaitable<void> CustomerController::recheckConnection() {
  auto flight = recheck_;
  if (!flight) {
    flight = std::make_shared<platform::SharedResult<void>>();
    recheck_ = flight;
    tasks_->spawn(flyRecheck(flight));
  }
  co_await flight->get();
}

awaitable<void> CustomerController::flyRecheck(std::shared_ptr<platform::SharedResult<void>> flight) {
  auto weak = weak_.weak();
  std::exception_ptr failure;
  try {
    co_await recheckOnce();
  } catch (...) {
    failure = std::current_exception();
  }
  if (weak && recheck_ == flight) recheck_.reset();
  flight->set();
  if (!failure) co_return;
  // Settled first, so that no waiter stays parked on a broken recheck.
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    platform::ignoreFailure(kControllerLogger, "the state already shows what the recheck found");
  }
}

awaitable<void> CustomerController::recheckOnce() {
  if (disposed() || !snapshot_ || loginState_ != CustomerLoginState::signedIn) co_return;
  auto weak = weak_.weak();
  auto& client = client_;
  const auto generation = loginGeneration_.current();
  const auto previous = snapshot_;
  const bool wasOff = reauthenticationRequired_ || previous->offline;
  checkingConnection_ = true;
  connectionMessage_.reset();
  emit();

  std::optional<CustomerSnapshot> restored;
  std::exception_ptr failure;
  try {
    restored = co_await client.restore();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak || disposed() || !loginGeneration_.isCurrent(generation)) co_return;

  if (!failure) {
    const bool sameAdmin = restored && client.authenticatedUserId() == userId_ &&
                           restored->account.email == previous->account.email &&
                           restored->account.role == CustomerRole::admin;
    if (sameAdmin) {
      snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(*restored));
      reauthenticationRequired_ = false;
      if (snapshot_->offline) {
        reconnectedAt_.reset();
      } else {
        if (wasOff) reconnectedAt_ = clock_.wallNow();
        if (!adminRecheckTimer_.active()) startAdminRecheckTimer();
      }
    } else {
      reauthenticationRequired_ = true;
      reconnectedAt_.reset();
      connectionMessage_ = std::string(kRecheckRefused);
      adminRecheckTimer_.cancel();
    }
  } else {
    reconnectedAt_.reset();
    if (isCustomerTransientFailure(failure)) {
      CustomerSnapshot offline;
      offline.account = previous->account;
      offline.offline = true;
      snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(offline));
      connectionMessage_ = std::string(kRecheckOffline);
    } else {
      reauthenticationRequired_ = true;
      connectionMessage_ = std::string(kRecheckFailed);
      adminRecheckTimer_.cancel();
    }
  }
  checkingConnection_ = false;
  emit();
}

// --- Runner and disposal -------------------------------------------------------------

awaitable<bool> CustomerController::run(Action action) {
  auto runner = runner_;
  co_return co_await runner->run(std::move(action));
}

void CustomerController::start(awaitable<void> work) { tasks_->spawn(std::move(work)); }

void CustomerController::followWorkspaceSwitch() {
  if (disposed() || !snapshot_ || browsing_) return;
  workspaceRetry_.cancel();
  tasks_->spawn(takeWorkspaceSnapshot(workspaceGeneration_.next(), 1));
}

awaitable<void> CustomerController::takeWorkspaceSnapshot(std::uint64_t generation, int attempt) {
  auto weak = weak_.weak();
  const auto login = loginGeneration_.current();
  const std::string email = snapshot_ ? snapshot_->account.email : std::string();
  std::optional<CustomerSnapshot> next;
  std::exception_ptr failure;
  try {
    next = co_await client_.snapshot();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!weak || disposed() || !workspaceGeneration_.isCurrent(generation) || !loginGeneration_.isCurrent(login) ||
      !snapshot_ || snapshot_->account.email != email) {
    co_return;
  }
  if (failure || next->account.email != email) {
    if (failure) platform::logInfo(kControllerLogger, "the switched workspace's apps are read again later");
    // The apps shown are still the other workspace's: say so until the read succeeds.
    setMessage(std::string(kWorkspaceAppsFailed));
    workspaceRetry_ = clock_.callAfter(
        reconnectDelay(attempt), platform::bindWeak(weak_.weak(), [generation, attempt](CustomerController& self) {
          self.workspaceRetry_.release();
          if (self.disposed() || !self.workspaceGeneration_.isCurrent(generation)) return;
          self.tasks_->spawn(self.takeWorkspaceSnapshot(generation, attempt + 1));
        }));
    emit();
    co_return;
  }
  if (message() == kWorkspaceAppsFailed) setMessage(std::nullopt);
  snapshot_ = std::make_shared<const CustomerSnapshot>(std::move(*next));
  const auto listed = [&](const std::optional<std::string>& id) {
    return id && std::any_of(snapshot_->projects.begin(), snapshot_->projects.end(),
                             [&](const CustomerProject& p) { return p.id == *id; });
  };
  // An app open from the workspace left behind is not this workspace's to show.
  if (!listed(selectedProjectId_)) {
    selectedProjectId_.reset();
    if (page_ == CustomerPage::editor || page_ == CustomerPage::share || page_ == CustomerPage::knowledge) {
      page_ = CustomerPage::home;
    }
  }
  if (!listed(createdProjectId_)) createdProjectId_.reset();
  if (!listed(customizedProjectId_)) {
    customizedProjectId_.reset();
    customizedDescription_.reset();
  }
  emit();
}

void CustomerController::dispose() {
  if (disposed()) return;
  ChangeNotifier::dispose();
  runner_->dispose();
  stopReconnecting();
  workspaceRetry_.cancel();
  workspaceGeneration_.invalidate();
  refreshTimer_.cancel();
  adminRecheckTimer_.cancel();
  countdownTimer_.cancel();
  if (loginWatch_) loginWatch_->stop.cancel();
  loginGeneration_.invalidate();
  buildGeneration_.invalidate();
  tasks_->cancelAll();
  auto closing = std::make_shared<platform::SharedResult<void>>();
  clientClosed_ = closing;
  // The client's end runs to its end even when the controller goes first.
  tasks_->spawn([](CustomerServerService& client, std::shared_ptr<platform::SharedResult<void>> done) -> awaitable<void> {
    try {
      co_await platform::runUncancellable(client.dispose());
    } catch (...) {
      done->fail(std::current_exception());
      co_return;
    }
    done->set();
  }(client_, closing));
}

awaitable<void> CustomerController::closed() {
  auto closing = clientClosed_;
  if (!closing) co_return;
  co_await closing->get();
  co_await tasks_->drain();
}

}  // namespace tarvik
