#include "app/agent_team/team_verification_controller.hpp"

#include "app/agent_team/team_verification_runner.hpp"
#include "app/agent_team/team_verification_storage.hpp"
#include "app/agent_team/team_verification_team.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <system_error>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

/// Waits for the previous write of the chain (whatever its outcome), then writes `text`.
awaitable<void> chainedVerificationWrite(platform::SharedResult<void> previous, fs::path folder, std::string text) {
  try {
    co_await previous.get();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.agent_team.verification", "a failed write does not stop the later ones");
  }
  const TeamVerificationStorage storage(std::move(folder));
  co_await storage.save(std::move(text));
}

platform::SharedResult<void> settledVerificationChain() {
  platform::SharedResult<void> done;
  done.set();
  return done;
}

bool isStrictlyInsideFolder(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_relative(folder);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

/// A path as the platform compares it: on Windows both separators alike and letters
/// without regard to case.
std::string comparableVerificationPath(std::string path, DesktopPlatform platform) {
  if (platform != DesktopPlatform::windows) return path;
  for (auto& c : path) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

TeamVerificationController::TeamVerificationController(boost::asio::any_io_executor executor,
                                                       TeamVerificationTeam& team, Options options)
    : executor_(std::move(executor)),
      team_(team),
      options_(std::move(options)),
      trustOf_(team.trustLookup()),
      saveChain_(settledVerificationChain()),
      saves_(std::make_unique<platform::TaskSet>(executor_, "tarvik.agent_team.verification")) {
  if (options_.clock == nullptr) throw platform::ArgumentError("clock", "must be given");
  if (!options_.launcherFor) throw platform::ArgumentError("launcherFor", "must be given");
  teamSubscription_ = team_.addListener([this] { tasksChanged(); });
}

TeamVerificationController::~TeamVerificationController() {
  teamSubscription_.cancel();
  if (runner_) runner_->cancel();
}

std::string TeamVerificationController::canonical(const std::string& folder) {
  std::error_code error;
  auto resolved = fs::canonical(folder, error);
  if (!error) return withoutTrailingSeparator(resolved.string());
  auto absolute = fs::absolute(folder, error);
  if (error) absolute = fs::path(folder);
  return withoutTrailingSeparator(absolute.lexically_normal().string());
}

std::vector<TeamVerificationController::Target> TeamVerificationController::targets(const std::string& folder) const {
  std::vector<Target> found;
  const auto wanted = comparableVerificationPath(canonical(folder), options_.platform);
  const auto matches = [&](const std::string& path) {
    return comparableVerificationPath(canonical(path), options_.platform) == wanted;
  };
  for (const auto& run : team_.runs()) {
    const bool repository = matches(run.repositoryPath);
    for (const auto& task : run.tasks) {
      if (repository || (task.worktreePath && matches(*task.worktreePath))) found.push_back({run, task});
    }
  }
  return found;
}

std::optional<TeamVerificationController::Target> TeamVerificationController::selected(const std::string& folder) const {
  const auto path = canonical(folder);
  const auto entry = std::find_if(selection_.begin(), selection_.end(),
                                  [&](const auto& pair) { return pair.first == path; });
  if (entry == selection_.end()) return std::nullopt;
  for (auto& target : targets(folder)) {
    if (keyOf(target) == entry->second) return target;
  }
  return std::nullopt;
}

std::optional<TeamVerification> TeamVerificationController::latest(const Target& target) const {
  const auto key = keyOf(target);
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (it->key() == key) return *it;
  }
  return std::nullopt;
}

bool TeamVerificationController::isVerifying(const Target& target) const {
  return activeTarget_ && keyOf(*activeTarget_) == keyOf(target);
}

bool TeamVerificationController::awaitingExit() const { return runner_ && runner_->hasLiveProcess(); }

std::optional<TeamVerificationController::Target> TeamVerificationController::find(const std::string& key) const {
  for (const auto& run : team_.runs()) {
    for (const auto& task : run.tasks) {
      if (run.id + "/" + task.id == key) return Target{run, task};
    }
  }
  return std::nullopt;
}

TeamVerification::Time TeamVerificationController::now() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(options_.clock->wallNow());
}

void TeamVerificationController::notify() {
  if (!closed_) notifyListeners();
}

void TeamVerificationController::tasksChanged() {
  if (activeTarget_) {
    const auto current = find(keyOf(*activeTarget_));
    const bool unchanged = current && !isActive(current->task.status) &&
                           current->task.worktreePath == activeTarget_->task.worktreePath;
    if (!unchanged) cancel();
  }
  notify();
}

void TeamVerificationController::cancel() {
  cancelRequested_ = true;
  if (runner_) runner_->cancel();
}

platform::SharedResult<void> TeamVerificationController::enqueueSave() {
  const auto text = team_verification_file::encode({.history = history_, .selection = selection_});
  auto step = platform::SharedResult<void>::start(executor_,
                                                  chainedVerificationWrite(saveChain_, options_.directory, text));
  saveChain_ = step;
  return step;
}

