#include "app/projects/views/deployment_history.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/projects/views/deployment_presentation.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_panel.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>

namespace tarvik {
namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kHistoryDim{0xFF9BA1AB};
constexpr engine::Color kHistoryRule{0x14FFFFFF};

WidgetRef historyRuled(WidgetRef child) {
  return engine::DecoratedBox(
      {.decoration = engine::BoxDecoration{.border = engine::Border{.top = engine::BorderSide{.color = kHistoryRule, .width = 1}}},
       .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 10), .child = std::move(child)})});
}

/// Cells in one line at the given widths (none: the rest) from 650 wide, wrapped below.
WidgetRef historyCells(WidgetList cells, std::vector<std::optional<double>> widths, double gap) {
  return engine::LayoutBuilder({.builder = [cells, widths, gap](engine::BuildContext&,
                                                                const engine::BoxConstraints& constraints) -> WidgetRef {
    if (constraints.maxWidth >= 650) {
      WidgetList row;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (widths[i]) {
          row.push_back(engine::SizedBox({.width = *widths[i], .child = cells[i]}));
        } else {
          row.push_back(engine::Expanded({.child = cells[i]}));
        }
      }
      return engine::Row({.spacing = gap, .children = std::move(row)});
    }
    return engine::Wrap({.spacing = 12, .runSpacing = 8, .children = cells});
  }});
}

}  // namespace

DeploymentRecordState deploymentRecordState(const DeploymentHistoryRecord& record) {
  const std::string state = record.state.value_or("");
  const auto verified = record.payload.is_object() ? record.payload.find("rollback_verified") : record.payload.end();
  const bool rolledBack = verified != record.payload.end() && verified->is_boolean() && verified->get<bool>();
  if (state == "failure" && rolledBack) return {"롤백됨", false, false};
  if (state == "success") return {"성공", true, false};
  if (state == "failure") return {"실패", false, true};
  if (state == "error") return {"실패", false, false};
  if (state == "in_progress" || state == "queued" || state == "pending") return {"진행 중", false, false};
  return {"미확인", false, false};
}

std::vector<DeploymentHistoryRow> deploymentHistoryRows(const std::vector<ProjectDeploymentSnapshot>& snapshots,
                                                        const std::optional<std::string>& projectPath,
                                                        const std::string& filter) {
  std::vector<DeploymentHistoryRow> rows;
  for (const auto& snapshot : snapshots) {
    if (projectPath && snapshot.project.path != *projectPath) continue;
    if (!snapshot.catalog) continue;
    for (const auto& record : snapshot.catalog->history) {
      if (filter == "all" || nameOf(record.environment) == filter) rows.push_back({&snapshot, &record});
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const DeploymentHistoryRow& a, const DeploymentHistoryRow& b) {
    return a.record->createdAt.instant > b.record->createdAt.instant;
  });
  return rows;
}

std::string deploymentRecordVersion(const ProjectDeploymentSnapshot& snapshot, const DeploymentHistoryRecord& record) {
  if (snapshot.catalog) {
    for (const auto& version : snapshot.catalog->versions) {
      if (version.sha == record.sha) return version.label;
    }
  }
  return record.sha.substr(0, 7);
}

namespace {

/// The column layout both the heading row and the record rows share.
struct HistoryColumns {
  bool project = false;
  std::vector<std::optional<double>> widths;
  double gap = 12;
  std::optional<double> spacing;

  WidgetRef dim(std::string text, double size = 13) const {
    return deploymentText(std::move(text), {.color = kHistoryDim, .letterSpacing = spacing, .size = size});
  }
};

HistoryColumns historyColumns(bool project) {
  return {.project = project,
          .widths = project ? std::vector<std::optional<double>>{120.0, 120.0, 120.0, std::nullopt}
                            : std::vector<std::optional<double>>{140.0, std::nullopt, 110.0, 120.0, 200.0, 150.0},
          .gap = project ? 16.0 : 12.0,
          .spacing = project ? std::optional<double>(0.0) : std::nullopt};
}

WidgetRef historyControl(const DeploymentHistoryList::Props& props) {
  if (props.projectPath) {
    std::function<void()> create;
    if (props.onNewDeployment && !props.busy) create = props.onNewDeployment;
    return views::TarvikButton({.key = engine::ValueKey(std::string("deployment.project.new")),
                                .label = "새 배포",
                                .onPressed = create,
                                .primary = true,
                                .height = 32});
  }
  WidgetList items;
  for (const auto& [value, text] : {std::pair{"all", "전체"}, {"production", "운영"}, {"staging", "스테이징"}}) {
    const std::string chosen = value;
    const bool selected = props.filter == chosen;
    std::function<void()> press = [onChanged = props.onFilterChanged, chosen] {
      if (onChanged) onChanged(chosen);
    };
    items.push_back(kit::Button({.key = engine::ValueKey("deployment.history.filter." + chosen),
                                 .child = engine::Text(text),
                                 .onPressed = std::move(press),
                                 .variant = selected ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                                 .size = CoreComponentSize::sm}));
  }
  // The filter scrolls sideways where its items do not fit.
  return engine::ConstrainedBox(
      {.constraints = {.minWidth = 0, .maxWidth = 260, .minHeight = 32, .maxHeight = 32},
       .child = engine::SingleChildScrollView(
           {.scrollDirection = engine::Axis::horizontal,
            .child = engine::Row(
                {.mainAxisSize = engine::MainAxisSize::min, .spacing = 4, .children = std::move(items)})})});
}

WidgetRef historyHeader(const DeploymentHistoryList::Props& props, bool stacked) {
  const bool project = props.projectPath.has_value();
  WidgetRef title = deploymentText("배포 기록", {.size = 16,
                                                 .weight = project ? engine::FontWeight::bold : engine::FontWeight::w600});
  WidgetRef control = historyControl(props);
  if (stacked) {
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = 10,
                           .children = {title, control}});
  }
  return engine::Row({.spacing = 12,
                      .children = {engine::Expanded({.child = title}),
                                   control}});
}

