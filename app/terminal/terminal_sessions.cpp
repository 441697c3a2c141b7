#include "app/terminal/terminal_sessions.hpp"

#include "app/terminal/pty_terminal_backend.hpp"
#include "app/toolchain/environment_whitelist.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr int kSessionsDefaultScrollback = 10000;
constexpr auto kSessionsGrace = std::chrono::seconds(2);
constexpr auto kSessionsClosingGrace = std::chrono::seconds(5);

std::string_view sessionsTrimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

awaitable<void> sessionsAwaitQuietly(platform::SharedResult<void> result) {
  try {
    co_await result.get();
  } catch (...) {
  }
}

}  // namespace

bool TerminalSessionEntry::isRunning() const {
  if (std::holds_alternative<TerminalSessionStarting>(status)) return true;
  if (const auto* attached = std::get_if<TerminalSessionAttached>(&status)) return attached->session->isRunning();
  return false;
}

std::string TerminalSessionEntry::displayLabel() const {
  const auto* attached = std::get_if<TerminalSessionAttached>(&status);
  if (attached == nullptr) {
    return std::holds_alternative<TerminalSessionFailed>(status) ? title + " (실패)" : title;
  }
  std::string label = title;
  const auto& programTitle = attached->session->title().value();
  const std::string_view trimmed = programTitle ? sessionsTrimmed(*programTitle) : std::string_view();
  if (!trimmed.empty()) {
    const std::string shortForm = terminalTitleShortForm(trimmed);
    if (shortForm != title) label = title + " · " + shortForm;
  }
  if (const auto& code = attached->session->exitCode().value()) label += " (종료 " + std::to_string(*code) + ")";
  return label;
}

std::string terminalTitleShortForm(std::string_view title) {
  std::string_view rest = title;
  if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) rest.remove_prefix(colon + 1);
  std::string_view piece = rest;
  std::string_view scan = rest;
  bool found = false;
  while (!scan.empty()) {
    const auto slash = scan.find('/');
    const std::string_view part = scan.substr(0, slash);
    if (!part.empty()) {
      piece = part;
      found = true;
    }
    if (slash == std::string_view::npos) break;
    scan.remove_prefix(slash + 1);
  }
  std::string out(found ? piece : rest);
  if (platform::codePointLength(out) > 24) out = out.substr(0, platform::byteOffsetOfCodePoint(out, 23)) + "…";
  return out;
}

TerminalSessionManager::TerminalSessionManager(ProcessLauncher& launcher, boost::asio::any_io_executor executor,
                                               platform::Clock& clock, Options options)
    : launcher_(launcher), executor_(std::move(executor)), clock_(clock), options_(std::move(options)) {}

TerminalSessionManager::~TerminalSessionManager() {
  if (!closed_) dispose();
}

LoginShell TerminalSessionManager::hostLoginShell() {
  return resolvePosixLoginShell(currentProcessEnvironment(), currentUserPasswordShell());
}

std::vector<std::string> TerminalSessionManager::commandArguments(const LoginShell& shell, const std::string& command) {
  return commandArgumentsOf(shell, command);
}

std::string TerminalSessionManager::reasonOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PtyUnavailable&) {
    return "이 런처에 PTY spawner 가 주입되지 않았다 — 터미널을 열 수 없다 (ED-06 ②)";
  } catch (const EnvironmentNotAllowed& e) {
    return "환경변수 `" + e.name() + "` 은 허용 목록에 없어 셸에 넘길 수 없습니다";
  } catch (const platform::ArgumentError& e) {
    return e.message() + ": " + e.value().value_or(e.name());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "알 수 없는 오류";
  }
}

awaitable<std::shared_ptr<TerminalSessionEntry>> TerminalSessionManager::openShell() {
  ++shellCounter_;
  TerminalLaunch launch{.workingDirectory = options_.workspaceRoot};
  return open(TerminalSessionKind::shell, "셸 " + std::to_string(shellCounter_), std::move(launch), std::nullopt,
              false);
}

awaitable<std::shared_ptr<TerminalSessionEntry>> TerminalSessionManager::openCommand(
    std::string command, std::string title, bool observeServer, TerminalPreflight preflight,
    std::optional<std::string> runTargetId, std::string workingDirectory) {
  TerminalLaunch launch{.arguments = commandArgumentsOf(options_.shell, command),
                        .notice = "▶ " + command + "  (" + workingDirectory + ")",
                        .preflight = std::move(preflight),
                        .workingDirectory = std::move(workingDirectory)};
  return open(TerminalSessionKind::run, std::move(title), std::move(launch), std::move(runTargetId), observeServer);
}

