#include "app/agent_team/agent_resource_monitor.hpp"

#include "app/agent_team/agent_team_controller.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/task_set.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <variant>

namespace tarvik {

namespace {

using namespace std::chrono_literals;

constexpr auto kSamplePeriod = 2s;

void pushBounded(std::vector<double>& history, double value) {
  history.push_back(value);
  while (history.size() > ResourceMonitor::kHistoryLength) history.erase(history.begin());
}

std::optional<std::vector<std::string>> worktreeChangesOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const WorktreeHasChanges& changes) {
    return changes.entries();
  } catch (...) {
    return std::nullopt;
  }
}

void unselect(std::vector<std::string>& selected, const std::string& key) {
  selected.erase(std::remove(selected.begin(), selected.end(), key), selected.end());
}

std::optional<ResourceWorkspace> rowWithKey(const std::vector<ResourceWorkspace>& rows, const std::string& key) {
  for (const auto& row : rows) {
    if (row.key == key) return row;
  }
  return std::nullopt;
}

}  // namespace

const ResourceUsage* findResourceUsage(const ResourceUsages& usages, const std::string& key) {
  for (const auto& [owner, usage] : usages) {
    if (owner == key) return &usage;
  }
  return nullptr;
}

std::optional<double> resourceCpuShare(int cores, const ResourceProcess& now, const ResourceProcess* before,
                                       double elapsedSeconds) {
  if (elapsedSeconds <= 0 || cores <= 0) return std::nullopt;
  double used = now.cpuSeconds - (before != nullptr ? before->cpuSeconds : 0.0);
  // A smaller figure than before means the id was reused by a new process.
  if (used < 0) used = now.cpuSeconds;
  return used / elapsedSeconds / cores * 100.0;
}

ResourceUsages attributeResources(int cores, const std::vector<ResourceProcess>& current,
                                  const std::unordered_map<int, std::string>& owners,
                                  const std::vector<ResourceProcess>& previous, double elapsedSeconds) {
  std::unordered_map<int, const ResourceProcess*> now;
  now.reserve(current.size());
  for (const auto& process : current) now.emplace(process.pid, &process);
  std::unordered_map<int, const ResourceProcess*> before;
  before.reserve(previous.size());
  for (const auto& process : previous) before.emplace(process.pid, &process);

  ResourceUsages usages;
  std::unordered_map<std::string, std::size_t> groupOf;
  std::vector<int> visited;
  for (const auto& process : current) {
    visited.clear();
    int id = process.pid;
    const std::string* owner = nullptr;
    while (id > 0 && std::find(visited.begin(), visited.end(), id) == visited.end()) {
      visited.push_back(id);
      if (const auto found = owners.find(id); found != owners.end()) {
        owner = &found->second;
        break;
      }
      const auto parent = now.find(id);
      if (parent == now.end()) break;
      id = parent->second->parentPid;
    }
    if (owner == nullptr) continue;
    auto [slot, added] = groupOf.emplace(*owner, usages.size());
    if (added) {
      usages.emplace_back(*owner, ResourceUsage{});
      if (elapsedSeconds > 0 && cores > 0) usages.back().second.cpuPercent = 0.0;
    }
    auto& usage = usages[slot->second].second;
    usage.processes.push_back(process);
    usage.memoryBytes += process.residentBytes;
    const auto previousOne = before.find(process.pid);
    const auto share =
        resourceCpuShare(cores, process, previousOne == before.end() ? nullptr : previousOne->second, elapsedSeconds);
    if (share && usage.cpuPercent) *usage.cpuPercent += *share;
  }
  return usages;
}

std::string resourceBytes(std::optional<std::int64_t> bytes) {
  if (!bytes) return "측정되지 않음";
  constexpr std::int64_t kGiB = 1'073'741'824;
  char text[64];
  if (*bytes < kGiB) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(*bytes) / 1'048'576.0);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(*bytes) / static_cast<double>(kGiB));
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// Agent-task rows