awaitable<void> TeamVerificationController::settleSave(platform::WeakPtr<TeamVerificationController> weak,
                                                       platform::SharedResult<void> step) {
  bool written = true;
  try {
    co_await step.get();
  } catch (const std::exception&) {
    written = false;
  }
  auto* self = weak.get();
  if (!self) co_return;
  self->saveFailed_ = !written;
  self->notify();
}

awaitable<void> TeamVerificationController::save() {
  if (closed_ || loadFailed_) co_return;
  auto step = enqueueSave();
  auto weak = weak_.weak();
  auto settle = settleSave(std::move(weak), std::move(step));
  co_await std::move(settle);
}

void TeamVerificationController::saveInBackground() {
  if (closed_ || loadFailed_) return;
  auto step = enqueueSave();
  saves_->spawn(settleSave(weak_.weak(), std::move(step)));
}

awaitable<void> TeamVerificationController::restore() {
  if (restoring_ || closed_ || verifying_) co_return;
  auto weak = weak_.weak();
  restoring_ = true;
  notify();
  std::exception_ptr failure;
  try {
    auto path = options_.directory / team_verification_file::kFileName;
    auto load = [path = std::move(path)]() -> std::optional<team_verification_file::Contents> {
      std::error_code error;
      // exists() clears the error for a plain "not found" and keeps it for anything worse.
      const bool exists = fs::exists(path, error);
      if (error) throw fs::filesystem_error("stat failed", path, error);
      if (!exists) return std::nullopt;
      return team_verification_file::decode(platform::decodeUtf8Strict(platform::readFileBytes(path)));
    };
    auto stored = co_await platform::runOffLoop(std::move(load));
    if (!weak) co_return;
    if (!closed_) {
      std::vector<TeamVerification> history;
      TeamVerificationSelection selection;
      bool repaired = false;
      if (stored) {
        const auto loadTime = now();
        for (auto& attempt : stored->history) {
          if (attempt.finishedAt()) {
            history.push_back(std::move(attempt));
            continue;
          }
          auto results = attempt.results();
          for (auto& result : results) {
            if (!isFinished(result.state)) result = result.withState(TeamCheckState::interrupted);
          }
          history.push_back(attempt.update(std::move(results), loadTime));
          repaired = true;
        }
        selection = std::move(stored->selection);
      }
      history_ = std::move(history);
      selection_ = std::move(selection);
      loadFailed_ = false;
      if (repaired) co_await save();
      if (!weak) co_return;
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure && !closed_) loadFailed_ = true;
  restoring_ = false;
  notify();
}

awaitable<void> TeamVerificationController::select(std::string folder, Target target) {
  if (closed_ || closing_ || restoring_ || loadFailed_) co_return;
  const auto key = keyOf(target);
  const auto candidates = targets(folder);
  if (std::none_of(candidates.begin(), candidates.end(), [&](const Target& t) { return keyOf(t) == key; })) {
    co_return;
  }
  verifyFailed_ = false;
  untrusted_ = false;
  const auto path = canonical(folder);
  const auto entry = std::find_if(selection_.begin(), selection_.end(),
                                  [&](const auto& pair) { return pair.first == path; });
  if (entry == selection_.end()) {
    selection_.emplace_back(path, key);
  } else {
    entry->second = key;
  }
  notify();
  co_await save();
}

void TeamVerificationController::replaceAttempt(TeamVerification attempt) { history_[*attemptIndex_] = std::move(attempt); }

awaitable<void> TeamVerificationController::verify(Target target) {
  if (closed_ || closing_ || restoring_ || loadFailed_ || verifying_) co_return;
  auto weak = weak_.weak();
  verifyFailed_ = false;
  untrusted_ = false;
  cancelRequested_ = false;
  failureText_.reset();
  verifying_.emplace();
  activeTarget_ = target;
  attemptIndex_.reset();
  notify();

  std::exception_ptr failure;
  try {
    auto work = attempt(std::move(target));
    co_await std::move(work);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!weak) co_return;
  if (failure) {
    verifyFailed_ = true;
    failureText_ = platform::errorText(failure);
    if (attemptIndex_ && !history_[*attemptIndex_].finishedAt()) {
      auto results = history_[*attemptIndex_].results();
      for (auto& result : results) {
        if (result.state == TeamCheckState::running) {
          result = TeamCheckResult{.check = result.check,
                                   .state = TeamCheckState::unavailable,
                                   .reason = TeamCheckReason::processUnavailable};
        }
      }
      replaceAttempt(history_[*attemptIndex_].update(std::move(results), now()));
      co_await save();
      if (!weak) co_return;
    }
  }
  activeTarget_.reset();
  runner_.reset();
  attemptIndex_.reset();
  auto done = std::move(*verifying_);
  verifying_.reset();
  done.set();
  notify();
}

awaitable<void> TeamVerificationController::attempt(Target target) {
  auto weak = weak_.weak();
  const auto key = keyOf(target);
  const auto current = find(key);
  if (!current || isActive(current->task.status) || !current->task.worktreePath) co_return;

  if (options_.accessGuard) co_await options_.accessGuard();
  if (!weak) co_return;

  auto worktrees = options_.worktreesDirectory;
  auto worktree = *current->task.worktreePath;
  auto resolve = [worktrees = std::move(worktrees), worktree = std::move(worktree)] {
    return std::pair{fs::canonical(worktrees), fs::canonical(worktree)};
  };
  const auto [resolvedRoot, resolvedWorktree] = co_await platform::runOffLoop(std::move(resolve));
  if (!weak) co_return;
  if (!isStrictlyInsideFolder(resolvedWorktree, resolvedRoot)) throw platform::FormatError("Worktree");

  FileRepositoryResolver resolver;
  auto locating = resolver.locate(resolvedWorktree.string());
  const auto location = co_await std::move(locating);
  if (!weak) co_return;
  auto trustOf = trustOf_;
  auto resolving = resolveLaunchPosture(location.realPath, location.key, std::move(trustOf));
  const auto posture = co_await std::move(resolving);
  if (!weak) co_return;
  if (!std::holds_alternative<TrustedLaunch>(posture)) {
    untrusted_ = true;
    co_return;
  }

  const auto previous = latest(*current);
  history_.emplace_back(current->run.id, current->task.id, previous ? previous->attempt() + 1 : 1,
                        resolvedWorktree.string(), now(), TeamVerification::freshResults());
  attemptIndex_ = history_.size() - 1;
  co_await save();
  if (!weak) co_return;

  const auto finishCancelled = [this] {
    auto results = history_[*attemptIndex_].results();
    for (auto& result : results) result = result.withState(TeamCheckState::cancelled);
    replaceAttempt(history_[*attemptIndex_].update(std::move(results), now()));
  };
  const auto again = find(key);
  const bool mayStart = !saveFailed_ && !closed_ && !closing_ && !cancelRequested_ && again &&
                        !isActive(again->task.status) && again->task.worktreePath == current->task.worktreePath;
  if (!mayStart) {
    finishCancelled();
    if (!saveFailed_) co_await save();
    co_return;
  }

  if (options_.accessGuard) co_await options_.accessGuard();
  if (!weak) co_return;
  if (cancelRequested_) {
    finishCancelled();
    if (!saveFailed_) co_await save();
    co_return;
  }
  runner_ = std::make_unique<TeamVerificationRunner>(options_.launcherFor(current->task), *options_.clock,
                                                     options_.checkTimeLimit, options_.platform);
  auto onUpdate = [this, weak](std::vector<TeamCheckResult> results) {
    if (!weak) return;
    replaceAttempt(history_[*attemptIndex_].update(std::move(results)));
    notify();
    saveInBackground();
  };
  auto* runner = runner_.get();
  TeamVerificationRunner::Update update = std::move(onUpdate);
  auto running = runner->run(std::move(update), location.key.path, resolvedWorktree.string());
  auto results = co_await std::move(running);
  if (!weak) co_return;
  replaceAttempt(history_[*attemptIndex_].update(std::move(results), now()));
  co_await save();
  if (!weak) co_return;
  notify();
  co_await runner->waitForExit();
}

awaitable<void> TeamVerificationController::prepareClose() {
  using boost::asio::experimental::awaitable_operators::operator||;
  if (closed_) co_return;
  auto weak = weak_.weak();
  closing_ = true;
  cancel();
  notify();
  if (verifying_) {
    // A copy: the attempt's clean-up clears `verifying_` while this waits.
    const auto pending = *verifying_;
    auto done = pending.get();
    auto limit = options_.clock->sleepFor(options_.closeWait);
    auto race = std::move(done) || std::move(limit);
    const auto outcome = co_await std::move(race);
    if (outcome.index() == 1) throw TeamVerificationCloseTimeout();
  }
  if (!weak) co_return;
  auto chain = saveChain_;
  try {
    co_await chain.get();
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.agent_team.verification", "the save records its own outcome; closing reports it");
  }
  if (!weak) co_return;
  co_await saves_->drain();
  if (!weak) co_return;
  if (saveFailed_) throw platform::StateError(std::string(kNotSavedMessage));
}

void TeamVerificationController::cancelClose() {
  if (closed_) return;
  closing_ = false;
  notify();
}

awaitable<void> TeamVerificationController::close() {
  if (closed_) co_return;
  auto weak = weak_.weak();
  co_await prepareClose();
  if (!weak) co_return;
  closed_ = true;
  teamSubscription_.cancel();
}

}  // namespace tarvik
