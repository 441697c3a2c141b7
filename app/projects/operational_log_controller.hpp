#pragma once

#include "app/projects/cloud_watch_log_reader.hpp"
#include "app/projects/deployment_models.hpp"
#include "app/projects/operational_log_configuration.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class ProcessLauncher;

/// The events of one batch that pass the filters, in batch order, as places in that batch,
/// which it keeps alive: a filter over thousands of events copies none of them.
class OperationalLogShownEvents {
 public:
  class Iterator {
   public:
    using value_type = OperationalLogEvent;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const OperationalLogShownEvents* owner, std::size_t at) : owner_(owner), at_(at) {}
    const OperationalLogEvent& operator*() const { return (*owner_)[at_]; }
    const OperationalLogEvent* operator->() const { return &(*owner_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_ && owner_ == other.owner_; }

   private:
    const OperationalLogShownEvents* owner_ = nullptr;
    std::size_t at_ = 0;
  };

  OperationalLogShownEvents() = default;
  OperationalLogShownEvents(std::shared_ptr<const OperationalLogBatch> batch, std::vector<std::uint32_t> places)
      : batch_(std::move(batch)), places_(std::move(places)) {}

  std::size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }
  const OperationalLogEvent& operator[](std::size_t i) const { return batch_->events[places_[i]]; }
  /// Throws `std::out_of_range` past the end.
  const OperationalLogEvent& at(std::size_t i) const { return batch_->events.at(places_.at(i)); }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, places_.size()}; }
  const std::shared_ptr<const OperationalLogBatch>& batch() const { return batch_; }
  /// The shown events' places in the batch, in order.
  const std::vector<std::uint32_t>& places() const { return places_; }

 private:
  std::shared_ptr<const OperationalLogBatch> batch_;
  std::vector<std::uint32_t> places_;
};

/// The Korean text shown for any error of the logs page.
std::string operationalLogFailureMessage(std::exception_ptr error);

struct OperationalLogControllerInputs {
  std::function<std::vector<ProjectEntry>()> projects;
  ProcessLauncher* launcher = nullptr;
  std::function<bool()> remoteAllowed;
  /// Completes when the repository holding the path is trusted; `denied` otherwise.
  std::function<awaitable<void>(std::string)> trusted;
  /// May ask the user to trust the repository; fails when refused.
  std::function<awaitable<void>(std::string)> confirmAccess;
  std::function<DateTime()> now = DateTime::nowUtc;
};

/// The state behind the logs page: the selected app and environment, the time range and
/// filters, the app's log connections and the last fetched batch. Every step that touches
/// the project or AWS re-checks that the selection, the access and the connection file
/// are unchanged; a newer operation supersedes an older one (its `aws` children are
/// killed and its result dropped). Loop thread only. It may be destroyed while an
/// operation waits: destruction ends the running `aws` and the operation, once awake,
/// touches nothing of it.
class OperationalLogController : public engine::ChangeNotifier {
 public:
  using ExportProducer = std::function<awaitable<std::optional<std::string>>()>;
  static constexpr std::array<std::chrono::seconds, 4> kRanges{
      std::chrono::seconds(900), std::chrono::seconds(3600), std::chrono::seconds(86400),
      std::chrono::seconds(604800)};

  explicit OperationalLogController(OperationalLogControllerInputs inputs);
  ~OperationalLogController() override;

  const std::optional<std::string>& selectedPath() const { return selectedPath_; }
  DeploymentEnvironment environment() const { return environment_; }
  std::chrono::seconds range() const { return range_; }
  const std::vector<OperationalLogLevel>& levels() const { return levels_; }
  const std::string& search() const { return search_; }
  const std::optional<OperationalLogConfiguration>& configuration() const { return configuration_; }
  const std::optional<std::string>& revision() const { return revision_; }
  /// The last fetched batch, or null; a new fetch replaces it, never changes it.
  const std::shared_ptr<const OperationalLogBatch>& batch() const { return batch_; }
  const std::optional<std::string>& failureMessage() const { return failureMessage_; }
  bool loading() const { return loading_; }
  std::optional<OperationalLogConnection> connection() const;
  std::optional<ProjectEntry> selectedProject() const;
  std::vector<OperationalLogEvent> visibleEvents() const;
  /// The same events, shared and kept until the batch, the levels or the search change, so
  /// that a page built again for an unrelated change neither filters nor copies them anew.
  std::shared_ptr<const OperationalLogShownEvents> sharedVisibleEvents() const;
  /// The registry's entries as the controller sees them now, missing ones included.
  std::vector<ProjectEntry> projects() const { return inputs_.projects(); }
  bool remoteAllowed() const { return inputs_.remoteAllowed(); }
  /// Whether `prepareExport` would give a producer now, without capturing anything.
  bool canExport() const;

