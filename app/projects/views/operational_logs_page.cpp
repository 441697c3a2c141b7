#include "app/projects/views/operational_logs_page.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/page_header.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/projects/views/operational_log_connection_dialog.hpp"
#include "app/views/tarvik_alert.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/effects.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/uncancellable.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kLogsDim{0xFF9BA1AB};
constexpr engine::Color kLogsMuted{0xFF7F8590};
constexpr engine::Color kLogsWarning{0xFFF5B849};
constexpr engine::Color kLogsChipFill{0xFF1D2025};
constexpr engine::Color kLogsChipLine{0xFF31353C};
constexpr engine::Color kLogsRule{0x14FFFFFF};
constexpr double kLogsWideFilters = 850;
constexpr double kLogsSearchWidth = 280;
constexpr double kLogsTableMinWidth = 540;
constexpr double kLogsCellGap = 12;
constexpr int kLogsKeptRows = 128;

engine::Key logsKey(const std::string& name) { return engine::ValueKey(name); }

constexpr std::array<OperationalLogLevel, 5> kLogsAllLevels{OperationalLogLevel::error, OperationalLogLevel::warning,
                                                            OperationalLogLevel::info, OperationalLogLevel::debug,
                                                            OperationalLogLevel::unknown};

std::tm logsLocalCalendar(const DateTime& time, long* microseconds) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.instant);
  if (microseconds != nullptr) *microseconds = static_cast<long>((time.instant - seconds).count());
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

CoreItemCallback logsCallback(std::function<void()> fn) {
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

CoreItemToggleCallback logsToggle(std::function<void(bool)> fn) {
  return std::make_shared<const std::function<void(bool)>>(std::move(fn));
}

/// A filter chip: its title and value with a down chevron, opening `items` below it.
WidgetRef logsChip(const std::string& key, const std::string& title, const std::string& value,
                   std::vector<kit::MenuEntry> items) {
  WidgetRef chip = engine::Container(
      {.key = logsKey(key),
       .height = 32,
       .padding = engine::EdgeInsets::symmetric(12, 0),
       .decoration = engine::BoxDecoration{.color = kLogsChipFill,
                                           .border = engine::Border::all(kLogsChipLine),
                                           .borderRadius = engine::BorderRadius::circular(8)},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                             .spacing = 6,
                             .children = {deploymentText(title, {.color = kLogsDim, .size = 13}),
                                          deploymentText(value, {.size = 13, .weight = engine::FontWeight::w600}),
                                          kit::Icon({.name = IconName{"lucide", "chevron-down"},
                                                     .style = CoreIconStyle{.size = 14}})}})});
  return kit::DropdownMenu({.child = std::move(chip), .items = std::move(items)});
}

WidgetRef logsIconButton(const std::string& key, const std::string& tooltip, const std::string& icon,
                         std::function<void()> onPressed) {
  return kit::Tooltip({.message = tooltip,
                       .child = kit::Button({.key = logsKey(key),
                                             .child = kit::Icon({.name = IconName{"lucide", icon},
                                                                 .style = CoreIconStyle{.size = 16}}),
                                             .onPressed = std::move(onPressed),
                                             .variant = CoreButtonVariant::ghost,
                                             .size = CoreComponentSize::sm,
                                             .shape = CoreButtonShape::square})});
}

}  // namespace

/// The rows of the results list by event. A search key shows other events at the same
/// places of the lazy list; each row carries the key of its event, so that an event still
/// shown keeps its element, layout, layer and tooltip wherever it moves, and the very same
/// widget, so that nothing under it is built again.
class OperationalLogRowCache {
 public:
  WidgetRef row(const OperationalLogEvent& event, double textScale, bool divider) {
    auto [at, added] = rows_.try_emplace(event.eventId);
    Entry& entry = at->second;
    if (!added && entry.widget && entry.divider == divider && entry.textScale == textScale && entry.event == event) {
      return entry.widget;
    }
    entry.event = event;
    entry.divider = divider;
    entry.textScale = textScale;
    // Each row paints into a layer of its own: a key that leaves a row where it was, or
    // only moves it, records and draws nothing of it again.
    entry.widget = engine::RepaintBoundary(
        {.key = logsKey("operational.logs.event." + event.eventId),
         .child = OperationalLogRow({.event = event, .textScale = textScale, .divider = divider})});
    return entry.widget;
  }
  /// Lets go of the rows of events no longer in `shown` once many were kept: a row that
  /// is dropped while on screen is built anew once.
  void keepOnly(const OperationalLogShownEvents& shown) {
    if (rows_.size() <= kKept) return;
    std::unordered_set<std::string_view> ids;
    for (const auto& event : shown) ids.insert(event.eventId);
    std::erase_if(rows_, [&](const auto& item) { return !ids.contains(item.first); });
    if (rows_.size() > kKept) rows_.clear();
  }

