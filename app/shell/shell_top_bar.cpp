#include "app/shell/shell_top_bar.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <memory>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr double kTopBarActionHeight = 32;

engine::Key topBarKey(const char* value) { return engine::ValueKey(std::string(value)); }

engine::Color topBarColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

CoreTextStyle topBarText(double size, int weight, std::string_view family = views::kTarvikPretendard) {
  return CoreTextStyle{.fontSize = size, .fontWeight = weight, .fontFamily = std::string(family)};
}

WidgetRef topBarTooltip(std::string message, WidgetRef child,
                        CoreTooltipPosition position = CoreTooltipPosition::bottom) {
  return kit::Tooltip({.message = std::move(message),
                       .child = std::move(child),
                       .position = position,
                       .showDelay = std::chrono::milliseconds(150),
                       .hideDelay = std::chrono::milliseconds(150)});
}

/// The run and deploy buttons: the icon alone when compact, else icon and label.
WidgetRef topBarAction(const char* key, const char* label, views::TarvikEditorGlyph glyph, bool primary, bool compact,
                       std::function<void()> onPressed) {
  CoreButtonStyle style{.borderRadius = CoreBorderRadius::circular(8),
                        .height = kTopBarActionHeight,
                        .labelStyle = topBarText(13, 500)};
  WidgetRef child;
  WidgetRef leading;
  if (compact) {
    style.width = kTopBarActionHeight;
    style.padding = CoreEdgeInsets::all(0);
    child = views::TarvikEditorIcon(glyph);
  } else {
    style.padding = CoreEdgeInsets{.left = 10, .top = 4, .right = 12, .bottom = 4};
    child = engine::Text({.text = label, .maxLines = 1});
    leading = views::TarvikEditorIcon(glyph);
  }
  return topBarTooltip(
      label, engine::Semantics({.properties = {.label = std::string(label), .button = true},
                                .child = kit::Button({.key = topBarKey(key),
                                                      .child = std::move(child),
                                                      .leading = std::move(leading),
                                                      .onPressed = std::move(onPressed),
                                                      .variant = primary ? CoreButtonVariant::primary
                                                                         : CoreButtonVariant::ghost,
                                                      .size = CoreComponentSize::sm,
                                                      .shape = compact ? CoreButtonShape::square
                                                                       : CoreButtonShape::rectangle,
                                                      .style = style})}));
}

WidgetRef topBarBranch(engine::BuildContext& context, const std::string& branch, std::function<void()> onBranch) {
  engine::TextStyle mono{.color = topBarColor(context, CoreColorToken::onSurface),
                         .fontFamily = std::string(views::kTarvikGeistMono),
                         .fontSize = 12.5};
  WidgetRef content = engine::Row(
      {.mainAxisSize = engine::MainAxisSize::min,
       .crossAxisAlignment = engine::CrossAxisAlignment::center,
       .spacing = 6,
       .children = {views::TarvikEditorIcon(views::TarvikEditorGlyph::gitBranch),
                    engine::Flexible({.child = engine::Text({.text = branch,
                                                             .style = mono,
                                                             .softWrap = false,
                                                             .overflow = engine::TextOverflow::ellipsis,
                                                             .maxLines = 1})}),
                    views::TarvikEditorIcon(views::TarvikEditorGlyph::branchChevron)}});
  return engine::ConstrainedBox(
      {.constraints = engine::BoxConstraints{.maxWidth = 230},
       .child = topBarTooltip("소스 제어 · " + branch,
                              kit::Button({.key = topBarKey("tarvik.top_bar.branch"),
                                           .child = std::move(content),
                                           .onPressed = std::move(onBranch),
                                           .enabled = true,
                                           .variant = CoreButtonVariant::ghost,
                                           .size = CoreComponentSize::sm,
                                           .style = CoreButtonStyle{.height = kTopBarActionHeight,
                                                                    .padding = CoreEdgeInsets::symmetric(8, 0)}}))});
}

