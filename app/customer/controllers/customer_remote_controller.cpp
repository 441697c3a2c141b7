#include "app/customer/controllers/customer_remote_controller.hpp"

#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_errors.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/controllers/customer_remote_failure.hpp"
#include "app/customer/records/customer_record_fields.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <set>

namespace tarvik {

namespace {

using namespace std::chrono_literals;

constexpr auto kRemoteFastPoll = std::chrono::milliseconds(1000);
constexpr auto kRemoteSlowPoll = std::chrono::milliseconds(15000);
constexpr int kRemoteBackOffCap = 5;
constexpr int kRemoteWaitMultiplier = 5;
constexpr std::size_t kRemoteMaxNameUnits = 60;

/// Failures after which the server may have acted or may act still: a retry must carry
/// the same request key.
bool keepsRequestKey(const std::exception_ptr& error) {
  if (isCustomerTransientFailure(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const platform::FormatError&) {
    // A reply that could not be decoded: the server may well have acted.
    return true;
  } catch (...) {
    return false;
  }
}

/// True for a refusal of the full-stack endpoint, giving its code.
bool remoteRefusal(const std::exception_ptr& error, std::string& code) {
  try {
    std::rethrow_exception(error);
  } catch (const CustomerRemoteException& refused) {
    code = refused.code();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

CustomerRemoteController::CustomerRemoteController(UnconfiguredCustomerService& client,
                                                   boost::asio::any_io_executor executor, platform::Clock& clock,
                                                   std::function<std::string()> randomKey)
    : client_(client),
      clock_(clock),
      randomKey_(randomKey ? std::move(randomKey) : &CustomerRemoteController::randomKey),
      tasks_(std::make_unique<platform::TaskSet>(std::move(executor), "tarvik.customer.remote")),
      history_(CustomerRemoteHistory::empty()) {}

CustomerRemoteController::~CustomerRemoteController() = default;

std::string CustomerRemoteController::randomKey() { return customerRequestKey(); }

// --- Derived values ---------------------------------------------------------------------

const CustomerRemoteProject* CustomerRemoteController::project() const {
  if (!snapshot_ || !selectedId_) return nullptr;
  for (const auto& app : snapshot_->projects) {
    if (app.id == *selectedId_) return &app;
  }
  return nullptr;
}

bool CustomerRemoteController::turnActive() const { return turn_ && turn_->active(); }

bool CustomerRemoteController::editingHere() const { return turnActive() && turn_->projectId == selectedId_; }

std::optional<std::string> CustomerRemoteController::previewUrl() const {
  if (session_ && session_->ready()) return preview_;
  return std::nullopt;
}

std::optional<int> CustomerRemoteController::createStep() const {
  if (!turn_ || turn_->kind != "create" || turn_->projectId != selectedId_) return std::nullopt;
  if (turn_->state == "queued") return 0;
  if (turn_->state == "running") return 1;
  if (turn_->succeeded() && !(session_ && session_->ready())) return 2;
  return std::nullopt;
}

std::vector<CustomerRemoteConversation> CustomerRemoteController::conversations() const {
  std::set<std::string> owning;
  for (const auto& turn : history_.turns) {
    if (turn.kind != "create" && turn.conversationId) owning.insert(*turn.conversationId);
  }
  std::vector<CustomerRemoteConversation> listed;
  for (const auto& conversation : history_.conversations) {
    if (owning.count(conversation.id)) listed.push_back(conversation);
  }
  return listed;
}

std::vector<CustomerRemoteTurn> CustomerRemoteController::thread() const {
  std::vector<CustomerRemoteTurn> shown;
  for (const auto& turn : history_.turns) {
    if (turn.kind == "create" || turn.conversationId != conversationId_) continue;
    if (turn_ && turn.id == turn_->id) continue;
    shown.push_back(turn);
  }
  if (turn_ && turn_->projectId == selectedId_ && turn_->kind != "create" &&
      (turn_->active() || turn_->conversationId == conversationId_)) {
    shown.push_back(*turn_);
  }
  return shown;
}

std::vector<CustomerRemoteTurn> CustomerRemoteController::savedPoints() const {
  std::vector<CustomerRemoteTurn> points;
  for (auto it = history_.turns.rbegin(); it != history_.turns.rend(); ++it) {
    if (it->succeeded() && it->resultCommit) points.push_back(*it);
  }
  return points;
}

bool CustomerRemoteController::missingPreview() const {
  return session_ && session_->ready() && !session_->waitCode && !preview_ && !previewReloadAsked_;
}

bool CustomerRemoteController::needsFastPoll() const {
  return turnActive() || sessionStale_ || restartPending_ || (session_ && (session_->starting() || missingPreview()));
}

std::int64_t CustomerRemoteController::eventCursor() const {
  if (!turn_ || turn_->events.empty()) return 0;
  const auto& events = turn_->events;
  for (std::size_t i = 1; i < events.size(); ++i) {
    if (events[i].seq > events[i - 1].seq + 1) return events[i - 1].seq;
  }
  return events.back().seq;
}

// --- Plumbing ---------------------------------------------------------------------------

void CustomerRemoteController::emit() {
  if (!disposed_) notifyListeners();
}

void CustomerRemoteController::spawn(awaitable<void> task) {
  if (!disposed_) tasks_->spawn(std::move(task));
}

awaitable<bool> CustomerRemoteController::act(std::string actionKey, Work work) {
  if (disposed_ || busy_) co_return false;
  busy_ = true;
  notice_.reset();
  emit();
  const auto generation = generation_;
  auto stored = requestKeys_.find(actionKey);
  if (stored == requestKeys_.end()) stored = requestKeys_.emplace(actionKey, randomKey_()).first;
  const std::string key = stored->second;

  auto self = weak_.weak();
  bool ok = false;
  std::exception_ptr error;
  try {
    // A work that finds the controller gone after its wait ends there (`OwnerGone`), and
    // so does this action.
    co_await work(Self(self), key);
    ok = true;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return false;
  if (ok) {
    requestKeys_.erase(actionKey);
  } else {
    if (!keepsRequestKey(error)) requestKeys_.erase(actionKey);
    if (!disposed_ && generation == generation_) fail(error);
  }
  if (disposed_) co_return false;
  busy_ = false;
  emit();
  schedule(0ms);
  co_return ok;
}

void CustomerRemoteController::fail(const std::exception_ptr& error) {
  notice_ = CustomerRemoteCopy::failure(error);
  std::string code;
  if (!remoteRefusal(error, code)) return;
  if (code == "REMOTE_UNAVAILABLE") {
    refusalCode_ = code;
  } else if (code == "REMOTE_PROJECT_NOT_FOUND") {
  } else if (code == "REMOTE_SESSION_NOT_FOUND") {
    session_.reset();
    preview_.reset();
    previewReloadAsked_ = false;
    waking_ = false;
  } else if (code == "REMOTE_TURN_NOT_FOUND") {
    turn_.reset();
    spawn(loadHistory());
  } else {
    return;
  }
  spawn(load());
}

bool CustomerRemoteController::refused() {
  if (!refusalCode_) return false;
  notice_ = CustomerRemoteCopy::refusal(*refusalCode_);
  emit();
  return true;
}

// --- Snapshot ---------------------------------------------------------------------------

awaitable<void> CustomerRemoteController::load() {
  if (disposed_ || loading_) co_return;
  loading_ = true;
  emit();
  const auto generation = generation_;
  auto self = weak_.weak();
  try {
    auto reply = co_await client_.remoteSnapshot();
    if (!self) co_return;
    if (!disposed_ && generation == generation_) accept(std::move(reply));
  } catch (const CustomerRemoteException&) {
    if (!self) co_return;
    if (!disposed_ && generation == generation_) refuseEmpty();
  } catch (...) {
    platform::ignoreFailure("tarvik.customer", "the list stays as it was; the page offers to try again");
  }
  if (!self || disposed_) co_return;
  loading_ = false;
  emit();
  schedule(kRemoteFastPoll);
}

void CustomerRemoteController::accept(CustomerRemoteSnapshot snapshot) {
  if (snapshot.unavailableCode && snapshot.projects.empty()) {
    refuseEmpty();
    return;
  }
  available_ = true;
  refusalCode_ = snapshot.unavailableCode;
  auto activeTurn = snapshot.activeTurn;
  snapshot_ = std::move(snapshot);
  // A running turn the user follows is never replaced by the snapshot's view of it.
  if (activeTurn && (!turn_ || turn_->id != activeTurn->id) && !turnActive()) turn_ = std::move(*activeTurn);
  if (selectedId_ && !project() && !creatingApp_) {
    deselect();
  } else if (const auto* app = project(); app && app->session && (!session_ || session_->id != app->session->id)) {
    preview_.reset();
    session_ = *app->session;
    sessionStale_ = true;
  }
}

void CustomerRemoteController::refuseEmpty() {
  snapshot_.reset();
  available_ = false;
  refusalCode_.reset();
  if (selectedId_ || creatingApp_) {
    ++generation_;
    creatingApp_ = false;
    deselect();
  }
}

void CustomerRemoteController::deselect() {
  selectedId_.reset();
  session_.reset();
  preview_.reset();
  conversationId_.reset();
  waking_ = false;
  freshConversation_ = false;
  restartPending_ = false;
  sessionStale_ = false;
  previewReloadAsked_ = false;
  history_ = CustomerRemoteHistory::empty();
  // A running turn of another app stays held, so that it is still polled.
  if (!turnActive()) turn_.reset();
}

// --- Operations -------------------------------------------------------------------------

awaitable<void> CustomerRemoteController::open(std::string appId) {
  if (disposed_ || refused()) co_return;
  if (appId != selectedId_) {
    ++generation_;
    deselect();
    selectedId_ = appId;
  }
  notice_.reset();
  const auto* app = project();
  creatingApp_ = app && app->creating() && turnActive() && turn_->kind == "create" && turn_->projectId == appId;
  emit();
  if (creatingApp_) {
    schedule(0ms);
    co_return;
  }
  spawn(loadHistory());
  co_await restart();
}

awaitable<bool> CustomerRemoteController::restart() {
  if (!selectedId_ || refused()) co_return false;
  const bool wasSuspended = session_ && session_->suspended();
  const auto appId = *selectedId_;
  Work work = [appId, wasSuspended](Self self, std::string key) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.openRemoteSession(appId, std::move(key));
    if (self->disposed_ || generation != self->generation_) co_return;
    if (!self->session_ || self->session_->id != reply.id) self->preview_.reset();
    self->previewReloadAsked_ = false;
    self->waking_ = wasSuspended && !reply.ready();
    self->session_ = std::move(reply);
    // The address is taken from the next status read, which the stale mark asks for.
    self->session_->previewUrl.reset();
    self->sessionStale_ = true;
  };
  auto actionKey = "open:" + appId;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::send(std::string instruction) {
  auto text = trimmedUnicodeText(instruction);
  if (!selectedId_ || text.empty()) co_return false;
  if (refused()) co_return false;
  if (turnActive()) {
    notice_ = CustomerRemoteCopy::refusal("TURN_IN_PROGRESS");
    emit();
    co_return false;
  }
  const auto appId = *selectedId_;
  const auto noted = conversationId_;
  Work work = [appId, text, noted](Self self, std::string key) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.sendRemoteTurn(appId, text, std::move(key), noted);
    if (self->disposed_ || generation != self->generation_) co_return;
    self->freshConversation_ = false;
    self->conversationId_ = reply.conversationId ? reply.conversationId : noted;
    self->turn_ = std::move(reply);
    if (self->session_ && self->session_->suspended()) self->waking_ = true;
    self->sessionStale_ = true;
  };
  auto actionKey = "send:" + appId + ":" + noted.value_or("") + ":" + text;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::revert(std::string commit) {
  if (!selectedId_ || refused()) co_return false;
  if (turnActive()) {
    notice_ = CustomerRemoteCopy::refusal("TURN_IN_PROGRESS");
    emit();
    co_return false;
  }
  const auto appId = *selectedId_;
  Work work = [appId, commit](Self self, std::string key) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.revertRemoteProject(appId, commit, std::move(key));
    if (self->disposed_ || generation != self->generation_) co_return;
    self->turn_ = std::move(reply);
    self->sessionStale_ = true;
  };
  auto actionKey = "revert:" + appId + ":" + commit;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::cancel() {
  if (!turnActive()) co_return false;
  const auto turnId = turn_->id;
  Work work = [turnId](Self self, std::string) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.cancelRemoteTurn(turnId);
    if (self->disposed_ || generation != self->generation_ || !self->turn_ || self->turn_->id != reply.id) co_return;
    self->turn_ = self->turn_->merged(reply);
    if (!reply.active()) co_await self->turnEnded(std::move(reply));
  };
  auto actionKey = "cancel:" + turnId;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::create(std::string name) {
  if (refused()) co_return false;
  auto trimmed = trimmedUnicodeText(name);
  const auto units = platform::utf16Length(trimmed);
  if (units < 1 || units > kRemoteMaxNameUnits) {
    notice_ = CustomerRemoteCopy::nameLengthNotice();
    emit();
    co_return false;
  }
  Work work = [trimmed](Self self, std::string key) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.createRemoteProject(trimmed, std::move(key));
    if (self->disposed_ || generation != self->generation_) co_return;
    self->selectedId_ = reply.projectId;
    self->turn_ = std::move(reply);
    self->creatingApp_ = true;
  };
  auto actionKey = "create:" + trimmed;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::Delete(std::string appId, std::string confirmationName) {
  Work work = [appId, confirmationName](Self self, std::string) -> awaitable<void> {
    auto reply = co_await self->client_.deleteRemoteProject(appId, confirmationName);
    if (self->disposed_) co_return;
    if (appId == self->selectedId_) {
      ++self->generation_;
      self->creatingApp_ = false;
      self->deselect();
    }
    self->accept(std::move(reply));
  };
  auto actionKey = "delete:" + appId;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<bool> CustomerRemoteController::closeSession() {
  if (!session_) co_return false;
  const auto sessionId = session_->id;
  Work work = [sessionId](Self self, std::string) -> awaitable<void> {
    const auto generation = self->generation_;
    auto reply = co_await self->client_.closeRemoteSession(sessionId);
    if (self->disposed_ || generation != self->generation_) co_return;
    self->session_ = std::move(reply);
    self->session_->previewUrl.reset();
    self->preview_.reset();
    self->waking_ = false;
  };
  auto actionKey = "close:" + sessionId;
  auto ok = co_await act(std::move(actionKey), std::move(work));
  co_return ok;
}

awaitable<void> CustomerRemoteController::refreshPreview() {
  if (disposed_ || !session_ || refused()) co_return;
  if (session_->ready()) {
    previewReloadAsked_ = false;
    const auto generation = generation_;
    const auto sessionId = session_->id;
    auto self = weak_.weak();
    std::exception_ptr error;
    try {
      auto reply = co_await client_.remoteSessionStatus(sessionId);
      if (!self || disposed_ || generation != generation_) co_return;
      acceptSession(reply, true);
      emit();
    } catch (...) {
      error = std::current_exception();
    }
    if (error && self && !disposed_ && generation == generation_) {
      fail(error);
      emit();
    }
    co_return;
  }
  if (session_->suspended() || session_->ended()) co_await restart();
}

awaitable<void> CustomerRemoteController::loadHistory() {
  if (disposed_ || !selectedId_) co_return;
  const auto generation = generation_;
  const auto appId = *selectedId_;
  auto self = weak_.weak();
  try {
    auto reply = co_await client_.remoteHistory(appId);
    if (!self || disposed_ || generation != generation_) co_return;
    history_ = std::move(reply);
    const bool heldTurns = conversationId_ && turn_ && turn_->conversationId == conversationId_;
    const bool listed =
        conversationId_ && std::any_of(history_.conversations.begin(), history_.conversations.end(),
                                       [&](const CustomerRemoteConversation& c) { return c.id == *conversationId_; });
    if (!heldTurns && !listed && !freshConversation_) {
      conversationId_ = history_.conversations.empty() ? std::nullopt
                                                        : std::optional<std::string>(history_.conversations.front().id);
    }
    emit();
  } catch (...) {
    platform::ignoreFailure("tarvik.customer", "the previous history stays");
  }
}

void CustomerRemoteController::newConversation() {
  freshConversation_ = true;
  conversationId_.reset();
  emit();
}

void CustomerRemoteController::selectConversation(std::string id) {
  freshConversation_ = false;
  conversationId_ = std::move(id);
  emit();
}

void CustomerRemoteController::startCreate() {
  ++generation_;
  deselect();
  creatingApp_ = true;
  notice_.reset();
  emit();
}

void CustomerRemoteController::dismissError() {
  if (!notice_) return;
  notice_.reset();
  emit();
}

void CustomerRemoteController::leave() {
  ++generation_;
  creatingApp_ = false;
  deselect();
  notice_.reset();
  emit();
}

void CustomerRemoteController::show() {
  if (disposed_ || shown_) return;
  shown_ = true;
  sessionStale_ = session_.has_value();
  schedule(0ms);
}

void CustomerRemoteController::hide() {
  shown_ = false;
  timer_.cancel();
  preview_.reset();
}

void CustomerRemoteController::reset() {
  ++generation_;
  timer_.cancel();
  requestKeys_.clear();
  available_.reset();
  refusalCode_.reset();
  snapshot_.reset();
  turn_.reset();
  notice_.reset();
  loading_ = false;
  creatingApp_ = false;
  busy_ = false;
  connectionLost_ = false;
  failures_ = 0;
  deselect();
  emit();
}

void CustomerRemoteController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  timer_.cancel();
  tasks_->cancelAll();
  ChangeNotifier::dispose();
}

// --- Session and turn -------------------------------------------------------------------

void CustomerRemoteController::acceptSession(const CustomerRemoteSession& status, bool force) {
  if (status.ready() && status.previewUrl && (force || !preview_)) {
    preview_ = status.previewUrl;
    previewReloadAsked_ = false;
    ++previewRevision_;
  }
  if (!status.ready() || status.waitCode) {
    preview_.reset();
    previewReloadAsked_ = false;
  } else if (!status.previewUrl && !preview_ && !previewReloadAsked_) {
    // The snapshot's copy of the app may carry the address.
    previewReloadAsked_ = true;
    spawn(load());
  }
  if (status.starting() && session_ && session_->id == status.id && (session_->ready() || session_->suspended())) {
    waking_ = true;
  }
  if (status.ready() || status.ended() || status.suspended()) waking_ = false;
  if (creatingApp_ && status.ready() && preview_) {
    creatingApp_ = false;
    spawn(loadHistory());
  }
  session_ = status;
  session_->previewUrl.reset();
}

awaitable<void> CustomerRemoteController::turnEnded(CustomerRemoteTurn ended) {
  if (ended.failed()) notice_ = CustomerRemoteCopy::turnFailed(ended);
  const auto generation = generation_;
  auto self = weak_.weak();
  try {
    auto reply = co_await client_.remoteSnapshot();
    if (!self || disposed_ || generation != generation_) co_return;
    accept(std::move(reply));
  } catch (...) {
    platform::ignoreFailure("tarvik.customer", "the next load brings the list up to date");
  }
  if (!self || disposed_ || generation != generation_) co_return;
  if (ended.kind == "create") {
    restartPending_ = ended.succeeded() && ended.projectId == selectedId_;
  } else {
    co_await loadHistory();
  }
}

// --- Polling ----------------------------------------------------------------------------

void CustomerRemoteController::schedule(std::chrono::milliseconds delay) {
  if (disposed_ || !shown_ || polling_) return;
  timer_.cancel();
  if (needsFastPoll()) {
    if (!turnActive() && delay > 0ms && session_ && session_->starting() && session_->waitCode) {
      delay *= kRemoteWaitMultiplier;
    }
  } else {
    if (!session_ || !session_->ready()) return;
    delay = std::max(delay, kRemoteSlowPoll);
  }
  timer_ = clock_.callAfter(delay, platform::bindWeak(weak_.weak(), [](CustomerRemoteController& self) {
                              self.spawn(self.tick());
                            }));
}

awaitable<void> CustomerRemoteController::tick() {
  if (disposed_ || !shown_ || polling_) co_return;
  polling_ = true;
  const auto generation = generation_;
  auto self = weak_.weak();
  bool failed = false;
  std::exception_ptr error;
  const auto stale = [&] { return !self || disposed_ || generation != generation_; };
  try {
    if (turnActive()) {
      const auto turnId = turn_->id;
      const auto after = eventCursor();
      auto reply = co_await client_.remoteTurnStatus(turnId, after);
      if (!stale() && turn_ && turn_->id == reply.id) {
        turn_ = turn_->merged(reply);
        if (!reply.active()) co_await turnEnded(std::move(reply));
      }
    }
    if (!stale() && session_ && (sessionStale_ || session_->starting() || session_->ready())) {
      const auto sessionId = session_->id;
      auto reply = co_await client_.remoteSessionStatus(sessionId);
      if (!stale()) {
        sessionStale_ = false;
        if (session_ && session_->id == reply.id) acceptSession(reply, false);
      }
    }
    if (!stale()) {
      failures_ = 0;
      connectionLost_ = false;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error && !stale()) {
    std::string code;
    if (remoteRefusal(error, code)) {
      sessionStale_ = false;
      if (!code.ends_with("_NOT_FOUND")) {
        if (turnActive()) turn_.reset();
        if (failures_ < kRemoteBackOffCap) ++failures_;
        failed = true;
      }
      fail(error);
    } else {
      ++failures_;
      if (failures_ >= kRemoteBackOffCap) connectionLost_ = true;
      failed = true;
    }
  }
  polling_ = false;
  if (stale()) co_return;
  if (restartPending_ && !busy_) {
    restartPending_ = false;
    tasks_->spawnFor(weak_.weak(), [](platform::Live<CustomerRemoteController> self) -> awaitable<void> {
      co_await self->restart();
    });
  }
  emit();
  schedule(failed ? kRemoteFastPoll * std::min(failures_, kRemoteBackOffCap) : kRemoteFastPoll);
}

// --- Commands ---------------------------------------------------------------------------

const char* label(CustomerRemoteCommand command) {
  switch (command) {
    case CustomerRemoteCommand::create: return "풀스택 앱 만들기";
    case CustomerRemoteCommand::newConversation: return "새 대화";
    case CustomerRemoteCommand::conversations: return "대화 목록";
    case CustomerRemoteCommand::history: return "변경 기록";
    case CustomerRemoteCommand::refreshPreview: return "미리보기 새로 열기";
    case CustomerRemoteCommand::restart: return "다시 켜기";
    case CustomerRemoteCommand::closeSession: return "작업 공간 끄기";
    case CustomerRemoteCommand::cancelTurn: return "멈추기";
  }
  return "";
}

std::vector<CustomerRemoteCommand> availableCommands(const CustomerRemoteController& controller, bool here) {
  using C = CustomerRemoteCommand;
  if (controller.available() != true || controller.refusalCode()) return {};
  const bool appCommands = here && controller.project() && !controller.creatingApp();
  std::vector<C> commands;
  if (!(controller.creatingApp() && here)) commands.push_back(C::create);
  if (!appCommands) return commands;
  commands.push_back(C::newConversation);
  if (!controller.conversations().empty()) commands.push_back(C::conversations);
  commands.push_back(C::history);
  const auto& session = controller.session();
  if (session && session->ready()) commands.push_back(C::refreshPreview);
  if (session && (session->suspended() || session->ended())) commands.push_back(C::restart);
  if (session && (session->ready() || session->starting()) && !controller.editingHere()) {
    commands.push_back(C::closeSession);
  }
  if (controller.editingHere()) commands.push_back(C::cancelTurn);
  return commands;
}

std::string toString(CustomerRemoteCommand command) {
  static const char* const kNames[] = {"create",         "newConversation", "conversations", "history",
                                       "refreshPreview", "restart",         "closeSession",  "cancelTurn"};
  return std::string("CustomerRemoteCommand.") + kNames[static_cast<int>(command)];
}

std::ostream& operator<<(std::ostream& out, CustomerRemoteCommand command) { return out << toString(command); }

std::string toString(CustomerRemoteView view) {
  return view == CustomerRemoteView::list ? "CustomerRemoteView.list" : "CustomerRemoteView.app";
}

std::ostream& operator<<(std::ostream& out, CustomerRemoteView view) { return out << toString(view); }

}  // namespace tarvik