 private:
  static constexpr std::size_t kKept = 512;
  struct Entry {
    OperationalLogEvent event{};
    bool divider = false;
    double textScale = 1;
    WidgetRef widget{};
  };
  std::unordered_map<std::string, Entry> rows_;
};

std::string operationalLogRangeLabel(std::chrono::seconds range) {
  switch (range.count()) {
    case 900:
      return "최근 15분";
    case 3600:
      return "최근 1시간";
    case 86400:
      return "최근 24시간";
    case 604800:
      return "최근 7일";
    default:
      return std::to_string(range.count()) + "초";
  }
}

std::string operationalLogLevelsValue(const std::vector<OperationalLogLevel>& levels) {
  const bool all = std::all_of(kLogsAllLevels.begin(), kLogsAllLevels.end(), [&](auto level) {
    return std::find(levels.begin(), levels.end(), level) != levels.end();
  });
  if (all) return "전체";
  if (levels.empty()) return "선택 없음";
  std::string out;
  for (const auto level : levels) {
    if (!out.empty()) out += " · ";
    out += labelOf(level);
  }
  return out;
}

std::vector<OperationalLogLevel> operationalLogToggledLevels(const std::vector<OperationalLogLevel>& levels,
                                                             OperationalLogLevel level, bool on) {
  std::vector<OperationalLogLevel> out;
  for (const auto l : levels) {
    if (l != level) out.push_back(l);
  }
  if (on) out.push_back(level);
  return out;
}

std::string operationalLogStatusLine(const OperationalLogBatch* batch, std::size_t visible) {
  if (!batch) return "CloudWatch · 조회 대기";
  return "CloudWatch · 가져온 " + std::to_string(batch->events.size()) + "건 중 " + std::to_string(visible) + "건 · " +
         (batch->hasMore ? "일부 결과" : "조회 완료");
}

std::string operationalLogLocalStamp(const DateTime& time) {
  long micros = 0;
  const std::tm local = logsLocalCalendar(time, &micros);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(micros / 1000));
  std::string out = buffer;
  if (micros % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(micros % 1000));
    out += buffer;
  }
  return out;
}

std::string operationalLogClock(const DateTime& time) {
  const std::tm local = logsLocalCalendar(time, nullptr);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

std::string operationalLogBatchSummary(const OperationalLogBatch* batch) {
  if (!batch) return "CloudWatch 연결 설정";
  return batch->connection.logGroupArn() + "\nAWS 프로필 " + batch->connection.profile() + "\n" + batch->callerArn +
         "\n" + operationalLogLocalStamp(batch->query.fromUtc()) + " ~ " +
         operationalLogLocalStamp(batch->query.untilUtc());
}

WidgetRef OperationalLogRow::build(engine::BuildContext&) const {
  const auto& e = props.event;
  const double scale = props.textScale;
  CoreBadgeTone tone = CoreBadgeTone::neutral;
  if (e.level == OperationalLogLevel::error) tone = CoreBadgeTone::destructive;
  if (e.level == OperationalLogLevel::warning) tone = CoreBadgeTone::warning;
  const std::string time = operationalLogClock(e.timestamp);
  const std::string level(labelOf(e.level));
  const DeploymentTextOptions mono{.color = kLogsDim, .maxLines = 2, .mono = true, .size = 12};
  WidgetRef cells = engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::start,
       .spacing = kLogsCellGap,
       .children = {engine::SizedBox({.width = 64 * scale, .child = deploymentText(time, mono)}),
                    engine::SizedBox({.width = 72 * scale,
                                      .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                              .child = kit::Badge({.tone = tone,
                                                                                   .size = CoreComponentSize::sm,
                                                                                   .label = engine::Text(level)})})}),
                    engine::SizedBox({.width = 80 * scale, .child = deploymentText(e.source, mono)}),
                    engine::Expanded({.child = kit::Tooltip(
                                          {.message = e.originalMessage,
                                           .child = deploymentText(e.message, {.maxLines = 2, .mono = true, .size = 12})})})}});
  WidgetRef row = engine::Container(
      {.padding = engine::EdgeInsets::symmetric(16, 10),
       .decoration = props.divider ? std::optional<engine::BoxDecoration>(engine::BoxDecoration{
                                         .border = engine::Border{.bottom = engine::BorderSide{kLogsRule, 1, engine::BorderStyle::solid}}})
                                   : std::nullopt,
       .child = std::move(cells)});
  return engine::Semantics({.properties = {.label = time + " · " + level + " · " + e.source + " · " + e.message},
                            .container = true,
                            .excludeSemantics = true,
                            .child = std::move(row)});
}

