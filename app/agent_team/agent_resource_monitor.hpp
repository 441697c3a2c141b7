#pragma once

#include "app/agent_team/agent_resource_reader.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {

class AgentTeamController;
class WorktreeHasChanges;

/// One folder the resource manager lists, with what may be done to it. Built afresh on
/// every call of the rows provider, so its operations act on what it showed when built.
/// A row with `remove` also has `check`.
struct ResourceWorkspace {
  /// "agent-team/<run>/<task>", "project/<path>", "workspace/<path>" or "terminal/<id>".
  std::string key{};
  /// The project the row belongs to; the manager groups rows by it.
  std::string projectPath{};
  std::string name{};
  /// The folder that is measured and shown.
  std::string path{};
  std::string status{};
  std::optional<std::string> branch{};
  /// The row's root process while it runs.
  std::optional<int> processId{};
  /// Protected from removal; its `processId` owns processes.
  bool running = false;
  /// Fails when the row may not be removed.
  std::function<awaitable<void>()> check{};
  std::function<awaitable<void>()> remove{};
  /// Removal that ignores uncommitted, untracked and ignored files.
  std::function<awaitable<void>()> forceRemove{};
  std::function<awaitable<void>()> stop{};
  /// Opens the folder as the workbench folder.
  std::function<void()> open{};
};

/// What one owner used in one sample.
struct ResourceUsage {
  /// In sample order.
  std::vector<ResourceProcess> processes{};
  std::int64_t memoryBytes = 0;
  /// Share of all logical processors, in percent; none for a first sample.
  std::optional<double> cpuPercent{};
  bool operator==(const ResourceUsage&) const = default;
};

/// Owner key to usage, in the order the owners were first met.
using ResourceUsages = std::vector<std::pair<std::string, ResourceUsage>>;

const ResourceUsage* findResourceUsage(const ResourceUsages& usages, const std::string& key);

/// The CPU share of `now` since `before` (none: the process is new), in percent of all
/// `cores`; none when `elapsedSeconds` is not positive.
std::optional<double> resourceCpuShare(int cores, const ResourceProcess& now, const ResourceProcess* before,
                                       double elapsedSeconds);

/// Charges each process of `current` to the nearest owner among itself and its ancestors;
/// a process with no owner above it is not counted. A cycle in the parent chain ends the
/// walk.
ResourceUsages attributeResources(int cores, const std::vector<ResourceProcess>& current,
                                  const std::unordered_map<int, std::string>& owners,
                                  const std::vector<ResourceProcess>& previous, double elapsedSeconds);

/// "측정되지 않음" for none; below one binary gigabyte "<MiB, one decimal> MB", else
/// "<GiB, two decimals> GB".
std::string resourceBytes(std::optional<std::int64_t> bytes);

/// `base` followed by one row per agent task that has a worktree. Removing a task's row
/// calls `removed` with its key; opening one calls `openFolder` with its worktree. The
/// check and the forced removal refuse while a base row's folder is the worktree or lies
/// inside it.
std::vector<ResourceWorkspace> agentResourceWorkspaces(AgentTeamController& controller,
                                                        std::function<void(std::string key)> removed,
                                                        std::function<void(std::string path)> openFolder,
                                                        std::vector<ResourceWorkspace> base);

/// The model of the resource manager for one opening of it: process samples every two
/// seconds while started, folder sizes and removal checks on request, and the removal of
/// the rows the user selected. It asks its rows provider whenever it needs the rows.
///
/// `refreshing`, `scanning` and `removing` are the only exclusion; `scanning` and
/// `removing` exclude each other. A sample that finishes after `pause` is dropped. After
/// `dispose` nothing notifies and every operation does nothing. Loop thread only; work in
/// flight when the monitor is destroyed ends quietly.
class ResourceMonitor : public engine::ChangeNotifier {
 public:
  using RowsProvider = std::function<std::vector<ResourceWorkspace>()>;

  struct Options {
    std::shared_ptr<ResourceReader> reader{};
    RowsProvider rows{};
    platform::Clock* clock = nullptr;
    /// The application's own process; 0 reads it.
    int appPid = 0;
    /// Logical processors; 0 reads them.
    int cores = 0;
  };

  static constexpr std::size_t kHistoryLength = 30;
  static constexpr const char* kApplicationKey = "application";

  ResourceMonitor(boost::asio::any_io_executor executor, Options options);
  ~ResourceMonitor() override;

  std::vector<ResourceWorkspace> rows() const;

  /// Samples now, checks the capacity, then samples every two seconds; nothing while a
  /// timer runs.
  void start();
  /// Stops the timer and forgets the previous sample and every history; keeps `usages`.
  void pause();
  awaitable<void> refresh();
  awaitable<void> refreshCapacity();
  /// Sizes (with `includeDisk`) and removal checks of every row. Never fails.
  awaitable<void> scan(bool includeDisk = true);

  bool eligible(const ResourceWorkspace& row) const;
  bool canForce(const ResourceWorkspace& row) const;
  void toggle(const ResourceWorkspace& row);
  /// Selects the eligible rows among `visible`, or unselects them when all are selected.
  void selectAll(const std::vector<ResourceWorkspace>& visible);
  /// Checks each selected row again and removes it. Never fails.
  awaitable<void> removeSelected();
  /// Forced removal of one row; fails to the caller.
  awaitable<void> forceRemove(std::string key);
  void dispose() override;

  int appPid() const;
  int cores() const;
  const ResourceUsages& usages() const;
  const std::unordered_map<int, double>& processCpu() const;
  const std::vector<double>& cpuHistory() const;
  const std::vector<double>& memoryHistory() const;
  const std::map<std::string, std::vector<double>>& rowCpuHistory() const;
  const std::optional<platform::WallTime>& updatedAt() const;
  const std::optional<std::string>& error() const;
  const ResourceCapacity& capacity() const;
  bool capacityChecked() const;
  const std::map<std::string, std::int64_t>& sizes() const;
  const std::map<std::string, std::string>& sizeErrors() const;
  const std::set<std::string>& scanned() const;
  const std::map<std::string, std::string>& checkErrors() const;
  /// The changes a check found, by key.
  const std::map<std::string, std::vector<std::string>>& changes() const;
  const std::map<std::string, std::string>& removeErrors() const;
  /// In the order of selection.
  const std::vector<std::string>& selected() const;
  bool isSelected(const std::string& key) const;
  bool refreshing() const;
  bool scanning() const;
  bool removing() const;
  int scanDone() const;
  int scanTotal() const;
  std::uint64_t generation() const;
  bool isDisposed() const;

  struct State;

 private:
  void notifyFromState() { notifyListeners(); }
  std::shared_ptr<State> state_;
};

}  // namespace tarvik
