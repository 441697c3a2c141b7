#pragma once

#include "app/projects/operational_log_controller.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace engine {
class TextEditingController;
}
namespace platform {
class TaskSet;
}
class OperationalLogRowCache;

/// Asks where to save the logs export (with a suggested file name) and writes the text the
/// producer yields, which it awaits only once a place was chosen; false when the user
/// cancelled or the producer yielded nothing. Throws when the file cannot be written.
using OperationalLogExportSaver =
    std::function<awaitable<bool>(std::string suggestedName, OperationalLogController::ExportProducer producer)>;

/// "최근 15분", "최근 1시간", "최근 24시간", "최근 7일"; other ranges in seconds.
std::string operationalLogRangeLabel(std::chrono::seconds range);
/// "전체" for all five levels, "선택 없음" for none, else the labels in the given order
/// joined by " · ".
std::string operationalLogLevelsValue(const std::vector<OperationalLogLevel>& levels);
/// `levels` without `level`, then `level` at the end when it is switched on.
std::vector<OperationalLogLevel> operationalLogToggledLevels(const std::vector<OperationalLogLevel>& levels,
                                                             OperationalLogLevel level, bool on);
/// The results footer's line (`batch` may be null): what was fetched, what is shown, and whether it is complete.
std::string operationalLogStatusLine(const OperationalLogBatch* batch, std::size_t visible);
/// The footer line's tooltip: the log group, the profile, the caller and the queried window
/// in local time.
std::string operationalLogBatchSummary(const OperationalLogBatch* batch);
/// Local "2025-03-04 09:05:07.123", with three more digits when the microseconds are not
/// zero.
std::string operationalLogLocalStamp(const DateTime& time);
/// Local "HH:MM:SS".
std::string operationalLogClock(const DateTime& time);

/// One event of the results table: time, level badge, source and message, with 64, 72 and
/// 80 (times the text scale) for the first three cells; one label for assistive technology.
class OperationalLogRow final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    OperationalLogEvent event;
    double textScale = 1;
    bool divider = false;
  };
  explicit OperationalLogRow(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The logs destination: an app and environment picker, the level, range and text filters,
/// the fetched events, refresh (also F5), the JSON export of what is shown and the way to
/// the connection dialog. All log state is the controller's; the page keeps only the
/// search being typed and the export's progress and notice. It initializes the controller
/// after its first frame with the folder open in the workbench.
class OperationalLogsPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the page.
    OperationalLogController* controller = nullptr;
    std::function<void()> onViewAllApps{};
    std::optional<std::string> preferredProjectPath{};
    OperationalLogExportSaver saveExport{};
  };
  explicit OperationalLogsPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class OperationalLogsPageState final : public engine::State<OperationalLogsPage> {
 public:
  OperationalLogsPageState();
  ~OperationalLogsPageState() override;
  void initState() override;
  void didUpdateWidget(const OperationalLogsPage& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  bool exporting() const { return exporting_; }
  const std::optional<std::string>& notice() const { return notice_; }
  void refresh();
  void exportShown();
  void openConnection();

 private:
  void initializeAfterFrame();
  /// Runs a controller operation to its end even when the page goes: the controller
  /// drops what a newer operation superseded.
  void run(awaitable<void> operation);
  engine::WidgetRef buildHeader();
  engine::WidgetRef buildFilters();
  engine::WidgetRef buildResults(engine::BuildContext& context);

  std::unique_ptr<engine::TextEditingController> search_;
  bool exporting_ = false;
  std::optional<std::string> notice_;
  engine::FocusNode keys_{"operational.logs.page.keys"};
  /// The rows as last built, by event: shared with the list's row builder.
  std::shared_ptr<OperationalLogRowCache> rows_;
  /// The results list as last built, and the events and text scale it shows.
  engine::WidgetRef list_;
  std::shared_ptr<const OperationalLogShownEvents> listEvents_;
  double listScale_ = 1;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<OperationalLogsPageState> weak_{this};
};

}  // namespace tarvik
