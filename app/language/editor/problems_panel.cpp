#include "app/language/editor/problems_panel.hpp"

#include "app/views/problem_badge.hpp"
#include "app/views/problem_row.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <array>

namespace tarvik {

namespace {

using engine::BuildContext;
using engine::WidgetRef;

constexpr std::array kPanelSeverities{TarvikProblemSeverity::error, TarvikProblemSeverity::warning,
                                 TarvikProblemSeverity::info, TarvikProblemSeverity::hint};

engine::Key panelKey(const std::string& value) { return engine::ValueKey(value); }

engine::TextStyle panelText(BuildContext& context, CoreTextStyleToken token, CoreColorToken colour) {
  const kit::ThemeData& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = token}, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(colour))));
}

/// Wraps an event for a callback; none without a sink, which disables the control.
std::function<void()> panelSending(const std::function<void(ProblemsEvent)>& sink, ProblemsEvent event) {
  if (!sink) return {};
  return [sink, event] { sink(event); };
}

WidgetRef panelButton(engine::Key key, std::string label, std::function<void()> onPressed, CoreButtonVariant variant,
                      CoreComponentSize size = CoreComponentSize::xs, bool enabled = true) {
  const bool on = enabled && static_cast<bool>(onPressed);
  return kit::Button({.key = std::move(key),
                      .child = engine::Text({.text = std::move(label)}),
                      .onPressed = std::move(onPressed),
                      .enabled = on,
                      .variant = variant,
                      .size = size});
}

WidgetRef panelToolbar(const TarvikProblemsPanel::Props& p) {
  const ProblemsState& s = p.state;
  const bool any = !s.isEmpty();
  engine::WidgetList items;
  if (any) {
    items.push_back(engine::Text({.key = panelKey("tarvik.problems.total_count"),
                                  .text = "Σ 전체 " + std::to_string(s.entries.size())}));
  }
  for (const TarvikProblemSeverity severity : kPanelSeverities) {
    if (severity == TarvikProblemSeverity::hint && !any) continue;
    const views::TarvikSeverityLook look = views::tarvikSeverityLook(severity);
    const bool shown = s.selectedSeverities.contains(severity);
    const std::string name(platform::enumValueName(severity));
    items.push_back(engine::Semantics(
        {.key = panelKey("tarvik.problems.severity." + name),
         .properties = {.selected = shown},
         .child = views::TarvikProblemBadge({.label = std::string(look.label) + " " + std::to_string(s.countOf(severity)),
                                             .tone = look.tone,
                                             .filled = shown,
                                             .onPressed = panelSending(p.onEvent, SeverityToggled{severity})})}));
  }
  if (any || s.selectedSeverities.size() != kPanelSeverities.size()) {
    items.push_back(panelButton(panelKey("tarvik.problems.reset_filters"), "전체 보기", panelSending(p.onEvent, FiltersReset{}),
                                CoreButtonVariant::ghost));
  }
  return engine::Wrap({.key = panelKey("tarvik.problems.toolbar"),
                       .spacing = 8,
                       .runSpacing = 4,
                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                       .children = std::move(items)});
}

WidgetRef panelQuickFixArea(BuildContext& context, const TarvikProblemsPanel::Props& p) {
  const ProblemsState& s = p.state;
  const ProblemQuickFixState& q = *s.quickFix;
  const std::string statusName(platform::enumValueName(q.status));
  std::string line;
  if (q.status == ProblemQuickFixStatus::loading) {
    line = "빠른 수정 조회 중…";
  } else if (q.message) {
    line = *q.message;
  } else if (q.status == ProblemQuickFixStatus::ready) {
    line = "적용할 수정을 선택해 주세요. 파일은 자동 저장하지 않습니다.";
  } else {
    line = "언어 서버가 제공하는 수정 제안을 조회할 수 있습니다.";
  }
  engine::WidgetList rows{
      engine::Row({.spacing = 8,
                   .children = {engine::Text({.text = "빠른 수정",
                                              .style = panelText(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurface)}),
                                panelButton(panelKey("tarvik.problems.quick_fix_request"),
                                            q.status == ProblemQuickFixStatus::idle ? "제안 조회" : "다시 조회",
                                            panelSending(p.onEvent, QuickFixRequested{s.selected}), CoreButtonVariant::ghost,
                                            CoreComponentSize::xs, q.status != ProblemQuickFixStatus::loading)}}),
      engine::Semantics({.key = panelKey("tarvik.problems.quick_fix." + statusName),
                         .properties = {.liveRegion = true},
                         .child = engine::Text({.text = line,
                                                .style = panelText(context, CoreTextStyleToken::labelMedium,
                                                                   CoreColorToken::onSurfaceVariant)})}),
  };
  for (std::size_t i = 0; i < q.fixes.size(); ++i) {
    const LspQuickFixRef& fix = q.fixes[i];
    const std::string note = fix->disabledReason ? *fix->disabledReason
                             : fix->edits.empty() ? std::string("적용할 텍스트 수정이 없습니다.")
                                                  : std::string();
    engine::WidgetList face{engine::Text({.text = fix->title})};
    if (!note.empty()) {
      face.push_back(engine::Text(
          {.text = note, .style = panelText(context, CoreTextStyleToken::labelSmall, CoreColorToken::onSurfaceSubtle)}));
    }
    const bool on = fix->isEnabled() && p.onEvent;
    rows.push_back(engine::Align(
        {.alignment = engine::Alignment::centerLeft(),
         .child = kit::Button({.key = panelKey("tarvik.problems.quick_fix_action." + std::to_string(i)),
                               .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                        .children = std::move(face)}),
                               .onPressed = panelSending(p.onEvent, QuickFixApplied{fix}),
                               .enabled = on,
                               .variant = CoreButtonVariant::outline,
                               .size = CoreComponentSize::xs})}));
  }
  return engine::Column({.key = panelKey("tarvik.problems.quick_fix_area"),
                         .mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 4,
                         .children = std::move(rows)});
}