std::unique_ptr<engine::StateBase> OperationalLogsPage::createState() const {
  return std::make_unique<OperationalLogsPageState>();
}

OperationalLogsPageState::OperationalLogsPageState() : rows_(std::make_shared<OperationalLogRowCache>()) {}
OperationalLogsPageState::~OperationalLogsPageState() = default;

void OperationalLogsPageState::initState() {
  tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.operational.logs.page");
  auto* controller = widget().props.controller;
  search_ = std::make_unique<engine::TextEditingController>(controller ? controller->search() : std::string());
  initializeAfterFrame();
}

void OperationalLogsPageState::didUpdateWidget(const OperationalLogsPage& oldWidget) {
  if (oldWidget.props.controller == widget().props.controller) return;
  search_->setText(widget().props.controller ? widget().props.controller->search() : std::string());
  initializeAfterFrame();
}

void OperationalLogsPageState::dispose() {
  weak_.invalidate();
  tasks_.reset();
}

void OperationalLogsPageState::initializeAfterFrame() {
  context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
    auto* self = alive.get();
    if (self == nullptr || !self->mounted() || self->widget().props.controller == nullptr) return;
    self->run(self->widget().props.controller->initialize(self->widget().props.preferredProjectPath));
  });
  context().binding().scheduler().scheduleFrame();
}

void OperationalLogsPageState::run(awaitable<void> operation) {
  if (!tasks_) return;
  // The controller's operations are its own: they run to their end (or until a newer one
  // supersedes them) even when the page leaves.
  tasks_->spawn(platform::awaitSettled(platform::runUncancellable(std::move(operation)), "tarvik.operational.logs.page",
                                       "the controller shows a failed load or refresh on the page"));
}

void OperationalLogsPageState::refresh() {
  if (auto* controller = widget().props.controller) run(controller->refresh());
}

void OperationalLogsPageState::openConnection() {
  if (auto* controller = widget().props.controller) {
    auto shown = showOperationalLogConnection(context(), *controller);
    (void)shown;
  }
}

void OperationalLogsPageState::exportShown() {
  auto* controller = widget().props.controller;
  if (controller == nullptr || exporting_) return;
  auto producer = controller->prepareExport();
  if (!producer) return;
  setState([&] {
    exporting_ = true;
    notice_.reset();
  });
  const std::string name = "tarvik-logs-" + std::string(nameOf(controller->environment())) + ".json";
  tasks_->spawn([](platform::WeakPtr<OperationalLogsPageState> alive, OperationalLogExportSaver save, std::string name,
                   OperationalLogController::ExportProducer producer) -> awaitable<void> {
    std::optional<bool> written;
    try {
      if (!save) throw std::runtime_error("no save dialog");
      written = co_await save(std::move(name), std::move(producer));
    } catch (const std::exception&) {
      written.reset();
    }
    auto* self = alive.get();
    if (self == nullptr || !self->mounted()) co_return;
    self->setState([&] {
      self->exporting_ = false;
      if (!written) {
        self->notice_ = "로그를 저장하지 못했어요. 저장 위치를 다시 확인해 주세요.";
      } else if (*written) {
        self->notice_ = "조회한 로그를 내려받았어요.";
      }
    });
  }(weak_.weak(), widget().props.saveExport, name, std::move(*producer)));
}

