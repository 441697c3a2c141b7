#include "app/knowledge/views/knowledge_toolbar.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/knowledge/views/knowledge_palette.hpp"
#include "app/knowledge/views/knowledge_view_key.hpp"
#include "app/main_window/renewal_look.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "engine/editing/text_boundaries.hpp"
#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/media_query.hpp"

#include <algorithm>
#include <memory>

namespace tarvik {

namespace {

using engine::WidgetRef;

// The header's refresh glyph, a line icon on the views' 24-unit grid.
constexpr const char* kRefreshSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"#F4F5F6\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"M3 12a9 9 0 0 1 9-9a9.75 9.75 0 0 1 6.74 2.74L21 8\"/><path d=\"M21 3v5h-5\"/>"
    "<path d=\"M21 12a9 9 0 0 1-9 9a9.75 9.75 0 0 1-6.74-2.74L3 16\"/><path d=\"M8 16H3v5\"/></svg>";

const engine::Svg& refreshGlyph() {
  static const engine::Svg svg = engine::Svg::fromString(kRefreshSvg);
  return svg;
}

class ToolbarState final : public engine::State<KnowledgeToolbar> {
 public:
  void dispose() override { materials_.dispose(); }

  WidgetRef build(engine::BuildContext& context) override {
    const double threshold = KnowledgeToolbar::wideThreshold(context);
    const double tabHeight = std::max(32.0, 1.4 * 14 * engine::MediaQuery::textScaleFactorOf(context));
    // A sideways scroll view needs a bounded height: the group's own, segments and track.
    const kit::ResolvedToggleGroup group = kit::resolveToggleGroup(
        context, true, CoreComponentSize::md, kit::resolveFilter(context, true, tabStyle(tabHeight)).toggleGroupStyle);
    const CoreEdgeInsets track = group.containerStyle.padding.value_or(CoreEdgeInsets{});
    const double groupHeight = group.height + (track.top + track.bottom) * kit::Theme::of(context).scaling();
    return engine::LayoutBuilder(
        {.builder = [this, threshold, tabHeight, groupHeight](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          const double width = c.maxWidth;
          if (width >= threshold) {
            return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                .spacing = 12,
                                .children = {limited(identity(), 280), tabs(tabHeight), engine::Spacer(), materials(),
                                             reorganize(), trailing()}});
          }
          return engine::Column(
              {.mainAxisSize = engine::MainAxisSize::min,
               .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
               .spacing = 8,
               .children = {engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                         .spacing = 12,
                                         .children = {limited(identity(), std::min(0.38 * width, 280.0)),
                                                      engine::Expanded({.child = engine::SizedBox(
                                                                            {.height = groupHeight,
                                                                             .child = engine::SingleChildScrollView(
                                                                                 {.scrollDirection = engine::Axis::horizontal,
                                                                                  .child = tabs(tabHeight)})})})}}),
                            engine::Wrap({.alignment = engine::WrapAlignment::end,
                                          .spacing = 12,
                                          .runSpacing = 8,
                                          .crossAxisAlignment = engine::WrapCrossAlignment::center,
                                          .children = {materials(), reorganize(), trailing()}})}});
        }});
  }

 private:
  static WidgetRef limited(WidgetRef child, double maxWidth) {
    return engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = maxWidth}, .child = std::move(child)});
  }

  WidgetRef identity() {
    const std::string& title = widget().props.title;
    const std::string heading = title + " · 지식";
    return engine::Row(
        {.mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::center,
         .children = {kit::Avatar({.key = knowledgeKey("knowledge.project.avatar"),
                                   .initials = KnowledgeToolbar::avatarText(title),
                                   .size = CoreComponentSize::sm,
                                   .shape = CoreAvatarShape::rounded}),
                      engine::SizedBox({.width = 12}),
                      engine::Flexible({.child = kit::Tooltip({.message = heading,
                                                               .child = renewalText(heading, {.maxLines = 1,
                                                                                              .size = 16,
                                                                                              .weight = engine::FontWeight::w700}),
                                                               .position = CoreTooltipPosition::top})})}});
  }

  WidgetRef tabs(double height) {
    const auto& props = widget().props;
    std::vector<kit::Filter<int>::Item> items;
    for (std::size_t i = 0; i < props.tabs.size(); ++i) items.push_back({.value = static_cast<int>(i), .label = props.tabs[i]});
    return kit::Filter<int>({.key = knowledgeKey("knowledge.tabs"),
                             .variant = CoreFilterVariant::segmented,
                             .size = CoreComponentSize::md,
                             .value = props.selectedTab,
                             .items = std::move(items),
                             .onChanged = [onTab = props.onTab](const int& tab) { if (onTab) onTab(tab); },
                             .style = tabStyle(height)});
  }

  static CoreFilterStyle tabStyle(double height) {
    return CoreFilterStyle{.toggleGroupStyle = CoreToggleGroupStyle{.itemHeight = height}};
  }

  WidgetRef materials() {
    const auto& props = widget().props;
    const bool enabled = !props.documents.empty() && !props.organizing;
    WidgetRef chip = kit::Chip(
        {.key = knowledgeKey("knowledge.materials"),
         .label = "문서 " + std::to_string(props.documents.size()) + "편",
         .leading = renewalText("재료", {.color = KnowledgePalette::mutedText, .maxLines = 1, .size = 13,
                                         .weight = engine::FontWeight::w600}),
         .trailing = views::tarvikArtworkPicture("assets/settings/terminal-chip-chevron-selected.svg", 14, 14),
         .onPressed = enabled ? std::function<void()>([this] { materials_.show(); }) : nullptr,
         .enabled = enabled,
         .color = CoreChipColor::neutral,
         .variant = CoreChipVariant::outlined,
         .emphasis = CoreChipEmphasis::high,
         .size = CoreChipSize::md,
         .shape = CoreChipShape::rounded});
    // A disabled chip opens nothing, so it is not a menu trigger at all.
    if (!enabled) return chip;
    std::vector<kit::MenuEntry> entries;
    for (const KnowledgeDocument& document : props.documents) {
      entries.push_back({.label = document.title,
                         .kind = CoreMenuItemKind::action,
                         .tone = CoreMenuItemTone::neutral,
                         .onSelected = std::make_shared<const std::function<void()>>(
                             [onDocument = props.onDocument, document] { if (onDocument) onDocument(document); })});
    }
    return kit::DropdownMenu({.child = std::move(chip), .items = std::move(entries), .controller = &materials_});
  }

  WidgetRef reorganize() {
    const auto& props = widget().props;
    return kit::Button(
        {.key = knowledgeKey("knowledge.reorganize"),
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                               .crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .spacing = 6,
                               .children = {engine::SvgPicture({.svg = refreshGlyph(), .width = 16, .height = 16}),
                                            renewalText(props.organizing ? "정리 멈추기" : "다시 정리",
                                                        {.maxLines = 1, .weight = engine::FontWeight::w600})}}),
         .onPressed = props.onReorganize,
         .variant = CoreButtonVariant::secondary,
         .size = CoreComponentSize::md,
         .shape = CoreButtonShape::rectangle,
         .style = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(10), .height = 40}});
  }

  WidgetRef trailing() {
    const auto& trailing = widget().props.trailing;
    return trailing ? trailing : engine::SizedBox({});
  }

  kit::PopoverController materials_;
};

}  // namespace

std::unique_ptr<engine::StateBase> KnowledgeToolbar::createState() const { return std::make_unique<ToolbarState>(); }

double KnowledgeToolbar::wideThreshold(engine::BuildContext& context) {
  return 960 * engine::MediaQuery::textScaleFactorOf(context) * kit::Theme::of(context).scaling();
}

std::string KnowledgeToolbar::avatarText(const std::string& title) {
  if (title.empty()) return "?";
  return title.substr(0, static_cast<std::size_t>(engine::TextBoundaries::of(title).offsetAfterCharacters(1)));
}

}  // namespace tarvik