awaitable<TerminalSessionManager::EntryPtr> TerminalSessionManager::open(TerminalSessionKind kind, std::string title,
                                                                         TerminalLaunch launch,
                                                                         std::optional<std::string> runTargetId,
                                                                         bool observeServer) {
  auto entry = std::make_shared<TerminalSessionEntry>();
  entry->id = "terminal-" + std::to_string(idCounter_++);
  entry->title = std::move(title);
  entry->kind = kind;
  entry->runTargetId = std::move(runTargetId);
  entry->launch = std::move(launch);
  entry->observeServer = observeServer;
  if (closed_) {
    entry->status = TerminalSessionFailed{"워크스페이스가 닫혔습니다"};
    co_return entry;
  }
  entries_.push_back(entry);
  activeId_ = entry->id;
  notifyListeners();
  co_await start(entry);
  co_return entry;
}

awaitable<void> TerminalSessionManager::start(EntryPtr entry) {
  auto self = weak_.weak();
  auto attaching = platform::SharedResult<void>::start(executor_, attach(self, entry));
  pendingAttaches_[entry.get()] = attaching;
  co_await sessionsAwaitQuietly(attaching);
  if (!self) co_return;
  if (auto it = pendingAttaches_.find(entry.get()); it != pendingAttaches_.end() && it->second.isReady()) {
    pendingAttaches_.erase(it);
  }
}

awaitable<void> TerminalSessionManager::attach(platform::WeakPtr<TerminalSessionManager> self, EntryPtr entry) {
  if (!self) co_return;
  const auto stillStarting = [&] {
    return self && !self->closed_ && self->holds(entry) &&
           std::holds_alternative<TerminalSessionStarting>(entry->status);
  };
  if (self->options_.shellFailure) {
    self->fail(entry, *self->options_.shellFailure);
    co_return;
  }
  if (entry->launch.preflight) {
    std::optional<std::string> message;
    try {
      message = co_await entry->launch.preflight();
    } catch (...) {
      // A check that could not run does not hold the session back.
    }
    if (!stillStarting()) co_return;
    if (message) {
      self->fail(entry, *message);
      co_return;
    }
  }
  int lines = kSessionsDefaultScrollback;
  if (self->options_.scrollbackLines) {
    try {
      lines = co_await self->options_.scrollbackLines();
    } catch (...) {
      lines = kSessionsDefaultScrollback;
    }
    if (!self) co_return;
  }
  ProcessLauncher& launcher = self->launcher_;
  platform::Clock& clock = self->clock_;
  std::unique_ptr<PtyTerminalBackend> backend;
  std::exception_ptr startError;
  try {
    backend = co_await PtyTerminalBackend::start(launcher, self->requestOf(entry->launch), clock);
  } catch (...) {
    startError = std::current_exception();
  }
  if (startError) {
    if (self) self->fail(entry, reasonOf(startError));
    co_return;
  }
  if (!stillStarting()) {
    co_await backend->dispose();
    co_return;
  }
  entry->pid = backend->pid();
  std::shared_ptr<TarvikXtermSession> session;
  try {
    session = std::make_shared<TarvikXtermSession>(std::move(backend), self->executor_, clock, lines);
    if (entry->launch.notice) session->writeNotice(*entry->launch.notice);
  } catch (...) {
    startError = std::current_exception();
  }
  if (startError) {
    if (session) co_await session->dispose();
    if (self) self->fail(entry, reasonOf(startError));
    co_return;
  }
  self->listenTo(entry, *session);
  entry->status = TerminalSessionAttached{session};
  self->changed();
}

void TerminalSessionManager::listenTo(const EntryPtr& entry, TarvikXtermSession& session) {
  auto& subscriptions = listening_[entry.get()];
  subscriptions.clear();
  subscriptions.push_back(session.title().addListener([this] { changed(); }));
  subscriptions.push_back(session.exitCode().addListener([this] { changed(); }));
}

void TerminalSessionManager::fail(const EntryPtr& entry, std::string reason) {
  if (closed_ || !holds(entry)) return;
  entry->status = TerminalSessionFailed{std::move(reason)};
  notifyListeners();
}

void TerminalSessionManager::changed() {
  if (closed_) return;
  notifyListeners();
}

bool TerminalSessionManager::holds(const EntryPtr& entry) const {
  return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}

TerminalSessionManager::EntryPtr TerminalSessionManager::find(const std::string& id) const {
  for (const auto& entry : entries_) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

PtyLaunchRequest TerminalSessionManager::requestOf(const TerminalLaunch& launch) const {
  EnvironmentMap environment;
  for (const auto& [name, value] : options_.environment) {
    if (name != "TERM" && name != "COLORTERM") environment.emplace_back(name, value);
  }
  environment.emplace_back("TERM", "xterm-256color");
  environment.emplace_back("COLORTERM", "truecolor");
  return PtyLaunchRequest{.process = {.executable = executableOf(options_.shell),
                                      .profile = SandboxProfile::humanTerminal,
                                      .arguments = launch.arguments,
                                      .workingDirectory = launch.workingDirectory,
                                      .terminal = true,
                                      .environment = std::move(environment)},
                          .rows = 24,
                          .columns = 80,
                          .login = true};
}

awaitable<bool> TerminalSessionManager::restart(std::string id) {
  auto self = weak_.weak();
  EntryPtr entry = find(id);
  if (!entry || std::holds_alternative<TerminalSessionStarting>(entry->status)) co_return false;
  if (const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status)) {
    auto session = attached->session;
    listening_.erase(entry.get());
    co_await session->terminate(kSessionsGrace);
    co_await session->dispose();
    if (!self) co_return false;
  }
  if (closed_ || !holds(entry)) co_return false;
  entry->status = TerminalSessionStarting{};
  entry->pid.reset();
  activeId_ = entry->id;
  notifyListeners();
  co_await start(entry);
  co_return true;
}