WidgetRef OperationalLogsPageState::build(engine::BuildContext&) {
  auto* controller = widget().props.controller;
  if (controller == nullptr) return engine::SizedBox({});
  WidgetRef content = engine::ListenableBuilder(
      {.listenable = controller,
       .builder = [this, controller](engine::BuildContext& inner, const WidgetRef&) -> WidgetRef {
         WidgetList column{buildHeader(), buildFilters()};
         if (const auto& failure = controller->failureMessage()) {
           std::function<void()> retry;
           if (!controller->loading()) retry = [this] { refresh(); };
           column.push_back(views::TarvikAlert(
               {.key = logsKey("operational.logs.failure"),
                .title = "로그를 확인해 주세요",
                .message = *failure,
                .tone = views::TarvikAlertTone::danger,
                .action = views::TarvikButton({.key = logsKey("operational.logs.retry"),
                                               .label = "다시 확인",
                                               .onPressed = retry,
                                               .height = 32})}));
         }
         if (notice_) {
           column.push_back(deploymentText(*notice_, {.color = kLogsDim, .maxLines = std::nullopt, .size = 13}));
         }
         column.push_back(engine::Expanded({.child = buildResults(inner)}));
         return engine::Padding({.padding = engine::EdgeInsets::all(28),
                                 .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .spacing = 16,
                                                          .children = std::move(column)})});
       }});
  return engine::Focus({.key = logsKey("operational.logs.page"),
                        .focusNode = &keys_,
                        .onKeyEvent =
                            [alive = weak_.weak()](engine::FocusNode&, const engine::KeyEvent& event) {
                              if (event.logicalKey != engine::LogicalKeyboardKey::f5 || !event.isDownOrRepeat() ||
                                  event.modifiers.any()) {
                                return engine::KeyEventResult::ignored;
                              }
                              if (auto* self = alive.get()) self->refresh();
                              return engine::KeyEventResult::handled;
                            },
                        .child = std::move(content)});
}

WidgetRef OperationalLogsPageState::buildHeader() {
  auto* controller = widget().props.controller;
  const auto selected = controller->selectedProject();
  std::vector<kit::MenuEntry> apps;
  const auto alive = weak_.weak();
  for (const auto& entry : controller->projects()) {
    if (entry.missing) continue;
    kit::MenuEntry item{.label = entry.name, .kind = CoreMenuItemKind::radio};
    item.selected = controller->selectedPath() == entry.path;
    item.onChanged = logsToggle([alive, path = entry.path](bool) {
      auto* self = alive.get();
      if (self == nullptr || self->widget().props.controller == nullptr) return;
      self->run(self->widget().props.controller->selectProject(path));
    });
    apps.push_back(std::move(item));
  }
  apps.push_back({.label = "", .kind = CoreMenuItemKind::divider});
  apps.push_back({.label = "모든 앱 보기", .onSelected = logsCallback([alive] {
                    auto* self = alive.get();
                    if (self != nullptr && self->widget().props.onViewAllApps) self->widget().props.onViewAllApps();
                  })});
  const std::string label =
      selected ? selected->name + " · " + std::string(labelOf(controller->environment())) : std::string("앱 선택");
  WidgetRef picker = kit::DropdownMenu(
      {.child = engine::Container(
           {.key = logsKey("operational.logs.project"),
            .height = 36,
            .padding = engine::EdgeInsets::symmetric(12, 0),
            .decoration = engine::BoxDecoration{.color = kLogsChipFill,
                                                .border = engine::Border::all(kLogsChipLine),
                                                .borderRadius = engine::BorderRadius::circular(10)},
            .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                  .spacing = 8,
                                  .children = {engine::Flexible({.child = deploymentText(
                                                   label, {.size = 14, .weight = engine::FontWeight::w600})}),
                                               kit::Icon({.name = IconName{"lucide", "chevron-down"},
                                                          .style = CoreIconStyle{.size = 14}})}})}),
       .items = std::move(apps)});
  std::function<void()> exportPress;
  if (!exporting_ && controller->canExport()) exportPress = [this] { exportShown(); };
  return engine::Row(
      {.crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 12,
       .children = {engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = 360}, .child = std::move(picker)}),
                    engine::Expanded({.child = kit::PageHeader({.title = engine::Text("로그"),
                                                                .actions = {views::TarvikButton(
                                                                    {.key = logsKey("operational.logs.export"),
                                                                     .label = "내려받기",
                                                                     .onPressed = exportPress})}})})}});
}

