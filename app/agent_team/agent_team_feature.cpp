#include "app/agent_team/agent_team_feature.hpp"

#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/agent_worktree_check.hpp"
#include "app/agent_team/team_verification_controller.hpp"
#include "app/agent_team/team_verification_team.hpp"
#include "app/knowledge/project_knowledge.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

namespace tarvik {

struct AgentTeamFeature::State : std::enable_shared_from_this<State> {
  boost::asio::any_io_executor loop;
  Options options;
  /// The installed guards; an empty one passes.
  std::shared_ptr<Guard> remoteGuard = std::make_shared<Guard>();
  std::shared_ptr<Guard> localGuard = std::make_shared<Guard>();

  std::filesystem::path resolvedDirectory;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  std::unique_ptr<AgentTeamController> controller;
  std::shared_ptr<AgentTeamExecutor> executor;
  std::unique_ptr<AgentTeamVerificationTeam> verificationTeam;
  std::unique_ptr<TeamVerificationController> verification;

  std::optional<platform::SharedResult<AgentTeamController*>> pendingOpen;
  std::optional<platform::SharedResult<TeamVerificationController*>> pendingChecks;
  std::optional<platform::SharedResult<void>> pendingClose;
  bool closed = false;
  bool opening = false;
  bool openingChecks = false;

  static Guard forward(std::shared_ptr<Guard> slot) {
    return [slot]() -> awaitable<void> {
      // The slot, not the closure, carries what the coroutine needs past its first wait.
      auto guard = *slot;
      if (guard) co_await guard();
    };
  }

  static awaitable<AgentTeamController*> doOpen(std::shared_ptr<State> self) {
    std::exception_ptr failure;
    AgentTeamController* result = nullptr;
    try {
      result = co_await build(self);
    } catch (...) {
      failure = std::current_exception();
    }
    self->opening = false;
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }

  static awaitable<AgentTeamController*> build(std::shared_ptr<State> self) {
    if (self->closed) throw platform::StateError(std::string(kClosedMessage));
    self->resolvedDirectory = self->options.baseDirectory;
    self->sandbox = self->options.sandboxFactory();
    if (!self->sandbox) throw platform::StateError("no agent-team sandbox");
    auto* sandbox = self->sandbox.get();
    auto executor = std::make_shared<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox->launcher(),
        .launcherFor = [sandbox](const TeamTaskSnapshot& task) {
          return sandbox->launcherFor(task.spec.networkPolicy());
        },
        .processLauncher = self->options.processLauncher,
        .clock = self->options.clock,
        .trustOf = self->options.trustOf,
        .worktreesDirectory = self->resolvedDirectory / "worktrees"});
    self->executor = executor;
    auto history = std::make_shared<AgentHistoryStore>(self->resolvedDirectory / ("history/" + self->options.scopeKey));
    auto knowledge = self->options.knowledge ? self->options.knowledge : std::make_shared<EmptyProjectKnowledge>();
    auto controller = std::make_unique<AgentTeamController>(
        self->loop, AgentTeamController::Options{.maintenanceGuard = forward(self->localGuard),
                                                 .launchGuard = forward(self->remoteGuard),
                                                 .blockedHostEvents = &sandbox->blockedHostEvents(),
                                                 .executor = std::move(executor),
                                                 .historyStore = std::move(history),
                                                 .knowledge = std::move(knowledge),
                                                 .directory = self->resolvedDirectory,
                                                 .clock = self->options.clock});
    std::exception_ptr failure;
    try {
      co_await controller->restore();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      controller->dispose();
      controller.reset();
      co_await self->sandbox->close();
      std::rethrow_exception(failure);
    }
    self->controller = std::move(controller);
    co_return self->controller.get();
  }

  static awaitable<TeamVerificationController*> doOpenChecks(std::shared_ptr<State> self) {
    std::exception_ptr failure;
    TeamVerificationController* result = nullptr;
    try {
      result = co_await buildChecks(self);
    } catch (...) {
      failure = std::current_exception();
    }
    self->openingChecks = false;
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }

  static awaitable<TeamVerificationController*> buildChecks(std::shared_ptr<State> self) {
    auto* controller = co_await self->openShared();
    if (self->closed) throw platform::StateError(std::string(kClosedMessage));
    auto* sandbox = self->sandbox.get();
    self->verificationTeam = std::make_unique<AgentTeamVerificationTeam>(*controller);
    TeamVerificationController::Options options;
    options.accessGuard = forward(self->localGuard);
    options.launcherFor = [sandbox](const TeamTaskSnapshot& task) {
      return sandbox->launcherFor(task.spec.networkPolicy());
    };
    options.directory = self->resolvedDirectory;
    options.worktreesDirectory = self->resolvedDirectory / "worktrees";
    options.clock = self->options.clock;
    options.checkTimeLimit = self->options.timeLimit;
    auto verification =
        std::make_unique<TeamVerificationController>(self->loop, *self->verificationTeam, std::move(options));
    co_await verification->restore();
    self->verification = std::move(verification);
    co_return self->verification.get();
  }

  awaitable<AgentTeamController*> openShared() {
    if (!pendingOpen) {
      opening = true;
      pendingOpen = platform::SharedResult<AgentTeamController*>::start(loop, doOpen(shared_from_this()));
    }
    const auto pending = *pendingOpen;
    co_return co_await pending.get();
  }

  awaitable<TeamVerificationController*> openChecksShared() {
    if (!pendingChecks) {
      openingChecks = true;
      pendingChecks = platform::SharedResult<TeamVerificationController*>::start(loop, doOpenChecks(shared_from_this()));
    }
    const auto pending = *pendingChecks;
    co_return co_await pending.get();
  }

  static awaitable<void> doClose(std::shared_ptr<State> self) {
    self->closed = true;
    if (!self->pendingOpen) co_return;
    const auto open = *self->pendingOpen;
    bool opened = true;
    try {
      co_await open.get();
    } catch (const std::exception&) {
      opened = false;
    }
    if (!opened) {
      if (self->sandbox) co_await self->sandbox->close();
      co_return;
    }
    if (self->pendingChecks) {
      const auto checks = *self->pendingChecks;
      try {
        co_await checks.get();
      } catch (const std::exception&) {
        // No verification controller to close.
      }
    }
    std::exception_ptr failure;
    try {
      const auto step = [&](std::string_view name) {
        if (self->options.onCloseStep) self->options.onCloseStep(name);
      };
      if (self->verification) {
        step("checks.prepareClose");
        co_await self->verification->prepareClose();
      }
      step("team.close");
      co_await self->controller->close();
      step("sandbox.close");
      co_await self->sandbox->close();
      if (self->verification) {
        step("checks.close");
        co_await self->verification->close();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (self->verification) self->verification->cancelClose();
      self->closed = false;
      std::rethrow_exception(failure);
    }
  }

  static awaitable<void> closeAndForget(std::shared_ptr<State> self) {
    // Let `close` keep the pending result before a failure can forget it.
    co_await boost::asio::post(self->loop, boost::asio::use_awaitable);
    std::exception_ptr failure;
    try {
      co_await doClose(self);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      self->pendingClose.reset();
      std::rethrow_exception(failure);
    }
  }

  static awaitable<int> countRunning(std::shared_ptr<State> self) {
    if (!self->pendingOpen || self->closed) co_return 0;
    const auto open = *self->pendingOpen;
    AgentTeamController* controller = nullptr;
    try {
      controller = co_await open.get();
    } catch (const std::exception&) {
      co_return 0;
    }
    bool verifying = false;
    if (self->pendingChecks) {
      const auto checks = *self->pendingChecks;
      try {
        auto* verification = co_await checks.get();
        verifying = verification != nullptr && verification->verifying();
      } catch (const std::exception&) {
        verifying = false;
      }
    }
    int count = verifying ? 1 : 0;
    for (const auto& run : controller->runs()) {
      for (const auto& task : run.tasks) {
        if (isActive(task.status)) ++count;
      }
    }
    co_return count;
  }
};