WidgetRef topBarStatus(const std::string& label, bool healthy) {
  return kit::Badge({.key = topBarKey("tarvik.top_bar.status"),
                     .tone = CoreBadgeTone::neutral,
                     .form = CoreBadgeForm::label,
                     .size = CoreComponentSize::md,
                     .label = engine::Text({.text = label, .maxLines = 1}),
                     .icon = views::TarvikEditorIcon(healthy ? views::TarvikEditorGlyph::successDot
                                                             : views::TarvikEditorGlyph::neutralDot),
                     .style = CoreBadgeStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                                             .foregroundColor = CoreColor(CoreColorToken::onSurfaceVariant),
                                             .borderRadius = CoreBorderRadius::circular(4),
                                             .padding = CoreEdgeInsets::symmetric(6, 0),
                                             .height = 20,
                                             .gap = CoreGapStyle{.gap = 4},
                                             .textStyle = topBarText(11, 500)}});
}

WidgetRef topBarViewSwitch(TarvikWorkspaceView current, std::function<void(TarvikWorkspaceView)> onView) {
  using Filter = kit::Filter<TarvikWorkspaceView>;
  std::vector<Filter::Item> items;
  for (const auto view : {TarvikWorkspaceView::chat, TarvikWorkspaceView::code, TarvikWorkspaceView::preview}) {
    items.push_back({.value = view, .label = std::string(workspaceViewLabel(view))});
  }
  return Filter({.key = topBarKey("tarvik.top_bar.mode"),
                 .variant = CoreFilterVariant::segmented,
                 .value = current,
                 .items = std::move(items),
                 .onChanged =
                     [current, onView = std::move(onView)](const TarvikWorkspaceView& view) {
                       if (view != current && onView) onView(view);
                     },
                 .style = CoreFilterStyle{.toggleGroupStyle = CoreToggleGroupStyle{
                                              .borderRadius = CoreBorderRadius::circular(8),
                                              .itemRadius = CoreBorderRadius::circular(6),
                                              .padding = CoreEdgeInsets::all(3),
                                              .labelPadding = CoreEdgeInsets::symmetric(10, 0),
                                              .itemHeight = 26,
                                              .itemSpacing = 2,
                                              .labelTextStyle = topBarText(13, 500),
                                              .selectedLabelTextStyle = topBarText(13, 600)}}});
}

WidgetRef topBarPanelButton(bool open, bool compact, std::function<void()> onPressed) {
  CoreButtonStyle style{.borderRadius = CoreBorderRadius::circular(8),
                        .height = kTopBarActionHeight,
                        .labelStyle = topBarText(13, 500)};
  WidgetRef child;
  WidgetRef leading;
  if (compact) {
    style.width = kTopBarActionHeight;
    style.padding = CoreEdgeInsets::all(0);
    child = views::TarvikEditorIcon(views::TarvikEditorGlyph::listChecks);
  } else {
    style.padding = CoreEdgeInsets{.left = 10, .top = 4, .right = 12, .bottom = 4};
    child = engine::Text({.text = "작업 현황", .maxLines = 1});
    leading = views::TarvikEditorIcon(views::TarvikEditorGlyph::listChecks);
  }
  return engine::Semantics(
      {.properties = {.label = std::string(open ? "작업 현황 닫기" : "작업 현황 열기"), .toggled = open, .button = true},
       .child = kit::Button({.key = topBarKey("tarvik.top_bar.right_panel"),
                             .child = std::move(child),
                             .leading = std::move(leading),
                             .onPressed = std::move(onPressed),
                             .variant = open ? CoreButtonVariant::secondary : CoreButtonVariant::ghost,
                             .size = CoreComponentSize::sm,
                             .shape = compact ? CoreButtonShape::square : CoreButtonShape::rectangle,
                             .style = style})});
}

