#include "app/views/problem_badge.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

struct ProblemToneColours {
  CoreColorToken container;
  CoreColorToken onContainer;
};

ProblemToneColours problemToneColours(TarvikAlertTone tone) {
  switch (tone) {
    case TarvikAlertTone::info: return {CoreColorToken::infoContainer, CoreColorToken::onInfoContainer};
    case TarvikAlertTone::success: return {CoreColorToken::successContainer, CoreColorToken::onSuccessContainer};
    case TarvikAlertTone::warning: return {CoreColorToken::warningContainer, CoreColorToken::onWarningContainer};
    case TarvikAlertTone::danger: return {CoreColorToken::errorContainer, CoreColorToken::onErrorContainer};
  }
  return {CoreColorToken::infoContainer, CoreColorToken::onInfoContainer};
}

engine::Color problemColor(engine::BuildContext& context, CoreColor color) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(color));
}

}  // namespace

TarvikSeverityLook tarvikSeverityLook(TarvikProblemSeverity severity) {
  switch (severity) {
    case TarvikProblemSeverity::error: return {"⛔", "오류", TarvikAlertTone::danger};
    case TarvikProblemSeverity::warning: return {"⚠", "경고", TarvikAlertTone::warning};
    case TarvikProblemSeverity::info: return {"ℹ", "정보", TarvikAlertTone::info};
    case TarvikProblemSeverity::hint: return {"·", "힌트", TarvikAlertTone::info};
  }
  return {"·", "힌트", TarvikAlertTone::info};
}

engine::WidgetRef TarvikProblemBadge::build(engine::BuildContext& context) const {
  const ProblemToneColours colours = problemToneColours(props.tone);
  const CoreColor container(colours.container);
  const CoreColor onContainer(colours.onContainer);
  const CoreBadgeStyle style{
      .backgroundColor = props.filled ? container : CoreColor(CoreColorToken::surface),
      .foregroundColor = onContainer,
      .borderColor = props.filled ? container : CoreColor(CoreColorToken::outlineVariant),
      .borderWidth = props.filled ? 0.0 : 1.0,
      .borderRadius = CoreBorderRadius::circular(6),
      .padding = CoreEdgeInsets{.left = 8, .right = 8},
      .height = 24,
      .textStyle = CoreTextStyle{.token = CoreTextStyleToken::labelSmall, .color = onContainer},
  };
  // The tone's dot, drawn in the on-container colour like the text.
  engine::WidgetRef dot = engine::SizedBox(
      {.key = engine::ValueKey(std::string("tarvik.problems.badge_dot")),
       .width = 6,
       .height = 6,
       .child = engine::DecoratedBox(
           {.decoration = {.color = problemColor(context, onContainer), .shape = engine::BoxShape::circle}})});
  return kit::Badge({.key = {},
                     .tone = CoreBadgeTone::neutral,
                     .form = CoreBadgeForm::label,
                     .size = CoreComponentSize::sm,
                     .label = engine::Text({.text = props.label}),
                     .icon = dot,
                     .onPressed = props.onPressed,
                     .style = style});
}

engine::WidgetRef TarvikProblemsEmptyState::build(engine::BuildContext& context) const {
  engine::TextStyle title;
  title.fontSize = 13;
  title.fontWeight = engine::FontWeight::w500;
  title.color = problemColor(context, CoreColor(CoreColorToken::onSurface));
  engine::TextStyle note;
  note.fontSize = 13;
  note.color = problemColor(context, CoreColor(CoreColorToken::onSurfaceSubtle));
  return engine::Center(
      {.child = engine::Wrap({.alignment = engine::WrapAlignment::center,
                              .spacing = 8,
                              .runSpacing = 4,
                              .crossAxisAlignment = engine::WrapCrossAlignment::center,
                              .children = {kit::Icon({.key = engine::ValueKey(std::string("tarvik.problems.empty_icon")),
                                                      .name = {"lucide", "circle-check"},
                                                      .style = CoreIconStyle{.size = 16,
                                                                             .color = CoreColor(CoreColorToken::successIcon)}}),
                                           engine::Text({.text = "문제 없음", .style = title}),
                                           engine::Text({.text = "· 저장할 때마다 다시 확인해요", .style = note})}})});
}

}  // namespace tarvik::views