  awaitable<void> initialize(std::optional<std::string> preferredPath);
  awaitable<void> selectProject(std::string path);
  awaitable<void> selectEnvironment(DeploymentEnvironment environment);
  awaitable<void> setRange(std::chrono::seconds range);
  void setLevels(std::vector<OperationalLogLevel> levels);
  void setSearch(std::string text);
  awaitable<void> refresh();
  awaitable<void> connect(std::optional<std::string> expectedRevision, std::string path,
                          DeploymentEnvironment environment, OperationalLogConnection connection);
  void suspend();
  std::optional<ExportProducer> prepareExport();
  void dispose() override;

 private:
  struct ExportCapture {
    OperationalLogBatch batch;
    ProjectEntry entry;
    std::optional<std::string> revision;
    std::uint64_t generation = 0;
    std::uint64_t viewGeneration = 0;
    std::vector<OperationalLogEvent> events;
    std::vector<std::string> levels;
    std::string search;
    DeploymentEnvironment environment = DeploymentEnvironment::production;
  };

  std::uint64_t invalidate();
  void notify();
  bool current(std::uint64_t generation) const { return !closed_ && generation == generation_; }
  void selectionCheck(std::uint64_t generation, const std::string& path) const;
  awaitable<void> accessCheck(std::uint64_t generation, std::string path, std::optional<std::string> revision);
  awaitable<void> verifyStep(std::uint64_t generation, std::string path, std::optional<std::string> expected);
  awaitable<std::optional<std::string>> produceExport(ExportCapture capture);
  std::shared_ptr<CloudWatchLogReader> newReader(OperationalLogConnection connection, CloudWatchLogReader::Gate gate);
  void closeReader();

  OperationalLogControllerInputs inputs_;
  std::optional<std::string> selectedPath_;
  DeploymentEnvironment environment_ = DeploymentEnvironment::production;
  std::chrono::seconds range_{3600};
  std::vector<OperationalLogLevel> levels_{OperationalLogLevel::error, OperationalLogLevel::warning,
                                           OperationalLogLevel::info, OperationalLogLevel::debug,
                                           OperationalLogLevel::unknown};
  std::string search_;
  std::optional<OperationalLogConfiguration> configuration_;
  std::optional<std::string> revision_;
  std::shared_ptr<const OperationalLogBatch> batch_;
  std::optional<std::string> failureMessage_;
  bool initialized_ = false;
  bool loading_ = false;
  bool closed_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t viewGeneration_ = 0;
  // Counts the batches taken in, which replace the events without a new view generation.
  std::uint64_t batchesTaken_ = 0;
  mutable std::shared_ptr<const OperationalLogShownEvents> shown_;
  mutable std::pair<std::uint64_t, std::uint64_t> shownFor_{~std::uint64_t{0}, 0};
  /// The last few filters of the current events, newest last: typing on narrows the one
  /// whose query the new one contains, and typing back finds its earlier result.
  struct RecentFilter {
    std::string query;
    unsigned levels = 0;
    std::shared_ptr<const OperationalLogShownEvents> shown;
  };
  mutable std::vector<RecentFilter> recentFilters_;
  /// Shared with the read in flight, which keeps a closed reader until it is out of it.
  std::shared_ptr<CloudWatchLogReader> reader_;
  platform::WeakPtrFactory<OperationalLogController> weak_{this};
};

}  // namespace tarvik