AgentTeamFeature::AgentTeamFeature(boost::asio::any_io_executor executor, Options options)
    : state_(std::make_shared<State>()) {
  if (!options.sandboxFactory) throw platform::ArgumentError("sandboxFactory", "must be given");
  if (!options.processLauncher) throw platform::ArgumentError("processLauncher", "must be given");
  if (options.clock == nullptr) throw platform::ArgumentError("clock", "must be given");
  state_->loop = std::move(executor);
  state_->options = std::move(options);
}

AgentTeamFeature::~AgentTeamFeature() = default;

void AgentTeamFeature::setRemoteAccessGuard(Guard guard) { *state_->remoteGuard = std::move(guard); }
void AgentTeamFeature::setLocalAccessGuard(Guard guard) { *state_->localGuard = std::move(guard); }

awaitable<AgentTeamController*> AgentTeamFeature::open() { return state_->openShared(); }

awaitable<TeamVerificationController*> AgentTeamFeature::openChecks() { return state_->openChecksShared(); }

awaitable<int> AgentTeamFeature::runningTasks() {
  auto state = state_;
  try {
    co_return co_await State::countRunning(state);
  } catch (const std::exception&) {
    // A team that cannot say, closing or closed, holds nothing back.
    co_return 0;
  }
}

awaitable<void> AgentTeamFeature::checkWorktree(std::string path) {
  auto state = state_;
  const auto normal = [](const std::filesystem::path& p) {
    auto out = std::filesystem::absolute(p).lexically_normal();
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out;
  };
  const auto root = normal(state->options.baseDirectory / "worktrees");
  const auto folder = normal(path);
  const auto relative = folder.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative == ".") co_return;
  auto* controller = co_await open();
  for (const auto& run : controller->runs()) {
    for (const auto& task : run.tasks) {
      if (!task.worktreePath || normal(*task.worktreePath) != folder) continue;
      co_await state->executor->checkWorktree(run, folder.string());
      co_return;
    }
  }
  throw UnsafeWorktree("에이전트 팀 기록에 없는 작업공간이라 열지 않았습니다. 에이전트 팀 화면에서 작업을 확인해 주세요.");
}

bool AgentTeamFeature::hasOwnedIo() const {
  if (state_->opening || state_->openingChecks) return true;
  if (state_->controller && state_->controller->hasOwnedIo()) return true;
  return state_->verification && state_->verification->verifying();
}

awaitable<void> AgentTeamFeature::close() {
  auto state = state_;
  if (!state->pendingClose) {
    state->pendingClose = platform::SharedResult<void>::start(state->loop, State::closeAndForget(state));
  }
  const auto pending = *state->pendingClose;
  co_await pending.get();
}

}  // namespace tarvik