WidgetRef topBarRow(engine::BuildContext& context, const TarvikShellTopBar::Props& p, double width) {
  const bool compact = width < TarvikShellTopBar::kCompactBelow;
  const double gap = compact ? 4.0 : 8.0;
  // Two equal halves around the view switch: the left one holds identity, branch and
  // status and the gap after them, the right one the gap and the actions. A flexible
  // branch beside flexible gaps in one row would leave unclaimed room at the bar's end.
  WidgetList left;
  if (p.showIdentity && p.identity) {
    left.push_back(engine::ConstrainedBox(
        {.constraints = engine::BoxConstraints{.maxWidth = compact ? 60.0 : 250.0}, .child = p.identity}));
    if (p.branch && !compact) {
      left.push_back(engine::Text({.text = "/",
                                   .style = engine::TextStyle{.color = topBarColor(context, CoreColorToken::outline),
                                                              .fontSize = 14}}));
    }
  }
  // The branch takes the room left over, up to its own limit of 230.
  if (p.branch && !compact) {
    left.push_back(engine::Flexible({.flex = 1000, .child = topBarBranch(context, *p.branch, p.onBranch)}));
  }
  if (p.statusLabel && !compact) left.push_back(topBarStatus(*p.statusLabel, p.statusHealthy));
  left.push_back(engine::Spacer());

  WidgetList right{engine::Spacer()};
  if (p.onRightPanel) right.push_back(topBarPanelButton(p.rightPanelOpen, compact, p.onRightPanel));
  if (p.onRun) {
    right.push_back(topBarAction("tarvik.top_bar.run", "실행", views::TarvikEditorGlyph::play, false, compact, p.onRun));
  }
  if (p.onDeploy) {
    right.push_back(
        topBarAction("tarvik.top_bar.deploy", "배포", views::TarvikEditorGlyph::globe, true, compact, p.onDeploy));
  }

  WidgetList row;
  row.push_back(engine::Expanded({.child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                         .spacing = gap,
                                                         .children = std::move(left)})}));
  row.push_back(topBarViewSwitch(p.view, p.onView));
  if (p.onSplit) {
    row.push_back(topBarTooltip(
        TarvikShellTopBar::splitTooltip(p.view),
        kit::Button({.key = topBarKey("tarvik.top_bar.split"),
                     .child = views::TarvikEditorIcon(views::TarvikEditorGlyph::columns2),
                     .onPressed = p.onSplit,
                     .variant = CoreButtonVariant::ghost,
                     .size = CoreComponentSize::sm,
                     .shape = CoreButtonShape::square,
                     .style = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(8),
                                              .height = kTopBarActionHeight,
                                              .width = kTopBarActionHeight,
                                              .padding = CoreEdgeInsets::all(0)}})));
  }
  row.push_back(engine::Expanded({.child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                         .spacing = gap,
                                                         .children = std::move(right)})}));
  return engine::Container(
      {.key = topBarKey("tarvik.top_bar"),
       .height = TarvikShellTopBar::kHeight,
       .padding = engine::EdgeInsets::symmetric(compact ? 8 : 12, 0),
       .decoration =
           engine::BoxDecoration{.color = topBarColor(context, CoreColorToken::surface),
                                 .border = engine::Border{.bottom = engine::BorderSide{
                                                              .color = topBarColor(context, CoreColorToken::outlineVariant)}}},
       .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                             .spacing = gap,
                             .children = std::move(row)})});
}

class WorkspaceIdentityState final : public engine::State<TarvikWorkspaceIdentity> {
 public:
  void dispose() override { popover_.dispose(); }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    std::vector<kit::MenuEntry> items;
    for (const auto& project : p.projects) {
      const bool open = p.path && project.path == *p.path;
      auto onPick = p.onPick;
      items.push_back(kit::MenuEntry{
          .label = project.name,
          .kind = CoreMenuItemKind::action,
          .trailing = open ? std::optional<std::string>("선택됨") : std::nullopt,
          .onSelected = std::make_shared<const std::function<void()>>([onPick, path = project.path] {
            if (onPick) onPick(path);
          }),
          .highlighted = open});
    }
    if (!items.empty()) {
      kit::MenuEntry divider;
      divider.kind = CoreMenuItemKind::divider;
      items.push_back(std::move(divider));
    }
    auto onAdd = p.onAddProject;
    items.push_back(kit::MenuEntry{.label = "프로젝트 추가",
                                   .kind = CoreMenuItemKind::action,
                                   .onSelected = std::make_shared<const std::function<void()>>([onAdd] {
                                     if (onAdd) onAdd();
                                   })});