WidgetRef panelBody(const TarvikProblemsPanel::Props& p) {
  const ProblemsState& s = p.state;
  const auto visible = s.visibleEntries();
  if (!visible.empty()) {
    engine::WidgetList rows;
    for (std::size_t i = 0; i < visible.size(); ++i) {
      const TarvikProblemEntryRef& entry = visible[i];
      const std::string index = std::to_string(i);
      std::function<void()> open;
      if (p.onRow) open = [onRow = p.onRow, entry] { onRow(entry); };
      rows.push_back(views::TarvikProblemRow({.key = panelKey("tarvik.problems.row." + index),
                                              .entry = *entry,
                                              .selected = entry == s.selected,
                                              .onOpen = std::move(open),
                                              .onQuickFix = panelSending(p.onEvent, QuickFixRequested{entry}),
                                              .openKey = panelKey("tarvik.problems.row_open." + index),
                                              .quickFixKey = panelKey("tarvik.problems.row_quick_fix." + index)}));
    }
    return engine::Column({.key = panelKey("tarvik.problems.list"),
                           .mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .children = std::move(rows)});
  }
  // With no server nothing is checked: "no problems" would be a claim nobody made.
  if (s.isEmpty() && std::holds_alternative<LanguageServerAbsent>(s.serverStatus)) {
    return kit::EmptyState(
        {.key = panelKey("tarvik.problems.server_absent"),
         .title = engine::Text({.text = "언어 서버가 없어 문제를 확인하지 못했어요"}),
         .description = engine::Text({.text = "언어 서버가 실행되면 저장할 때마다 문제를 보여 드려요. 위의 안내대로 "
                                               "준비한 뒤 «언어 서버 다시 시작»을 눌러 주세요."}),
         .variant = CoreEmptyStateVariant::compact,
         .tone = CoreEmptyStateTone::neutral});
  }
  if (s.isEmpty()) return views::TarvikProblemsEmptyState(panelKey("tarvik.problems.empty_state"));
  const bool none = s.selectedSeverities.empty();
  return kit::EmptyState(
      {.key = panelKey(none ? "tarvik.problems.no_severities" : "tarvik.problems.no_matches"),
       .title = engine::Text({.text = none ? "문제 유형을 선택해 주세요" : "선택한 유형의 문제 없음"}),
       .description = engine::Text({.text = "전체 보기로 모든 유형의 문제를 확인할 수 있습니다"}),
       .variant = CoreEmptyStateVariant::compact,
       .tone = CoreEmptyStateTone::neutral,
       .action = panelButton(panelKey("tarvik.problems.empty_reset"), "전체 보기", panelSending(p.onEvent, FiltersReset{}),
                             CoreButtonVariant::secondary, CoreComponentSize::sm)});
}

}  // namespace

engine::WidgetRef TarvikProblemsPanel::build(BuildContext& context) const {
  WidgetRef bar = panelToolbar(props);
  if (props.statusBuilder) bar = props.statusBuilder(bar);
  engine::WidgetList parts{bar};
  if (props.state.selected) parts.push_back(panelQuickFixArea(context, props));
  parts.push_back(panelBody(props));
  return engine::SingleChildScrollView(
      {.child = engine::Padding({.padding = engine::EdgeInsets::all(8),
                                 .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .spacing = 8,
                                                          .children = std::move(parts)})})});
}

int tarvikProblemBadgeCount(const std::vector<TarvikProblemEntryRef>& entries) {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const TarvikProblemEntryRef& e) {
    return e->severity == TarvikProblemSeverity::error || e->severity == TarvikProblemSeverity::warning;
  }));
}

}  // namespace tarvik