namespace {

bool isSameOrInside(const std::string& path, const std::string& folder) {
  const auto inner = std::filesystem::path(path).lexically_normal();
  const auto outer = std::filesystem::path(folder).lexically_normal();
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

void refuseWhileOpen(const std::vector<std::string>& basePaths, const std::string& worktree) {
  for (const auto& path : basePaths) {
    if (isSameOrInside(path, worktree)) {
      throw platform::StateError("작업 공간이 열려 있습니다. 먼저 다른 프로젝트로 이동해 주세요.");
    }
  }
}

awaitable<void> checkAgentRow(AgentTeamController* controller, TeamRunSnapshot run, TeamTaskSnapshot task,
                              std::vector<std::string> basePaths) {
  refuseWhileOpen(basePaths, task.worktreePath.value_or(""));
  (void)co_await controller->executor().checkWorktreeRemoval(std::move(run), std::move(task), false);
}

awaitable<void> removeAgentRow(AgentTeamController* controller, std::string runId, std::string taskId, bool force,
                               std::vector<std::string> basePaths, std::string worktree,
                               std::function<void(std::string)> removed, std::string key) {
  if (force) refuseWhileOpen(basePaths, worktree);
  (void)co_await controller->removeTask(std::move(runId), std::move(taskId), force);
  if (removed) removed(std::move(key));
}

}  // namespace

std::vector<ResourceWorkspace> agentResourceWorkspaces(AgentTeamController& controller,
                                                        std::function<void(std::string key)> removed,
                                                        std::function<void(std::string path)> openFolder,
                                                        std::vector<ResourceWorkspace> base) {
  std::vector<std::string> basePaths;
  basePaths.reserve(base.size());
  for (const auto& row : base) basePaths.push_back(row.path);
  std::vector<ResourceWorkspace> rows = std::move(base);
  AgentTeamController* owner = &controller;
  for (const auto& run : controller.runs()) {
    for (const auto& task : run.tasks) {
      if (!task.worktreePath) continue;
      ResourceWorkspace row;
      row.key = "agent-team/" + run.id + "/" + task.id;
      row.projectPath = run.repositoryPath;
      row.name = task.spec.title;
      row.path = *task.worktreePath;
      row.status = std::string(teamTaskStatusLabel(task.status));
      row.branch = task.branch;
      row.processId = controller.processIdFor(run.id, task.id);
      row.running = isActive(task.status);
      row.check = [owner, run, task, basePaths] { return checkAgentRow(owner, run, task, basePaths); };
      row.remove = [owner, runId = run.id, taskId = task.id, removed, key = row.key] {
        return removeAgentRow(owner, runId, taskId, false, {}, {}, removed, key);
      };
      row.forceRemove = [owner, runId = run.id, taskId = task.id, removed, key = row.key, basePaths,
                         worktree = row.path] {
        return removeAgentRow(owner, runId, taskId, true, basePaths, worktree, removed, key);
      };
      if (row.running) {
        row.stop = [owner, runId = run.id, taskId = task.id] { return owner->cancelTask(runId, taskId); };
      }
      row.open = [openFolder, worktree = row.path] {
        if (openFolder) openFolder(worktree);
      };
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// ---------------------------------------------------------------------------------------
// The monitor

struct ResourceMonitor::State {
  State(boost::asio::any_io_executor executor, Options o)
      : options(std::move(o)), tasks(std::move(executor), "resources") {}

  Options options;
  ResourceMonitor* owner = nullptr;
  platform::TaskSet tasks;
  platform::Subscription timer{};
  bool timerRunning = false;

  ResourceUsages usages{};
  std::unordered_map<int, double> processCpu{};
  std::vector<ResourceProcess> lastProcesses{};
  std::optional<platform::TimePoint> lastSampleAt{};
  std::vector<double> cpuHistory{};
  std::vector<double> memoryHistory{};
  std::map<std::string, std::vector<double>> rowCpuHistory{};
  std::optional<platform::WallTime> updatedAt{};
  std::optional<std::string> error{};
  ResourceCapacity capacity{};
  bool capacityChecked = false;
  bool capacityChecking = false;
  std::map<std::string, std::int64_t> sizes{};
  std::map<std::string, std::string> sizeErrors{};
  std::set<std::string> scanned{};
  std::map<std::string, std::string> checkErrors{};
  std::map<std::string, std::vector<std::string>> changes{};
  std::map<std::string, std::string> removeErrors{};
  std::vector<std::string> selected{};
  bool refreshing = false;
  bool scanning = false;
  bool removing = false;
  int scanDone = 0;
  int scanTotal = 0;
  std::uint64_t generation = 0;
  bool disposed = false;

  void notify() {
    if (!disposed && owner != nullptr) owner->notifyFromState();
  }
  std::vector<ResourceWorkspace> rows() const { return options.rows ? options.rows() : std::vector<ResourceWorkspace>{}; }

  bool eligible(const ResourceWorkspace& row) const {
    return !row.running && row.remove && scanned.contains(row.key) && !checkErrors.contains(row.key);
  }
  bool canForce(const ResourceWorkspace& row) const {
    return !row.running && row.forceRemove && changes.contains(row.key);
  }

  void armTimer(const std::shared_ptr<State>& self) {
    std::weak_ptr<State> weak = self;
    timer = options.clock->callAfter(kSamplePeriod, [weak] {
      auto state = weak.lock();
      if (!state || state->disposed || !state->timerRunning) return;
      state->tasks.spawn(refresh(state));
      state->armTimer(state);
    });
  }

  static awaitable<void> refresh(std::shared_ptr<State> s) {
    if (s->disposed || s->refreshing) co_return;
    const auto generation = s->generation;
    s->refreshing = true;
    s->notify();
    std::vector<ResourceProcess> sample;
    std::exception_ptr failure;
    try {
      sample = co_await s->options.reader->sample();
    } catch (...) {
      failure = std::current_exception();
    }
    if (s->disposed || generation != s->generation) {
      s->refreshing = false;
      s->notify();
      co_return;
    }
    if (failure) {
      s->error = platform::errorText(failure);
    } else {
      s->record(std::move(sample));
    }
    s->refreshing = false;
    s->notify();
  }

  void record(std::vector<ResourceProcess> sample) {
    const auto now = options.clock->now();
    std::unordered_map<int, std::string> owners;
    owners[options.appPid] = kApplicationKey;
    for (const auto& row : rows()) {
      if (row.running && row.processId) owners[*row.processId] = row.key;
    }
    const double elapsed =
        lastSampleAt
            ? static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now - *lastSampleAt).count()) /
                  1'000'000.0
            : 0.0;
    usages = attributeResources(options.cores, sample, owners, lastProcesses, elapsed);
    std::unordered_map<int, const ResourceProcess*> before;
    for (const auto& process : lastProcesses) before.emplace(process.pid, &process);
    processCpu.clear();
    for (const auto& [key, usage] : usages) {
      for (const auto& process : usage.processes) {
        const auto previous = before.find(process.pid);
        const auto share = resourceCpuShare(options.cores, process,
                                            previous == before.end() ? nullptr : previous->second, elapsed);
        if (share) processCpu[process.pid] = *share;
      }
    }
    lastProcesses = std::move(sample);
    lastSampleAt = now;

    bool anyCpu = false;
    double cpuTotal = 0;
    double memoryTotal = 0;
    for (const auto& [key, usage] : usages) {
      memoryTotal += static_cast<double>(usage.memoryBytes);
      if (!usage.cpuPercent) continue;
      anyCpu = true;
      cpuTotal += *usage.cpuPercent;
      pushBounded(rowCpuHistory[key], *usage.cpuPercent);
    }
    std::erase_if(rowCpuHistory, [&](const auto& entry) { return findResourceUsage(usages, entry.first) == nullptr; });
    if (anyCpu) pushBounded(cpuHistory, cpuTotal);
    pushBounded(memoryHistory, memoryTotal);
    error.reset();
    updatedAt = options.clock->wallNow();
  }

  static awaitable<void> refreshCapacity(std::shared_ptr<State> s) {
    if (s->disposed || s->capacityChecking) co_return;
    s->capacityChecking = true;
    std::exception_ptr failure;
    try {
      auto capacity = co_await s->options.reader->capacity();
      if (!s->disposed) s->capacity = capacity;
    } catch (...) {
      failure = std::current_exception();
    }
    s->capacityChecked = true;
    s->capacityChecking = false;
    s->notify();
    if (!failure) co_return;
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      platform::ignoreFailure("tarvik.agent_team.resources", "an unreadable capacity counts as checked");
    }
  }

  static awaitable<void> scan(std::shared_ptr<State> s, bool includeDisk) {
    if (s->disposed || s->scanning || s->removing) co_return;
    s->scanning = true;
    s->scanDone = 0;
    const auto rows = s->rows();
    s->scanTotal = static_cast<int>(rows.size());
    s->scanned.clear();
    s->checkErrors.clear();
    s->changes.clear();
    s->selected.clear();
    s->notify();
    std::map<std::string, std::variant<std::int64_t, std::string>> measured;
    for (const auto& row : rows) {
      if (s->disposed) break;
      if (includeDisk) {
        auto cached = measured.find(row.path);
        if (cached == measured.end()) {
          std::variant<std::int64_t, std::string> outcome;
          try {
            outcome = co_await s->options.reader->diskBytes(row.path);
          } catch (...) {
            outcome = platform::errorText(std::current_exception());
          }
          cached = measured.emplace(row.path, std::move(outcome)).first;
        }
        if (const auto* bytes = std::get_if<std::int64_t>(&cached->second)) {
          s->sizes[row.key] = *bytes;
          s->sizeErrors.erase(row.key);
        } else {
          s->sizes.erase(row.key);
          s->sizeErrors[row.key] = std::get<std::string>(cached->second);
        }
      }
      std::exception_ptr failure;
      try {
        if (row.running) throw platform::StateError("실행 중인 작업");
        if (!row.check) throw platform::StateError("등록된 프로젝트 · 삭제 대상 아님");
        co_await row.check();
      } catch (...) {
        failure = std::current_exception();
      }
      if (s->disposed) break;
      if (failure) {
        s->checkErrors[row.key] = platform::errorText(failure);
        if (auto changes = worktreeChangesOf(failure)) s->changes[row.key] = std::move(*changes);
      }
      s->scanned.insert(row.key);
      ++s->scanDone;
      s->notify();
    }
    s->scanning = false;
    if (includeDisk) co_await refreshCapacity(s);
    s->notify();
  }

  static awaitable<void> removeSelected(std::shared_ptr<State> s) {
    if (s->disposed || s->removing || s->scanning) co_return;
    s->removing = true;
    s->removeErrors.clear();
    s->notify();
    const auto keys = s->selected;
    for (const auto& key : keys) {
      if (s->disposed) break;
      const auto row = rowWithKey(s->rows(), key);
      if (!row) {
        unselect(s->selected, key);
        continue;
      }
      std::exception_ptr failure;
      try {
        if (!s->eligible(*row)) throw platform::StateError("실행 상태가 변경되어 정리할 수 없습니다.");
        co_await row->check();
        co_await row->remove();
      } catch (...) {
        failure = std::current_exception();
      }
      if (s->disposed) break;
      if (!failure) {
        unselect(s->selected, key);
        s->sizes.erase(key);
        s->scanned.erase(key);
        s->checkErrors.erase(key);
        s->changes.erase(key);
      } else {
        const auto text = platform::errorText(failure);
        s->removeErrors[key] = text;
        s->checkErrors[key] = text;
        if (auto changes = worktreeChangesOf(failure)) {
          s->changes[key] = std::move(*changes);
        } else {
          s->changes.erase(key);
        }
        unselect(s->selected, key);
      }
      s->notify();
    }
    s->removing = false;
    co_await refreshCapacity(s);
    s->notify();
  }

  static awaitable<void> forceRemove(std::shared_ptr<State> s, std::string key) {
    if (s->disposed || s->removing || s->scanning) {
      throw platform::StateError("다른 정리가 진행 중입니다. 잠시 후 다시 시도해 주세요.");
    }
    s->removing = true;
    s->notify();
    std::exception_ptr failure;
    try {
      const auto row = rowWithKey(s->rows(), key);
      if (!row || !s->canForce(*row) || !row->check) {
        throw platform::StateError("작업 상태가 변경되어 강제로 정리할 수 없습니다.");
      }
      std::exception_ptr checkFailure;
      try {
        co_await row->check();
      } catch (...) {
        checkFailure = std::current_exception();
      }
      if (checkFailure && !worktreeChangesOf(checkFailure)) std::rethrow_exception(checkFailure);
      co_await row->forceRemove();
      if (!s->disposed) {
        unselect(s->selected, key);
        s->sizes.erase(key);
        s->scanned.erase(key);
        s->checkErrors.erase(key);
        s->changes.erase(key);
        s->removeErrors.erase(key);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    s->removing = false;
    co_await refreshCapacity(s);
    s->notify();
    if (failure) std::rethrow_exception(failure);
  }
};

ResourceMonitor::ResourceMonitor(boost::asio::any_io_executor executor, Options options) {
  if (!options.reader) throw platform::ArgumentError("reader", "must not be null");
  if (options.clock == nullptr) throw platform::ArgumentError("clock", "must not be null");
  if (options.appPid <= 0) options.appPid = static_cast<int>(::getpid());
  if (options.cores <= 0) options.cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  state_ = std::make_shared<State>(std::move(executor), std::move(options));
  state_->owner = this;
}

ResourceMonitor::~ResourceMonitor() {
  state_->owner = nullptr;
  state_->timer = {};
  state_->timerRunning = false;
  if (!state_->disposed) {
    state_->disposed = true;
    state_->options.reader->dispose();
  }
  state_->tasks.cancelAll();
}

std::vector<ResourceWorkspace> ResourceMonitor::rows() const { return state_->rows(); }

void ResourceMonitor::start() {
  auto& s = *state_;
  if (s.disposed || s.timerRunning) return;
  s.timerRunning = true;
  s.tasks.spawn(State::refresh(state_));
  s.tasks.spawn(State::refreshCapacity(state_));
  s.armTimer(state_);
}

void ResourceMonitor::pause() {
  auto& s = *state_;
  ++s.generation;
  s.timer = {};
  s.timerRunning = false;
  s.lastProcesses.clear();
  s.lastSampleAt.reset();
  s.rowCpuHistory.clear();
  s.cpuHistory.clear();
  s.memoryHistory.clear();
}

awaitable<void> ResourceMonitor::refresh() { return State::refresh(state_); }
awaitable<void> ResourceMonitor::refreshCapacity() { return State::refreshCapacity(state_); }
awaitable<void> ResourceMonitor::scan(bool includeDisk) { return State::scan(state_, includeDisk); }
awaitable<void> ResourceMonitor::removeSelected() { return State::removeSelected(state_); }
awaitable<void> ResourceMonitor::forceRemove(std::string key) { return State::forceRemove(state_, std::move(key)); }

bool ResourceMonitor::eligible(const ResourceWorkspace& row) const { return state_->eligible(row); }
bool ResourceMonitor::canForce(const ResourceWorkspace& row) const { return state_->canForce(row); }

void ResourceMonitor::toggle(const ResourceWorkspace& row) {
  auto& s = *state_;
  if (s.disposed || s.removing || !s.eligible(row)) return;
  if (isSelected(row.key)) {
    unselect(s.selected, row.key);
  } else {
    s.selected.push_back(row.key);
  }
  s.notify();
}

void ResourceMonitor::selectAll(const std::vector<ResourceWorkspace>& visible) {
  auto& s = *state_;
  if (s.disposed || s.removing) return;
  std::vector<std::string> keys;
  for (const auto& row : visible) {
    if (s.eligible(row) && std::find(keys.begin(), keys.end(), row.key) == keys.end()) keys.push_back(row.key);
  }
  const bool all = std::all_of(keys.begin(), keys.end(), [&](const auto& key) { return isSelected(key); });
  for (const auto& key : keys) {
    if (all) {
      unselect(s.selected, key);
    } else if (!isSelected(key)) {
      s.selected.push_back(key);
    }
  }
  s.notify();
}

void ResourceMonitor::dispose() {
  auto& s = *state_;
  if (s.disposed) return;
  s.disposed = true;
  s.timer = {};
  s.timerRunning = false;
  s.options.reader->dispose();
  ChangeNotifier::dispose();
}

int ResourceMonitor::appPid() const { return state_->options.appPid; }
int ResourceMonitor::cores() const { return state_->options.cores; }
const ResourceUsages& ResourceMonitor::usages() const { return state_->usages; }
const std::unordered_map<int, double>& ResourceMonitor::processCpu() const { return state_->processCpu; }
const std::vector<double>& ResourceMonitor::cpuHistory() const { return state_->cpuHistory; }
const std::vector<double>& ResourceMonitor::memoryHistory() const { return state_->memoryHistory; }
const std::map<std::string, std::vector<double>>& ResourceMonitor::rowCpuHistory() const {
  return state_->rowCpuHistory;
}
const std::optional<platform::WallTime>& ResourceMonitor::updatedAt() const { return state_->updatedAt; }
const std::optional<std::string>& ResourceMonitor::error() const { return state_->error; }
const ResourceCapacity& ResourceMonitor::capacity() const { return state_->capacity; }
bool ResourceMonitor::capacityChecked() const { return state_->capacityChecked; }
const std::map<std::string, std::int64_t>& ResourceMonitor::sizes() const { return state_->sizes; }
const std::map<std::string, std::string>& ResourceMonitor::sizeErrors() const { return state_->sizeErrors; }
const std::set<std::string>& ResourceMonitor::scanned() const { return state_->scanned; }
const std::map<std::string, std::string>& ResourceMonitor::checkErrors() const { return state_->checkErrors; }
const std::map<std::string, std::vector<std::string>>& ResourceMonitor::changes() const { return state_->changes; }
const std::map<std::string, std::string>& ResourceMonitor::removeErrors() const { return state_->removeErrors; }
const std::vector<std::string>& ResourceMonitor::selected() const { return state_->selected; }
bool ResourceMonitor::isSelected(const std::string& key) const {
  return std::find(state_->selected.begin(), state_->selected.end(), key) != state_->selected.end();
}
bool ResourceMonitor::refreshing() const { return state_->refreshing; }
bool ResourceMonitor::scanning() const { return state_->scanning; }
bool ResourceMonitor::removing() const { return state_->removing; }
int ResourceMonitor::scanDone() const { return state_->scanDone; }
int ResourceMonitor::scanTotal() const { return state_->scanTotal; }
std::uint64_t ResourceMonitor::generation() const { return state_->generation; }
bool ResourceMonitor::isDisposed() const { return state_->disposed; }

}  // namespace tarvik