    engine::TextStyle nameStyle{.color = topBarColor(context, CoreColorToken::onSurface),
                                .fontFamily = std::string(views::kTarvikPretendard),
                                .fontSize = p.inSidebar ? 15.0 : 14.0,
                                .fontWeight = engine::FontWeight::w600};
    WidgetList content{kit::Avatar({.initials = firstCharacterOf(p.name),
                                    .shape = CoreAvatarShape::rounded,
                                    .style = CoreAvatarStyle{.diameter = 24,
                                                             .borderRadius = CoreBorderRadius::circular(6),
                                                             .initialsStyle = topBarText(11, 600)}})};
    WidgetRef name = engine::Text(
        {.text = p.name, .style = nameStyle, .softWrap = false, .overflow = engine::TextOverflow::ellipsis, .maxLines = 1});
    content.push_back(p.inSidebar ? engine::Expanded({.child = std::move(name)})
                                  : engine::Flexible({.child = std::move(name)}));
    if (!p.inSidebar) content.push_back(views::TarvikEditorIcon(views::TarvikEditorGlyph::projectChevron));

    WidgetRef button = kit::Button(
        {.key = topBarKey(p.inSidebar ? "tarvik.sidebar.project" : "tarvik.top_bar.project"),
         .child = engine::Row({.mainAxisSize = p.inSidebar ? engine::MainAxisSize::max : engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .spacing = p.inSidebar ? 10.0 : 8.0,
                               .children = std::move(content)}),
         // The dropdown opens the menu; the button only has to be enabled.
         .onPressed = [] {},
         .variant = CoreButtonVariant::ghost,
         .size = CoreComponentSize::md,
         .style = CoreButtonStyle{.height = p.inSidebar ? 40.0 : kTopBarActionHeight,
                                  .padding = CoreEdgeInsets::symmetric(6, 0)},
         .alignment = engine::Alignment::centerLeft(),
         .expand = p.inSidebar});
    // Beside the button, so that it never covers the menu that opens below it.
    return topBarTooltip("프로젝트 전환 · " + p.name,
                         kit::DropdownMenu({.child = std::move(button), .items = std::move(items), .controller = &popover_}),
                         CoreTooltipPosition::right);
  }

 private:
  kit::PopoverController popover_;
};

}  // namespace

std::string_view workspaceViewLabel(TarvikWorkspaceView view) {
  switch (view) {
    case TarvikWorkspaceView::chat: return "채팅";
    case TarvikWorkspaceView::code: return "코드";
    case TarvikWorkspaceView::preview: return "미리보기";
  }
  return "";
}

std::string firstCharacterOf(const std::string& name) {
  if (name.empty()) return "?";
  return name.substr(0, static_cast<std::size_t>(engine::TextBoundaries::of(name).offsetAfterCharacters(1)));
}

std::unique_ptr<engine::StateBase> TarvikWorkspaceIdentity::createState() const {
  return std::make_unique<WorkspaceIdentityState>();
}

std::string TarvikShellTopBar::splitTooltip(TarvikWorkspaceView view) {
  return view == TarvikWorkspaceView::code ? "편집기 오른쪽으로 분할" : "미리보기와 나눠 보기";
}

engine::WidgetRef TarvikShellTopBar::build(engine::BuildContext&) const {
  return engine::LayoutBuilder({.builder = [p = props](engine::BuildContext& context, const engine::BoxConstraints& c) {
    return topBarRow(context, p, c.maxWidth);
  }});
}

}  // namespace tarvik
