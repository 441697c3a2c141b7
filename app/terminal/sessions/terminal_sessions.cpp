#include "app/terminal/sessions/terminal_sessions.hpp"

#include "app/run/jaspr_preview_launch.hpp"
#include "app/run/preview_observed_backend.hpp"
#include "app/run/serverpod_observed_backend.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/toolchain/environment_whitelist.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/base/log.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {

namespace {

constexpr int kSessionsDefaultScrollback = 10000;
constexpr auto kSessionsGrace = std::chrono::seconds(2);
constexpr auto kSessionsClosingGrace = std::chrono::seconds(5);
constexpr auto kSessionsServerReadyLimit = std::chrono::seconds(120);
constexpr std::string_view kSessionsLogger = "tarvik.terminal.sessions";
constexpr std::string_view kSessionsClosedText = "워크스페이스가 닫혔습니다";

std::string_view sessionsTrimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool sessionsIsPreviewKind(RunTargetKind kind) {
  return kind == RunTargetKind::flutterApp || kind == RunTargetKind::jasprWeb;
}

/// Settles with `ready`, or fails once `limit` has passed.
awaitable<void> sessionsReadyWithin(boost::asio::any_io_executor executor, platform::Clock& clock,
                                    platform::SharedResult<void> ready, platform::Duration limit) {
  platform::SharedResult<void> outcome;
  auto deadline = clock.callAfter(limit, [outcome]() mutable {
    if (!outcome.isReady()) {
      outcome.fail(std::make_exception_ptr(platform::StateError("서버가 120초 안에 준비되지 않았습니다")));
    }
  });
  // Whichever settles first wins; the wait for `ready` ends with this one.
  platform::TaskSet forwarding(std::move(executor), std::string(kSessionsLogger));
  forwarding.spawn([](platform::SharedResult<void> ready, platform::SharedResult<void> outcome) -> awaitable<void> {
    std::exception_ptr error;
    try {
      co_await ready.get();
    } catch (...) {
      error = std::current_exception();
    }
    if (outcome.isReady()) co_return;
    if (error) {
      outcome.fail(error);
    } else {
      outcome.set();
    }
  }(std::move(ready), outcome));
  co_await outcome.get();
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

void TerminalSessionManager::start(awaitable<void> work) { tasks_.spawn(std::move(work)); }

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
  } catch (const platform::StateError& e) {
    return e.detail().empty() ? e.message() : e.message() + " (" + e.detail() + ")";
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
                                                                         bool observeServer,
                                                                         std::optional<RunTarget> previewTarget) {
  auto entry = std::make_shared<TerminalSessionEntry>();
  entry->id = "terminal-" + std::to_string(idCounter_++);
  entry->title = std::move(title);
  entry->kind = kind;
  entry->runTargetId = std::move(runTargetId);
  entry->launch = std::move(launch);
  entry->observeServer = observeServer;
  entry->previewTarget = std::move(previewTarget);
  if (closed_) {
    entry->status = TerminalSessionFailed{std::string(kSessionsClosedText)};
    co_return entry;
  }
  if (entry->previewTarget && entry->runTargetId) {
    entry->ownerEntryId = ownerOf(*entry->runTargetId);
    currentSessions_[*entry->runTargetId] = entry->id;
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
  co_await platform::awaitSettled(attaching, kSessionsLogger, "a failed attach shows on the session itself");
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
      platform::ignoreFailure(kSessionsLogger, "a check that could not run does not hold the session back");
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
    session = std::make_shared<TarvikXtermSession>(self->decorate(entry, std::move(backend)), self->executor_, clock,
                                                   lines);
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

std::unique_ptr<TarvikTerminalBackend> TerminalSessionManager::decorate(const EntryPtr& entry,
                                                                        std::unique_ptr<TarvikTerminalBackend> backend) {
  if (entry->previewTarget) {
    // The callbacks hold the entry weakly: it owns the session that owns them.
    auto self = weak_.weak();
    std::weak_ptr<TerminalSessionEntry> weakEntry = entry;
    // Runs `change` on the live entry when it still runs and, unless `anyKey`, is still
    // its key's current session.
    auto guarded = [self, weakEntry](bool anyKey, auto change) {
      return [self, weakEntry, anyKey, change](auto&&... args) {
        auto entry = weakEntry.lock();
        if (!self || !entry || self->closed_ || !self->holds(entry) || !entry->isRunning()) return;
        if (!anyKey && !self->isCurrentSession(*entry)) return;
        change(*self, *entry, args...);
      };
    };
    return std::make_unique<PreviewObservedBackend>(
        executor_, std::move(backend),
        guarded(false,
                [](TerminalSessionManager& m, TerminalSessionEntry& e, const std::string& url) {
                  const auto& key = *e.runTargetId;
                  const auto* showing = std::get_if<PreviewShowing>(&m.previewStates_[key]);
                  if (showing != nullptr && showing->url == url) return;
                  m.setPreviewState(key, PreviewShowing{.url = url, .vmService = e.debugService});
                  m.notifyListeners();
                }),
        entry->previewTarget->kind == RunTargetKind::jasprWeb,
        guarded(true,
                [](TerminalSessionManager& m, TerminalSessionEntry& e) {
                  auto* showing = std::get_if<PreviewShowing>(&m.previewStates_[*e.runTargetId]);
                  if (showing == nullptr) return;
                  PreviewShowing next = *showing;
                  ++next.refreshCount;
                  m.setPreviewState(*e.runTargetId, std::move(next));
                  m.notifyListeners();
                }),
        guarded(false,
                [](TerminalSessionManager& m, TerminalSessionEntry& e, const std::string& address) {
                  e.debugService = address;
                  const auto* showing = std::get_if<PreviewShowing>(&m.previewStates_[*e.runTargetId]);
                  if (showing != nullptr && showing->vmService != address) {
                    PreviewShowing next = *showing;
                    next.vmService = address;
                    m.setPreviewState(*e.runTargetId, std::move(next));
                  }
                  m.notifyListeners();
                }),
        guarded(false, [](TerminalSessionManager& m, TerminalSessionEntry& e, const FlutterReloadEvent& event) {
          const auto* showing = std::get_if<PreviewShowing>(&m.previewStates_[*e.runTargetId]);
          if (showing == nullptr) return;
          PreviewShowing next = *showing;
          next.lastReload = event;
          m.setPreviewState(*e.runTargetId, std::move(next));
          m.notifyListeners();
        }));
  }
  if (entry->observeServer) {
    auto observed = std::make_unique<ServerpodObservedBackend>(executor_, std::move(backend));
    entry->serverReady = observed->ready();
    return observed;
  }
  return backend;
}

void TerminalSessionManager::fail(const EntryPtr& entry, std::string reason) {
  if (closed_ || !holds(entry)) return;
  if (entry->previewTarget && entry->runTargetId) setPreviewState(*entry->runTargetId, PreviewFailed{reason});
  entry->status = TerminalSessionFailed{std::move(reason)};
  notifyListeners();
}

void TerminalSessionManager::changed() {
  if (closed_) return;
  for (const auto& entry : entries_) {
    if (!entry->previewTarget || !isCurrentSession(*entry)) continue;
    const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status);
    if (attached == nullptr) continue;
    if (const auto& code = attached->session->exitCode().value()) {
      const PreviewRunState ended = PreviewEnded{*code};
      if (previewStates_[*entry->runTargetId] != ended) setPreviewState(*entry->runTargetId, ended);
    }
  }
  for (const auto& entry : entries_) {
    if (entry->previewTarget || entry->isRunning() || endedHandled_.count(entry->id) != 0) continue;
    endedHandled_.insert(entry->id);
    // Later, so that ending the previews does not run inside this notification.
    auto self = weak_.weak();
    tasks_.spawn([](platform::WeakPtr<TerminalSessionManager> self, std::string id) -> awaitable<void> {
      if (self && !self->closed_) co_await self->endOwnedPreviews(std::move(id), kSessionsGrace);
    }(self, entry->id));
  }
  notifyListeners();
}

void TerminalSessionManager::setPreviewState(const std::string& key, PreviewRunState state) {
  platform::log(platform::LogLevel::debug, kSessionsLogger, key + " -> " + toString(state));
  previewStates_[key] = std::move(state);
}

bool TerminalSessionManager::isCurrentSession(const TerminalSessionEntry& entry) const {
  if (!entry.runTargetId) return false;
  const auto it = currentSessions_.find(*entry.runTargetId);
  return it != currentSessions_.end() && it->second == entry.id;
}

bool TerminalSessionManager::isTerminating(const std::string& id) const { return terminating_.count(id) != 0; }

std::optional<std::string> TerminalSessionManager::ownerOf(const std::string& key) const {
  for (const auto& [previewKey, owner] : previewOwners_) {
    if (previewKey == key) return owner;
  }
  return std::nullopt;
}

void TerminalSessionManager::setOwner(const std::string& key, const std::string& ownerId) {
  for (auto& [previewKey, owner] : previewOwners_) {
    if (previewKey == key) {
      owner = ownerId;
      return;
    }
  }
  previewOwners_.emplace_back(key, ownerId);
}

void TerminalSessionManager::dropOwner(const std::string& key) {
  std::erase_if(previewOwners_, [&](const auto& record) { return record.first == key; });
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
  return PtyLaunchRequest{.process = {.executable = launch.executable.value_or(executableOf(options_.shell)),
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
  co_await endOwnedPreviews(entry->id, kSessionsGrace);
  if (!self) co_return false;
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
  entry->serverReady.reset();
  endedHandled_.erase(entry->id);
  if (entry->previewTarget) {
    entry->debugService.reset();
    setPreviewState(*entry->runTargetId, PreviewWaiting{});
  }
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
    co_await endOwnedPreviews(entry->id, grace);
    if (!self) co_return;
    if (auto pending = pendingAttaches_.find(entry.get()); pending != pendingAttaches_.end()) {
      co_await platform::awaitSettled(pending->second, kSessionsLogger, "the session ends whether or not it attached");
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
  for (const auto& attaching : attaches) {
    co_await platform::awaitSettled(attaching, kSessionsLogger, "closing waits for every attach, whatever its end");
  }
  if (!self) co_return;
  std::vector<platform::SharedResult<void>> terminations;
  for (const auto& entry : std::vector<EntryPtr>(entries_)) {
    terminations.push_back(platform::SharedResult<void>::start(executor_, terminate(entry->id, kSessionsClosingGrace)));
  }
  for (const auto& termination : terminations) {
    co_await platform::awaitSettled(termination, kSessionsLogger, "closing goes on whatever a session reports as it ends");
  }
  if (!self) co_return;
  std::vector<platform::SharedResult<EntryPtr>> previews;
  for (const auto& [key, start] : pendingPreviewStarts_) previews.push_back(start);
  for (const auto& start : previews) {
    co_await platform::awaitSettled(start, kSessionsLogger, "closing waits for every preview start, whatever its end");
  }
}

awaitable<void> TerminalSessionManager::close(std::string id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const EntryPtr& e) { return e->id == id; });
  if (it == entries_.end()) co_return;
  const std::size_t index = std::size_t(it - entries_.begin());
  EntryPtr entry = *it;
  entries_.erase(it);
  auto self = weak_.weak();
  if (entry->previewTarget && isCurrentSession(*entry)) {
    setPreviewState(*entry->runTargetId, PreviewEnded{});
    currentSessions_.erase(*entry->runTargetId);
    dropOwner(*entry->runTargetId);
  }
  if (activeId_ == entry->id) {
    activeId_ = entries_.empty() ? std::nullopt
                                 : std::optional<std::string>(entries_[std::min(index, entries_.size() - 1)]->id);
  }
  notifyListeners();
  co_await endOwnedPreviews(entry->id, kSessionsGrace);
  if (!self) co_return;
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
      TarvikXtermSession::disposeLater(attached->session);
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

namespace tarvik {

awaitable<std::shared_ptr<TerminalSessionEntry>> TerminalSessionManager::runTarget(RunTarget target,
                                                                                   std::vector<RunTarget> all,
                                                                                   TerminalPreflight preflight) {
  if (sessionsIsPreviewKind(target.kind)) {
    co_return co_await openPreview(std::move(target), std::nullopt, std::move(preflight));
  }
  if (closed_) throw platform::StateError(std::string(kSessionsClosedText));
  const std::string key = target.id();
  platform::SharedResult<EntryPtr> start;
  if (auto pending = pendingRunStarts_.find(key); pending != pendingRunStarts_.end()) {
    start = pending->second;
  } else {
    start = platform::SharedResult<EntryPtr>::start(executor_,
                                                    startRun(std::move(target), std::move(all), std::move(preflight)));
    pendingRunStarts_[key] = start;
  }
  co_return co_await awaitStart(pendingRunStarts_, key, std::move(start));
}

awaitable<TerminalSessionManager::EntryPtr> TerminalSessionManager::awaitStart(
    std::map<std::string, platform::SharedResult<EntryPtr>>& pending, std::string key,
    platform::SharedResult<EntryPtr> start) {
  auto self = weak_.weak();
  std::exception_ptr error;
  EntryPtr entry;
  try {
    entry = co_await start.get();
  } catch (...) {
    error = std::current_exception();
  }
  // The record goes once its start is over; a newer start under the key stays.
  if (self) {
    if (auto it = pending.find(key); it != pending.end() && it->second.isReady()) pending.erase(it);
  }
  if (error) std::rethrow_exception(error);
  co_return entry;
}

awaitable<TerminalSessionManager::EntryPtr> TerminalSessionManager::startRun(RunTarget target, std::vector<RunTarget> all,
                                                                             TerminalPreflight preflight) {
  auto self = weak_.weak();
  const bool stack = target.kind == RunTargetKind::serverpodStack;
  EntryPtr entry;
  if (auto running = runningFor(target.id())) entry = find(running->id);
  const bool opened = entry == nullptr;
  if (opened) {
    entry = co_await openCommand(target.command, target.label(), stack, std::move(preflight), target.id(),
                                 target.directory);
    if (!self) co_return entry;
  }
  activate(entry->id);
  if (!stack || std::holds_alternative<TerminalSessionFailed>(entry->status)) co_return entry;

  std::exception_ptr error;
  try {
    if (!entry->serverReady) throw platform::StateError("풀스택 실행이 취소되었습니다");
    co_await sessionsReadyWithin(executor_, clock_, *entry->serverReady, kSessionsServerReadyLimit);
    if (!self || closed_ || !holds(entry) || !entry->isRunning() || isTerminating(entry->id)) {
      throw platform::StateError("풀스택 실행이 취소되었습니다");
    }
    for (auto& companion : target.companionTargets(all)) {
      auto preview = co_await openPreview(std::move(companion), target.id());
      if (!self) throw platform::StateError("풀스택 실행이 취소되었습니다");
      if (const auto* failed = std::get_if<TerminalSessionFailed>(&preview->status)) {
        throw platform::StateError(failed->message);
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return entry;
  if (self && !closed_) {
    if (opened) co_await terminate(entry->id);
    if (self) {
      if (const auto* attached = std::get_if<TerminalSessionAttached>(&entry->status)) {
        attached->session->writeNotice("실행 준비 실패: " + reasonOf(error));
      }
    }
  }
  std::rethrow_exception(error);
}

awaitable<std::shared_ptr<TerminalSessionEntry>> TerminalSessionManager::openPreview(
    RunTarget target, std::optional<std::string> parentRunTargetId, TerminalPreflight preflight) {
  if (closed_) throw platform::StateError(std::string(kSessionsClosedText));
  if (!sessionsIsPreviewKind(target.kind)) {
    throw platform::ArgumentError("kind", "미리보기할 수 없는 실행 대상입니다",
                                  std::string(platform::enumValueName(target.kind)));
  }
  const std::string key = target.previewRunId();
  if (!target.hasWebTarget) {
    const std::string text = "이 Flutter 앱에 web 실행 대상이 없습니다";
    setPreviewState(key, PreviewFailed{text});
    notifyListeners();
    throw platform::StateError(text);
  }
  std::optional<std::string> parentId;
  if (parentRunTargetId) {
    auto parent = runningFor(*parentRunTargetId);
    if (!parent || parent->previewTarget || !parent->serverReady || isTerminating(parent->id)) {
      throw platform::StateError("동반 앱의 서버가 실행 중이 아닙니다");
    }
    if (auto owner = ownerOf(key); owner && *owner != parent->id) {
      throw platform::StateError("이 프런트는 다른 풀스택 실행에 연결되어 있습니다");
    }
    setOwner(key, parent->id);
    if (auto current = currentSessions_.find(key); current != currentSessions_.end()) {
      if (auto entry = find(current->second); entry && entry->isRunning()) entry->ownerEntryId = parent->id;
    }
    parentId = parent->id;
  }
  platform::SharedResult<EntryPtr> start;
  if (auto pending = pendingPreviewStarts_.find(key); pending != pendingPreviewStarts_.end()) {
    start = pending->second;
  } else if (auto running = runningFor(key)) {
    activate(running->id);
    co_return find(running->id);
  } else {
    EntryPtr reuse;
    if (parentId) {
      for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)->runTargetId == key && (*it)->ownerEntryId == parentId && !(*it)->isRunning()) {
          reuse = *it;
          break;
        }
      }
    }
    if (reuse) {
      currentSessions_[key] = reuse->id;
      start = platform::SharedResult<EntryPtr>::start(executor_, restartCompanion(reuse));
    } else {
      start = platform::SharedResult<EntryPtr>::start(executor_, startPreview(std::move(target), std::move(preflight)));
    }
    pendingPreviewStarts_[key] = start;
  }
  co_return co_await awaitStart(pendingPreviewStarts_, key, std::move(start));
}

awaitable<TerminalSessionManager::EntryPtr> TerminalSessionManager::restartCompanion(EntryPtr entry) {
  if (!co_await restart(entry->id)) throw platform::StateError("동반 앱 재실행이 취소되었습니다");
  co_return entry;
}

awaitable<TerminalSessionManager::EntryPtr> TerminalSessionManager::startPreview(RunTarget target,
                                                                                 TerminalPreflight preflight) {
  auto self = weak_.weak();
  const int generation = generation_;
  const std::string key = target.previewRunId();
  std::exception_ptr error;
  EntryPtr entry;
  try {
    currentSessions_.erase(key);
    setPreviewState(key, PreviewWaiting{});
    notifyListeners();
    // Not a conditional expression: g++ 12 mishandles temporaries around a co_await in one.
    PreviewLaunch launch;
    if (target.kind == RunTargetKind::jasprWeb) {
      launch = co_await jasprPreviewLaunch(target, options_.platform);
    } else {
      launch = target.previewLaunchFor(options_.platform);
    }
    if (!self || self->closed_ || self->generation_ != generation) {
      throw platform::StateError("프런트 실행이 취소되었습니다");
    }
    std::string notice = "▶ " + launch.executable;
    for (const auto& argument : launch.arguments) notice += " " + argument;
    notice += "  (" + target.directory + ")";
    TerminalLaunch terminalLaunch{.arguments = launch.arguments,
                                  .notice = std::move(notice),
                                  .preflight = std::move(preflight),
                                  .workingDirectory = target.directory,
                                  .executable = launch.executable};
    std::string title = "프리뷰: " + target.name;
    entry = co_await open(TerminalSessionKind::run, std::move(title), std::move(terminalLaunch), key, false,
                          std::move(target));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return entry;
  if (self && !self->closed_) {
    setPreviewState(key, PreviewFailed{reasonOf(error)});
    notifyListeners();
  }
  std::rethrow_exception(error);
}

awaitable<void> TerminalSessionManager::stopRun(std::string id) {
  auto self = weak_.weak();
  EntryPtr target = find(id);
  if (!target) co_return;
  if (isCurrentSession(*target)) {
    if (auto owner = ownerOf(*target->runTargetId)) {
      if (auto ownerEntry = find(*owner)) target = ownerEntry;
    }
  }
  co_await terminate(target->id);
  if (!self || !target->runTargetId) co_return;
  if (auto pending = pendingRunStarts_.find(*target->runTargetId); pending != pendingRunStarts_.end()) {
    co_await platform::awaitSettled(platform::SharedResult<EntryPtr>(pending->second), kSessionsLogger,
                                    "the earlier start reports its own failure");
  }
}

std::shared_ptr<const TerminalSessionEntry> TerminalSessionManager::ownerEntryFor(const std::string& id) const {
  EntryPtr entry = find(id);
  if (!entry) return nullptr;
  const std::optional<std::string> ownerId = isCurrentSession(*entry) ? ownerOf(*entry->runTargetId)
                                                                      : entry->ownerEntryId;
  if (ownerId) {
    if (auto owner = find(*ownerId)) return owner;
  }
  return entry;
}

PreviewRunState TerminalSessionManager::previewStateFor(const std::string& previewRunId) const {
  const auto it = previewStates_.find(previewRunId);
  return it == previewStates_.end() ? PreviewRunState(PreviewIdle{}) : it->second;
}

awaitable<void> TerminalSessionManager::endOwnedPreviews(std::string ownerId, platform::Duration grace) {
  auto self = weak_.weak();
  std::vector<std::string> keys;
  for (const auto& [key, owner] : previewOwners_) {
    if (owner == ownerId) keys.push_back(key);
  }
  for (const auto& key : keys) {
    if (!self || closed_) co_return;
    if (ownerOf(key) != ownerId) continue;
    if (auto running = runningFor(key)) {
      co_await terminate(running->id, grace);
      if (!self) co_return;
    }
    if (auto pending = pendingPreviewStarts_.find(key); pending != pendingPreviewStarts_.end()) {
      co_await platform::awaitSettled(platform::SharedResult<EntryPtr>(pending->second), kSessionsLogger,
                                      "the earlier start reports its own failure");
      if (!self) co_return;
    }
    if (ownerOf(key) != ownerId) continue;
    if (auto running = runningFor(key)) {
      co_await terminate(running->id, grace);
      if (!self) co_return;
    }
    dropOwner(key);
  }
}

}  // namespace tarvik
