#include "app/views/problem_row.hpp"

#include "app/views/tarvik_button.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

using engine::BuildContext;
using engine::WidgetRef;

engine::TextStyle problemRowText(BuildContext& context, CoreTextStyleToken token, CoreColorToken colour) {
  const kit::ThemeData& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = token}, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(colour))));
}

double problemRowScale(BuildContext& context) {
  return kit::Theme::of(context).scaling() * engine::MediaQuery::textScaleFactorOf(context);
}

WidgetRef problemSourceButton(BuildContext& context, const TarvikProblemRow::Props& p) {
  const TarvikSeverityLook look = tarvikSeverityLook(p.entry.severity);
  const std::string place = p.entry.path + ":" + std::to_string(p.entry.line) + ":" + std::to_string(p.entry.column);
  WidgetRef face = engine::Row(
      {.spacing = 4,
       .children = {engine::Semantics({.properties = {.label = std::string(look.label)},
                                       .excludeSemantics = true,
                                       .child = engine::Text({.text = std::string(look.mark),
                                                              .style = problemRowText(context, CoreTextStyleToken::labelMedium,
                                                                              CoreColorToken::onSurface)})}),
                    engine::Expanded({.child = engine::Text({.text = place,
                                                             .style = problemRowText(context, CoreTextStyleToken::labelMedium,
                                                                             CoreColorToken::onSurfaceVariant),
                                                             .overflow = engine::TextOverflow::ellipsis,
                                                             .maxLines = 1})})}});
  return kit::Button({.key = p.openKey,
                      .child = face,
                      .onPressed = p.onOpen,
                      .enabled = static_cast<bool>(p.onOpen),
                      .variant = CoreButtonVariant::ghost,
                      .size = CoreComponentSize::xs,
                      .style = CoreButtonStyle{.padding = CoreEdgeInsets{.left = 4, .top = 2, .right = 4, .bottom = 2}},
                      .alignment = engine::Alignment::centerLeft(),
                      .expand = true});
}

WidgetRef problemQuickFixButton(BuildContext& context, const TarvikProblemRow::Props& p) {
  return kit::Button({.key = p.quickFixKey,
                      .child = engine::Text({.text = "빠른 수정",
                                             .style = problemRowText(context, CoreTextStyleToken::labelSmall, CoreColorToken::primary)}),
                      .onPressed = p.onQuickFix,
                      .variant = CoreButtonVariant::ghost,
                      .size = CoreComponentSize::xs,
                      .shape = CoreButtonShape::rectangle});
}

}  // namespace

double TarvikProblemRow::wideThreshold(bool hasQuickFix, bool hasCode, double scale) {
  return ((hasQuickFix ? 440.0 : 320.0) + (hasCode ? 96.0 : 0.0)) * scale + 12;
}

WidgetRef TarvikProblemRow::build(BuildContext& context) const {
  const Props p = props;
  const double threshold = wideThreshold(static_cast<bool>(p.onQuickFix), p.entry.code.has_value(), problemRowScale(context));
  WidgetRef body = engine::LayoutBuilder({.builder = [p, threshold](BuildContext& c, const engine::BoxConstraints& box) -> WidgetRef {
    const engine::TextStyle message = problemRowText(c, CoreTextStyleToken::labelMedium, CoreColorToken::onSurface);
    const engine::TextStyle code = problemRowText(c, CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceVariant);
    if (box.maxWidth >= threshold) {
      engine::WidgetList line{engine::Expanded({.child = problemSourceButton(c, p)})};
      if (p.onQuickFix) line.push_back(problemQuickFixButton(c, p));
      line.push_back(engine::Expanded({.flex = 5,
                                       .child = engine::Text({.text = p.entry.message,
                                                              .style = message,
                                                              .overflow = engine::TextOverflow::ellipsis,
                                                              .maxLines = 1})}));
      if (p.entry.code) {
        line.push_back(engine::Expanded({.flex = 2,
                                         .child = engine::Text({.text = *p.entry.code,
                                                                .style = code,
                                                                .textAlign = engine::TextAlign::right,
                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                .maxLines = 1})}));
      }
      return engine::Padding({.padding = engine::EdgeInsets::symmetric(4, 0),
                              .child = engine::Row({.spacing = 4, .children = std::move(line)})});
    }
    engine::WidgetList stack{problemSourceButton(c, p)};
    if (p.onQuickFix) stack.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(), .child = problemQuickFixButton(c, p)}));
    stack.push_back(engine::Text({.text = p.entry.message, .style = message}));
    if (p.entry.code) {
      stack.push_back(engine::Text({.text = *p.entry.code, .style = code, .textAlign = engine::TextAlign::right}));
    }
    return engine::Padding({.padding = engine::EdgeInsets::symmetric(4, 0),
                            .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                     .children = std::move(stack)})});
  }});
  if (p.selected) {
    body = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(
                                   kit::Theme::of(context).colorScheme().resolve(CoreColor(CoreColorToken::surfaceContainerHigh))),
                               .child = body});
  }
  return engine::Semantics(
      {.properties = {.selected = p.selected},
       .child = engine::GestureDetector(
           {.onTap = p.onOpen, .behavior = engine::HitTestBehavior::opaque, .child = body})});
}

