#include "app/customer/editor/customer_editor_toolbar.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/tooltip.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

namespace {

using Mode = views::TarvikCustomerEditorMode;

constexpr engine::Color kToolbarLine{0xFF31353C};
constexpr std::uint32_t kToolbarTrack = 0xFF272B31;
constexpr std::uint32_t kToolbarSelected = 0xFF3C4249;
constexpr engine::Color kStatusEditFill{0xFF1E2F4D};
constexpr engine::Color kStatusEditText{0xFF7FB8FD};
constexpr engine::Color kStatusIdleFill{0xFF272B31};
constexpr engine::Color kStatusIdleText{0xFFB1B5BA};
constexpr double kToolbarReadOnlyWidth = 600;

CoreTextStyle toolbarCoreText(double size, int weight) {
  return CoreTextStyle{.fontSize = size, .fontWeight = weight, .fontFamily = std::string(views::kTarvikPretendard)};
}

engine::WidgetRef toolbarLucide(const char* name, double size) {
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = size}});
}

engine::WidgetRef toolbarBadge(engine::Key key, const std::string& text, engine::Color fill, engine::Color colour) {
  return engine::Container(
      {.key = std::move(key),
       .height = 24,
       .alignment = engine::Alignment::center(),
       .padding = engine::EdgeInsets::symmetric(10, 0),
       .decoration = engine::BoxDecoration{.color = fill, .borderRadius = engine::BorderRadius::circular(12)},
       .child = engine::Text({.text = text,
                              .style = customerTextStyle({.color = colour, .height = 1.2, .size = 12,
                                                          .weight = engine::FontWeight::w600}),
                              .softWrap = false,
                              .overflow = engine::TextOverflow::ellipsis,
                              .maxLines = 1})});
}

engine::WidgetRef modeSwitch(const CustomerEditorToolbar& toolbar) {
  using Filter = kit::Filter<Mode>;
  std::vector<Filter::Item> items{Filter::Item{.value = Mode::chat, .label = "대화"}};
  if (toolbar.props.onOpenCode) items.push_back(Filter::Item{.value = Mode::code, .label = "코드"});
  items.push_back(Filter::Item{.value = Mode::preview, .label = "미리보기"});
  const CustomerEditorToolbar self = toolbar;
  return Filter(
      {.key = engine::ValueKey(std::string("editor.mode")),
       .variant = CoreFilterVariant::segmented,
       .size = CoreComponentSize::md,
       .value = toolbar.mode(),
       .items = std::move(items),
       .onChanged = [self](const Mode& mode) { self.choose(mode); },
       .style = CoreFilterStyle{.toggleGroupStyle = CoreToggleGroupStyle{
                                    .backgroundColor = CoreColor(kToolbarTrack),
                                    .selectedItemColor = CoreColor(kToolbarSelected),
                                    .borderRadius = CoreBorderRadius::circular(8),
                                    .itemRadius = CoreBorderRadius::circular(6),
                                    .padding = CoreEdgeInsets::all(3),
                                    .labelPadding = CoreEdgeInsets::symmetric(10, 0),
                                    .itemHeight = 26,
                                    .itemSpacing = 2,
                                    .labelTextStyle = toolbarCoreText(13, 500),
                                    .selectedLabelTextStyle = toolbarCoreText(13, 600)}}});
}

engine::WidgetRef historyToggle(const CustomerEditorToolbar::Props& p, bool compact) {
  const std::string caption = "변경 기록 " + std::to_string(p.revisionCount);
  const engine::Key key = engine::ValueKey(std::string("editor.history.toggle"));
  if (!compact) return CustomerButton({.key = key, .label = caption, .onPressed = p.onHistory, .quiet = true, .height = 32});
  return kit::Tooltip(
      {.message = caption,
       .child = kit::Button({.key = key,
                             .child = toolbarLucide("history", 16),
                             .onPressed = p.onHistory,
                             .variant = CoreButtonVariant::ghost,
                             .size = CoreComponentSize::sm,
                             .shape = CoreButtonShape::square,
                             .style = CoreButtonStyle{.height = 32, .width = 32, .padding = CoreEdgeInsets::all(0)}})});
}

}  // namespace

Mode CustomerEditorToolbar::mode() const {
  if (props.codeMode) return Mode::code;
  return props.previewMode ? Mode::preview : Mode::chat;
}

void CustomerEditorToolbar::choose(Mode chosen) const {
  if (chosen == Mode::code) {
    if (props.onOpenCode) props.onOpenCode();
    return;
  }
  if (props.onPreviewChanged) props.onPreviewChanged(chosen == Mode::preview);
}

engine::WidgetRef CustomerEditorToolbar::build(engine::BuildContext& context) const {
  const engine::Key barKey = engine::ValueKey(std::string("editor.appbar"));
  if (props.appName) {
    const CustomerEditorToolbar self = *this;
    return views::TarvikCustomerEditorBar({.key = barKey,
                                           .appName = *props.appName,
                                           .appId = props.appId,
                                           .apps = props.apps,
                                           .onSwitchApp = props.onSwitchApp,
                                           .mode = mode(),
                                           .status = props.status,
                                           .readOnly = props.codeMode,
                                           .codeAvailable = static_cast<bool>(props.onOpenCode),
                                           .historyCount = props.revisionCount,
                                           .onModeChanged = [self](Mode m) { self.choose(m); },
                                           .onViewCode = props.onOpenCode,
                                           .onToggleHistory = props.onHistory,
                                           .onPublish = props.onShare});
  }
  const double textScale = engine::MediaQuery::textScaleFactorOf(context);
  const CustomerEditorToolbar self = *this;
  return engine::LayoutBuilder({.builder = [self, textScale, barKey](engine::BuildContext&,
                                                                       const engine::BoxConstraints& constraints) {
    const Props& p = self.props;
    const double width = constraints.maxWidth;
    const bool compact = compactFor(width, textScale);
    engine::WidgetList row;
    if (compact) {
      row.push_back(engine::Expanded({.child = engine::SingleChildScrollView(
                                          {.key = engine::ValueKey(std::string("editor.mode.strip")),
                                           .scrollDirection = engine::Axis::horizontal,
                                           .child = modeSwitch(self)})}));
    } else {
      row.push_back(toolbarBadge(engine::ValueKey(std::string("editor.status")), p.status,
                                 p.canEdit ? kStatusEditFill : kStatusIdleFill,
                                 p.canEdit ? kStatusEditText : kStatusIdleText));
      if (p.codeMode && width >= kToolbarReadOnlyWidth) {
        row.push_back(toolbarBadge(engine::ValueKey(std::string("editor.read-only")), "읽기 전용", kStatusIdleFill,
                                   kStatusIdleText));
      }
      row.push_back(engine::Spacer());
      row.push_back(modeSwitch(self));
      row.push_back(engine::Spacer());
    }
    if (p.onHistory) row.push_back(historyToggle(p, compact));
    if (p.onShare) {
      row.push_back(kit::Tooltip(
          {.message = "공유",
           .child = CustomerButton({.key = engine::ValueKey(std::string("editor.export")),
                                    .label = "공유",
                                    .onPressed = p.onShare,
                                    .primary = true,
                                    .height = 32,
                                    .leading = toolbarLucide("link", 14)})}));
    }
    return engine::Container(
        {.key = barKey,
         .height = kHeight,
         .padding = engine::EdgeInsets::symmetric(16, 0),
         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{
                                                                          kToolbarLine, 1, engine::BorderStyle::solid}}},
         .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .spacing = 8,
                               .children = std::move(row)})});
  }});
}

}  // namespace tarvik
