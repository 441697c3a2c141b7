#include "app/views/agent_file_marks.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/banner.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr double kActivityMaxHeight = 144;
constexpr std::string_view kAgentEditing = "assets/preview/agent-editing.svg";

WidgetRef agentEditingPicture() {
  return tarvikArtworkPicture(kAgentEditing, 14, 14);
}

enum class LabelColour { onSurface, onSurfaceVariant };

engine::TextStyle labelMedium(engine::BuildContext& context, LabelColour colour) {
  const kit::ThemeData& theme = kit::Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const CoreColor& color = colour == LabelColour::onSurface ? scheme.onSurface() : scheme.onSurfaceVariant();
  return kit::CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::labelMedium}, theme,
                                              kit::CoreColorToToolkit::toValue(color));
}

/// `content` at its own height up to `maxHeight`, scrolling beyond. A scroll view takes all
/// the height it is offered, so a hidden copy of the content sets the height it gets.
WidgetRef cappedScroll(double maxHeight, const std::function<WidgetRef()>& content) {
  return engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.maxHeight = maxHeight},
       .child = engine::Stack(
           {.children = {engine::ExcludeSemantics({.child = engine::IgnorePointer(
                                                       {.child = engine::Opacity({.opacity = 0, .child = content()})})}),
                         engine::Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0,
                                             .child = engine::SingleChildScrollView({.child = content()})})}})});
}

}  // namespace

std::string tarvikAgentFileActivityText(const TarvikAgentFileActivityEntry& entry) {
  const std::size_t slash = entry.path.rfind('/');
  const std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
  return entry.provider + " 가 " + name + " 를 고치는 중이에요. 이 파일은 그대로 저장돼요.";
}

WidgetRef TarvikAgentFileActivity::build(engine::BuildContext&) const {
  if (props.entries.empty()) return engine::SizedBox({.width = 0, .height = 0});
  engine::TextStyle style = tarvikFontStyle(kTarvikPretendard);
  style.fontSize = 13;
  style.fontWeight = engine::FontWeight::w500;
  style.letterSpacing = -0.13;
  style.height = 1.45;
  const auto rows = [&]() -> WidgetRef {
    engine::WidgetList children;
    for (const auto& entry : props.entries) {
      children.push_back(engine::Row(
          {.spacing = 8,
           .children = {agentEditingPicture(), engine::Flexible({.child = engine::Text(
                                                                    {.text = tarvikAgentFileActivityText(entry),
                                                                     .style = style})})}}));
    }
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::start,
                           .spacing = 8,
                           .children = std::move(children)});
  };
  // The banner's padding is 8 above and below, so the rows get the rest of its height.
  WidgetRef content = cappedScroll(kActivityMaxHeight - 16, rows);
  return kit::Banner({.key = engine::ValueKey("tarvik.editor.agent_file_activity"),
                      .title = std::move(content),
                      .variant = CoreBannerVariant::info,
                      .emphasis = CoreBannerEmphasis::weak,
                      .showIcon = false,
                      .style = CoreBannerStyle{.borderRadius = CoreBorderRadius::circular(0),
                                               .padding = CoreEdgeInsets{16, 8, 12, 8}}});
}

WidgetRef TarvikTaskFileBanner::build(engine::BuildContext& context) const {
  engine::WidgetList title;
  title.push_back(engine::Text(
      {.text = "작업 편집 대상", .style = labelMedium(context, LabelColour::onSurface)}));
  for (const auto& mark : props.marks) {
    std::function<void()> show;
    if (props.onShowTask) show = [onShowTask = props.onShowTask, mark] { onShowTask(mark); };
    title.push_back(kit::Button(
        {.key = engine::ValueKey("tarvik.editor.task_file_banner_show_task_button." + mark.taskId),
         .child = engine::Text({.text = mark.taskId}),
         .onPressed = std::move(show),
         .variant = CoreButtonVariant::ghost,
         .size = CoreComponentSize::xs}));
  }
  return kit::Banner(
      {.key = engine::ValueKey("tarvik.editor.task_file_banner"),
       .title = engine::Wrap({.spacing = 8,
                              .runSpacing = 4,
                              .crossAxisAlignment = engine::WrapCrossAlignment::center,
                              .children = std::move(title)}),
       .description = engine::Text({.text = "저장은 그대로 됩니다."}),
       .variant = CoreBannerVariant::neutral,
       .emphasis = CoreBannerEmphasis::weak,
       .action = kit::Button({.key = engine::ValueKey("tarvik.editor.task_file_banner_close_button"),
                              .child = engine::Text({.text = "닫기"}),
                              .onPressed = props.onClose,
                              .variant = CoreButtonVariant::secondary,
                              .size = CoreComponentSize::sm}),
       .showIcon = true});
}

WidgetRef TarvikTaskFileBadge::build(engine::BuildContext& context) const {
  return engine::Semantics(
      {.key = engine::ValueKey("tarvik.tree.task_badge"),
       .properties = {.label = "작업 편집 대상"},
       .excludeSemantics = true,
       .child = engine::Text({.text = "◐", .style = labelMedium(context, LabelColour::onSurfaceVariant)})});
}

WidgetRef TarvikTaskInspector::build(engine::BuildContext& context) const {
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
       .spacing = 4,
       .children = {
           engine::SizedBox(
               {.height = 32,
                .child = engine::Align(
                    {.alignment = engine::Alignment::centerLeft(),
                     .child = engine::Text({.text = "작업",
                                            .style = labelMedium(context, LabelColour::onSurface)})})}),
           engine::Expanded({.child = kit::EmptyState({.key = engine::ValueKey("tarvik.inspector.empty"),
                                                       .title = engine::Text({.text = "선택된 작업이 없습니다"}),
                                                       .description = engine::Text(
                                                           {.text = "위임 목록에서 작업을 고르면 여기에 표시됩니다"}),
                                                       .variant = CoreEmptyStateVariant::normal,
                                                       .tone = CoreEmptyStateTone::neutral})}),
       }});
}

}  // namespace tarvik::views