std::string_view tarvikServerStatusLabel(TarvikServerStatusKind kind) {
  switch (kind) {
    case TarvikServerStatusKind::starting: return "시작 중";
    case TarvikServerStatusKind::running: return "실행 중";
    case TarvikServerStatusKind::absent: return "없음";
    case TarvikServerStatusKind::exited: return "종료됨";
  }
  return "";
}

TarvikAlertTone tarvikServerStatusTone(TarvikServerStatusKind kind) {
  switch (kind) {
    case TarvikServerStatusKind::starting: return TarvikAlertTone::info;
    case TarvikServerStatusKind::running: return TarvikAlertTone::success;
    case TarvikServerStatusKind::absent: return TarvikAlertTone::danger;
    case TarvikServerStatusKind::exited: return TarvikAlertTone::warning;
  }
  return TarvikAlertTone::info;
}

std::string TarvikServerStatusLine::stateText(TarvikServerStatusKind kind, const std::optional<std::string>& detail) {
  switch (kind) {
    case TarvikServerStatusKind::starting: return "시작 중";
    case TarvikServerStatusKind::running: return "실행 중";
    case TarvikServerStatusKind::exited: return "종료됨(코드 " + detail.value_or("?") + ")";
    case TarvikServerStatusKind::absent: return "없음 — " + detail.value_or("실행 파일을 찾을 수 없음");
  }
  return "";
}

WidgetRef TarvikServerStatusLine::build(BuildContext& context) const {
  const Props p = props;
  const std::string label(tarvikServerStatusLabel(p.kind));
  const double scaled13 = 13 * engine::MediaQuery::textScaleFactorOf(context);
  const bool largeText = scaled13 > 19.5;
  WidgetRef badge = engine::Semantics(
      {.key = engine::ValueKey(std::string("tarvik.problems.server_status")),
       .properties = {.label = p.detail ? label + " — " + *p.detail : label},
       .child = TarvikProblemBadge({.label = "Dart LS " + label, .tone = tarvikServerStatusTone(p.kind), .filled = true})});
  WidgetRef restart = TarvikButton({.key = engine::ValueKey(std::string("tarvik.problems.restart_server_button")),
                                    .label = "언어 서버 다시 시작",
                                    .onPressed = p.onRestart,
                                    .quiet = true,
                                    .height = largeText ? 48.0 : 32.0});
  WidgetRef trailing = static_cast<bool>(p.trailing) ? p.trailing : WidgetRef(engine::SizedBox::shrink());
  WidgetRef header = engine::LayoutBuilder(
      {.builder = [badge, restart, trailing, largeText](BuildContext& c, const engine::BoxConstraints& box) -> WidgetRef {
        if (box.maxWidth >= 640 && !largeText) {
          return engine::Row(
              {.spacing = 8,
               .children = {badge,
                            engine::SizedBox({.width = 1,
                                              .height = 16,
                                              .child = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(
                                                                               kit::Theme::of(c).colorScheme().resolve(
                                                                                   CoreColor(CoreColorToken::surfaceContainerHigh)))})}),
                            engine::Expanded({.child = trailing}), restart}});
        }
        return engine::Wrap({.spacing = 8,
                             .runSpacing = 4,
                             .crossAxisAlignment = engine::WrapCrossAlignment::center,
                             .children = {badge, trailing, restart}});
      }});
  engine::WidgetList lines{header};
  if (p.detail && p.kind != TarvikServerStatusKind::running) {
    lines.push_back(engine::Text(
        {.text = stateText(p.kind, p.detail), .style = problemRowText(context, CoreTextStyleToken::labelMedium, CoreColorToken::onSurfaceSubtle)}));
  }
  if (p.restartFailure) {
    lines.push_back(engine::Text({.key = engine::ValueKey(std::string("tarvik.problems.restart_failure_reason")),
                                  .text = "다시 시작 실패: " + *p.restartFailure,
                                  .style = problemRowText(context, CoreTextStyleToken::labelMedium, CoreColorToken::onErrorContainer)}));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 4,
                         .children = std::move(lines)});
}

}  // namespace tarvik::views