WidgetRef historyRecordLine(const DeploymentHistoryList::Props& props, const HistoryColumns& columns,
                            const DeploymentHistoryRow& row, const DateTime& now) {
  const bool project = columns.project;
  const auto& snapshot = *row.snapshot;
  const auto& record = *row.record;
  std::function<void()> open;
  if (!props.busy && props.onOpen) {
    open = [onOpen = props.onOpen, snapshot, record] { onOpen(snapshot, record); };
  }
  const auto state = deploymentRecordState(record);
  WidgetList cells;
  cells.push_back(deploymentText(deploymentRecordVersion(snapshot, record),
                                 {.color = project ? std::nullopt : std::optional(kHistoryDim),
                                  .letterSpacing = columns.spacing,
                                  .mono = true,
                                  .size = 13}));
  if (!project) cells.push_back(columns.dim(snapshot.project.name));
  cells.push_back(columns.dim(std::string(labelOf(record.environment))));
  cells.push_back(DeploymentStatusBadge({.label = state.text, .success = state.success, .danger = state.danger}));
  cells.push_back(columns.dim(record.actor + " · " + deploymentRelative(record.createdAt, now)));
  if (!project) {
    if (record.state == std::optional<std::string>("success")) {
      cells.push_back(engine::Align({.alignment = engine::Alignment::centerRight(),
                                     .child = views::TarvikButton(
                                         {.key = engine::ValueKey("deployment.history.details." +
                                                                  snapshot.project.path + "." +
                                                                  std::to_string(record.deploymentId)),
                                          .label = "자세히",
                                          .onPressed = open,
                                          .quiet = true,
                                          .height = 32})}));
    } else {
      cells.push_back(engine::SizedBox({}));
    }
  }
  return kit::Clickable(
      {.key = engine::ValueKey("deployment.history." + snapshot.project.path + "." +
                               std::to_string(record.deploymentId)),
       .child = historyRuled(historyCells(std::move(cells), columns.widths, columns.gap)),
       .onPressed = open,
       .enabled = static_cast<bool>(open)});
}

}  // namespace

WidgetRef DeploymentHistoryList::build(engine::BuildContext& context) const {
  const bool project = props.projectPath.has_value();
  const auto& media = engine::MediaQuery::of(context);
  const bool stacked = media.size.width < 600 || 14 * media.textScaleFactor > 20;
  const DateTime now = props.now ? props.now() : DateTime::nowUtc();
  const auto columns = historyColumns(project);

  WidgetRef header = historyHeader(props, stacked);
  WidgetList lines;
  if (!project) {
    WidgetList cells;
    for (const char* text : {"버전", "앱", "환경", "상태", "누가 · 언제"}) cells.push_back(columns.dim(text, 12));
    cells.push_back(engine::SizedBox({}));
    lines.push_back(historyRuled(historyCells(std::move(cells), columns.widths, columns.gap)));
  }
  const auto rows = deploymentHistoryRows(props.snapshots, props.projectPath, props.filter);
  if (rows.empty()) {
    lines.push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(0, 16),
                                     .child = columns.dim("확인된 배포 기록이 없어요.")}));
  }
  for (const auto& row : rows) lines.push_back(historyRecordLine(props, columns, row, now));
  WidgetRef list = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                   .children = std::move(lines)});
  if (!project) list = kit::ShrinkWrapScrollView({.child = std::move(list)});
  return views::TarvikPanel(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 14,
                                .children = {std::move(header),
                                             project ? std::move(list) : engine::Flexible({.child = std::move(list)})}}),
       .contentInset = engine::EdgeInsets::all(18)});
}

WidgetRef DeploymentHistory::build(engine::BuildContext&) const {
  auto list = [props = props](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
    return DeploymentHistoryList({.snapshots = props.controller ? props.controller->snapshots()
                                                                : std::vector<ProjectDeploymentSnapshot>{},
                                  .busy = props.controller != nullptr && props.controller->busy(),
                                  .projectPath = props.projectPath,
                                  .filter = props.filter,
                                  .onFilterChanged = props.onFilterChanged,
                                  .onNewDeployment = props.onNewDeployment,
                                  .onOpen = props.onOpen,
                                  .now = props.now});
  };
  return engine::ListenableBuilder({.listenable = props.controller, .builder = std::move(list)});
}

}  // namespace tarvik