WidgetRef OperationalLogsPageState::buildFilters() {
  auto* controller = widget().props.controller;
  const auto alive = weak_.weak();
  auto withController = [alive](auto fn) {
    return [alive, fn](auto&&... args) {
      auto* self = alive.get();
      if (self == nullptr || self->widget().props.controller == nullptr) return;
      fn(*self, *self->widget().props.controller, args...);
    };
  };

  std::vector<kit::MenuEntry> environments;
  for (const auto environment : kDeploymentEnvironments) {
    kit::MenuEntry item{.label = std::string(labelOf(environment)), .kind = CoreMenuItemKind::radio};
    item.selected = controller->environment() == environment;
    item.onChanged = logsToggle(withController([environment](OperationalLogsPageState& self, OperationalLogController& c, bool) {
      self.run(c.selectEnvironment(environment));
    }));
    environments.push_back(std::move(item));
  }

  std::vector<kit::MenuEntry> levels;
  const auto& chosen = controller->levels();
  for (const auto level : kLogsAllLevels) {
    kit::MenuEntry item{.label = std::string(labelOf(level)), .kind = CoreMenuItemKind::checkbox};
    item.checked = std::find(chosen.begin(), chosen.end(), level) != chosen.end();
    item.onChanged = logsToggle(withController([level](OperationalLogsPageState&, OperationalLogController& c, bool on) {
      c.setLevels(operationalLogToggledLevels(c.levels(), level, on));
    }));
    levels.push_back(std::move(item));
  }

  std::vector<kit::MenuEntry> ranges;
  for (const auto range : OperationalLogController::kRanges) {
    kit::MenuEntry item{.label = operationalLogRangeLabel(range), .kind = CoreMenuItemKind::radio};
    item.selected = controller->range() == range;
    item.onChanged = logsToggle(withController([range](OperationalLogsPageState& self, OperationalLogController& c, bool) {
      self.run(c.setRange(range));
    }));
    ranges.push_back(std::move(item));
  }

  WidgetList chips{
      logsChip("operational.logs.environment", "환경", std::string(labelOf(controller->environment())),
               std::move(environments)),
      logsChip("operational.logs.levels", "수준", operationalLogLevelsValue(chosen), std::move(levels)),
      logsChip("operational.logs.range", "기간", operationalLogRangeLabel(controller->range()), std::move(ranges)),
  };
  WidgetRef search = engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.maxWidth = kLogsSearchWidth},
       .child = kit::TextField({.key = logsKey("operational.logs.search"),
                                .controller = search_.get(),
                                .hintText = std::string("검색"),
                                .prefix = kit::Icon({.name = IconName{"lucide", "search"}, .style = CoreIconStyle{.size = 16}}),
                                .size = CoreComponentSize::sm,
                                .onChanged = [alive](const std::string& text) {
                                  auto* self = alive.get();
                                  if (self != nullptr && self->widget().props.controller != nullptr) {
                                    self->widget().props.controller->setSearch(text);
                                  }
                                }})});
  return engine::LayoutBuilder(
      {.builder = [chips = std::move(chips), search = std::move(search)](
                      engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
        if (constraints.maxWidth > kLogsWideFilters) {
          WidgetList row = chips;
          row.push_back(engine::Spacer());
          row.push_back(engine::SizedBox({.width = kLogsSearchWidth, .child = search}));
          return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .spacing = 8, .children = std::move(row)});
        }
        WidgetList all = chips;
        all.push_back(engine::SizedBox({.width = std::min(kLogsSearchWidth, constraints.maxWidth), .child = search}));
        return engine::Wrap({.spacing = 8,
                             .runSpacing = 8,
                             .crossAxisAlignment = engine::WrapCrossAlignment::center,
                             .children = std::move(all)});
      }});
}