awaitable<void> TerminalSessionManager::terminate(std::string id, platform::Duration grace) {
  auto self = weak_.weak();
  if (auto running = pendingTerminations_.find(id); running != pendingTerminations_.end()) {
    auto result = running->second;
    co_await result.get();
    co_return;
  }
  EntryPtr entry = find(id);
  if (!entry) co_return;
  auto result = platform::SharedResult<void>::start(executor_, terminateNow(entry, grace));
  pendingTerminations_[id] = result;
  std::exception_ptr error;
  try {
    co_await result.get();
  } catch (...) {
    error = std::current_exception();
  }
  if (self) pendingTerminations_.erase(id);
  if (error) std::rethrow_exception(error);
}

awaitable<void> TerminalSessionManager::terminateNow(EntryPtr entry, platform::Duration grace) {
  auto self = weak_.weak();
  if (terminating_.count(entry->id) != 0) co_return;
  terminating_.insert(entry->id);
  std::exception_ptr error;
  try {
    if (auto pending = pendingAttaches_.find(entry.get()); pending != pendingAttaches_.end()) {
      co_await sessionsAwaitQuietly(pending->second);
    }
    if (self) {
      if (const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status)) {
        auto session = attached->session;
        co_await session->terminate(grace);
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (self) terminating_.erase(entry->id);
  if (error) std::rethrow_exception(error);
}

awaitable<void> TerminalSessionManager::terminateAll() {
  auto self = weak_.weak();
  ++generation_;
  std::vector<platform::SharedResult<void>> attaches;
  for (const auto& [entry, attaching] : pendingAttaches_) attaches.push_back(attaching);
  for (const auto& attaching : attaches) co_await sessionsAwaitQuietly(attaching);
  if (!self) co_return;
  std::vector<platform::SharedResult<void>> terminations;
  for (const auto& entry : std::vector<EntryPtr>(entries_)) {
    terminations.push_back(platform::SharedResult<void>::start(executor_, terminate(entry->id, kSessionsClosingGrace)));
  }
  for (const auto& termination : terminations) co_await sessionsAwaitQuietly(termination);
}

awaitable<void> TerminalSessionManager::close(std::string id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPtr& e) { return e->id == id; });
  if (it == entries_.end()) co_return;
  const std::size_t index = std::size_t(it - entries_.begin());
  EntryPtr entry = *it;
  entries_.erase(it);
  if (activeId_ == entry->id) {
    activeId_ = entries_.empty() ? std::nullopt
                                 : std::optional<std::string>(entries_[std::min(index, entries_.size() - 1)]->id);
  }
  notifyListeners();
  if (const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status)) {
    auto session = attached->session;
    listening_.erase(entry.get());
    co_await session->terminate(kSessionsGrace);
    co_await session->dispose();
  }
}

void TerminalSessionManager::activate(const std::string& id) {
  if (closed_ || activeId_ == id) return;
  activeId_ = id;
  notifyListeners();
}

void TerminalSessionManager::dispose() {
  if (closed_) return;
  closed_ = true;
  listening_.clear();
  for (const auto& entry : entries_) {
    if (const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status)) {
      platform::spawn(executor_,
                      [](std::shared_ptr<TarvikXtermSession> session) -> awaitable<void> { co_await session->dispose(); }(
                          attached->session),
                      "tarvik.terminal");
    }
  }
  entries_.clear();
  activeId_.reset();
  ChangeNotifier::dispose();
}

std::vector<std::shared_ptr<const TerminalSessionEntry>> TerminalSessionManager::entries() const {
  return {entries_.begin(), entries_.end()};
}

std::shared_ptr<const TerminalSessionEntry> TerminalSessionManager::active() const {
  if (activeId_) {
    if (auto entry = find(*activeId_)) return entry;
  }
  return entries_.empty() ? nullptr : entries_.back();
}

std::shared_ptr<const TerminalSessionEntry> TerminalSessionManager::runningFor(const std::string& runTargetId) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if ((*it)->runTargetId == runTargetId && (*it)->isRunning()) return *it;
  }
  return nullptr;
}

std::vector<std::string> TerminalSessionManager::runningNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) {
    if (entry->isRunning()) names.push_back(entry->displayLabel());
  }
  return names;
}

}  // namespace tarvik