WidgetRef OperationalLogsPageState::buildResults(engine::BuildContext& context) {
  auto* controller = widget().props.controller;
  const double scale = engine::MediaQuery::of(context).textScaleFactor;
  const auto selected = controller->selectedProject();
  WidgetRef body;
  bool listShown = false;
  if (controller->loading()) {
    body = engine::Center({.child = kit::Loading({})});
  } else if (controller->connection() && selected) {
    const auto events = controller->sharedVisibleEvents();
    const auto& batch = controller->batch();
    WidgetRef list;
    if (events->empty()) {
      list = engine::Center({.child = deploymentText("조회한 기록에 맞는 로그가 없어요.", {.color = kLogsDim})});
    } else {
      listShown = true;
      rows_->keepOnly(*events);
      // A page built again for a change elsewhere (a search key that shows the same
      // events) hands the list the very widget it shows: nothing in it is built again.
      if (events == listEvents_ && scale == listScale_) list = list_;
      if (!list) {
        list = engine::LayoutBuilder(
            {.builder = [events, scale, cache = rows_](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
              WidgetRef rows = engine::ListView(
                  {.key = logsKey("operational.logs.rows"),
                   .itemCount = static_cast<int>(events->size()),
                   .itemBuilder = [events, scale, cache](engine::BuildContext&, int index) -> WidgetRef {
                     const auto at = static_cast<std::size_t>(index);
                     return cache->row((*events)[at], scale, at + 1 < events->size());
                   },
                   // A search key shows other events in place of those shown; typing on or
                   // back shows those again, which then come back as they were left.
                   .keptRows = kLogsKeptRows});
              // Scrolling repaints the rows alone, not the panel and status line around them.
              rows = engine::RepaintBoundary({.child = std::move(rows)});
              const double minimum = kLogsTableMinWidth * scale;
              if (constraints.maxWidth >= minimum) return rows;
              return engine::SingleChildScrollView(
                  {.scrollDirection = engine::Axis::horizontal,
                   .child = engine::SizedBox({.width = minimum, .height = constraints.maxHeight, .child = rows})});
            }});
        listEvents_ = events;
        listScale_ = scale;
        list_ = list;
      }
    }
    WidgetList parts{engine::Expanded({.child = std::move(list)})};
    if (batch && batch->hasMore) {
      parts.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::symmetric(16, 8),
           .child = deploymentText("조회량 제한으로 일부 기록을 가져왔어요. 기간을 줄여 다시 확인해 주세요.",
                                   {.color = kLogsWarning, .maxLines = std::nullopt, .size = 13})}));
    }
    const bool remote = controller->remoteAllowed();
    std::function<void()> refreshPress;
    std::function<void()> settingsPress;
    if (remote) {
      refreshPress = [this] { refresh(); };
      settingsPress = [this] { openConnection(); };
    }
    parts.push_back(engine::Container(
        {.padding = engine::EdgeInsets::fromLTRB(16, 8, 10, 8),
         .decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{kLogsRule, 1, engine::BorderStyle::solid}}},
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::center,
              .spacing = 4,
              .children = {engine::Expanded({.child = kit::Tooltip(
                                                 {.message = operationalLogBatchSummary(batch.get()),
                                                  .child = deploymentText(operationalLogStatusLine(batch.get(), events->size()),
                                                                          {.color = kLogsMuted, .maxLines = 2, .size = 12})})}),
                           logsIconButton("operational.logs.refresh", "새로고침 · F5", "refresh-cw", refreshPress),
                           logsIconButton("operational.logs.connection", "로그 연결 설정", "settings", settingsPress)}})}));
    body = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(parts)});
  } else {
    std::function<void()> press;
    std::string label;
    if (selected) {
      label = "로그 연결";
      if (controller->remoteAllowed()) press = [this] { openConnection(); };
    } else {
      label = "앱 선택";
      press = widget().props.onViewAllApps;
    }
    body = engine::Center(
        {.child = engine::Padding(
             {.padding = engine::EdgeInsets::all(24),
              .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                       .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                       .spacing = 14,
                                       .children = {deploymentText("앱과 환경의 CloudWatch 로그를 연결해 주세요.",
                                                                   {.color = kLogsDim, .maxLines = std::nullopt}),
                                                    views::TarvikButton({.key = logsKey("operational.logs.connect"),
                                                                         .label = label,
                                                                         .onPressed = press,
                                                                         .primary = true})}})})});
  }
  // A list out of sight holds no events.
  if (!listShown) {
    listEvents_.reset();
    list_ = nullptr;
  }
  return views::TarvikPanel({.key = logsKey("operational.logs.results"),
                             .child = std::move(body),
                             .bordered = true});
}

}  // namespace tarvik
