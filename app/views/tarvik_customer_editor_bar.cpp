#include "app/views/tarvik_customer_editor_bar.hpp"

#include "app/views/tarvik_account_header.hpp"
#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/control/filter.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"
#include "app/design/components/menu/dropdown_menu.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/popover.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <memory>

namespace tarvik::views {
namespace customer_editor_bar_detail {

using engine::WidgetList;
using engine::WidgetRef;

constexpr std::uint32_t kBorder = 0xFF31353C;
constexpr std::uint32_t kName = 0xFFF4F5F6;
constexpr std::uint32_t kTrack = 0xFF272B31;
constexpr std::uint32_t kSelectedSegment = 0xFF3C4249;
constexpr double kActionHeight = 32;
constexpr double kCaptionSize = 13;

CoreTextStyle coreText(double size, int weight, std::optional<CoreColor> color = std::nullopt) {
  return CoreTextStyle{.fontSize = size, .fontWeight = weight, .fontFamily = std::string(kTarvikPretendard),
                       .color = color};
}

WidgetRef aboveTooltip(std::string message, WidgetRef child) {
  return kit::Tooltip({.message = std::move(message), .child = std::move(child), .position = CoreTooltipPosition::top});
}

WidgetRef lucide(const char* name, double size) {
  return kit::Icon({.name = IconName{"lucide", name}, .style = CoreIconStyle{.size = size}});
}

WidgetRef badge(const std::string& text) {
  return kit::Badge(
      {.tone = CoreBadgeTone::neutral,
       .form = CoreBadgeForm::label,
       .size = CoreComponentSize::md,
       .label = engine::Text({.text = text, .maxLines = 1}),
       .icon = TarvikEditorIcon(TarvikEditorGlyph::neutralDot),
       .style = CoreBadgeStyle{.backgroundColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                               .foregroundColor = CoreColor(CoreColorToken::onSurfaceVariant),
                               .borderRadius = CoreBorderRadius::circular(4),
                               .padding = CoreEdgeInsets::symmetric(6, 0),
                               .height = 20,
                               .gap = CoreGapStyle{.gap = 4},
                               .textStyle = coreText(11, 500)}});
}

struct ActionSpec {
  std::string caption;
  std::function<void()> onPressed;
  const char* icon;
  bool compact;
  engine::Key key{};
  bool primary = false;
};

WidgetRef action(const ActionSpec& a) {
  CoreButtonStyle style{.borderRadius = CoreBorderRadius::circular(8),
                        .height = kActionHeight,
                        .labelStyle = coreText(kCaptionSize, 500),
                        .iconOnlyStyle = CoreIconStyle{.size = 14}};
  WidgetRef child;
  WidgetRef leading;
  if (a.compact) {
    style.width = kActionHeight;
    style.padding = CoreEdgeInsets::all(0);
    child = lucide(a.icon, 14);
  } else {
    style.padding = CoreEdgeInsets{.left = 12, .top = 4, .right = 12, .bottom = 4};
    child = tarvikButtonLabelSeat(a.caption, kCaptionSize);
    if (a.primary) leading = TarvikEditorIcon(TarvikEditorGlyph::globe);
  }
  return aboveTooltip(a.caption,
                      kit::Button({.key = a.key,
                                   .child = std::move(child),
                                   .leading = std::move(leading),
                                   .onPressed = a.onPressed,
                                   .variant = a.primary ? CoreButtonVariant::primary : CoreButtonVariant::ghost,
                                   .size = CoreComponentSize::sm,
                                   .shape = a.compact ? CoreButtonShape::square : CoreButtonShape::rectangle,
                                   .style = style}));
}

CoreFilterStyle modeFilterStyle() {
  return CoreFilterStyle{.toggleGroupStyle = CoreToggleGroupStyle{
                             .backgroundColor = CoreColor(kTrack),
                             .selectedItemColor = CoreColor(kSelectedSegment),
                             .borderRadius = CoreBorderRadius::circular(8),
                             .itemRadius = CoreBorderRadius::circular(6),
                             .padding = CoreEdgeInsets::all(3),
                             .labelPadding = CoreEdgeInsets::symmetric(8, 0),
                             .itemHeight = 26,
                             .itemSpacing = 2,
                             .labelTextStyle = coreText(kCaptionSize, 500),
                             .selectedLabelTextStyle = coreText(kCaptionSize, 600)}};
}

WidgetRef modeFilter(const TarvikCustomerEditorBar::Props& p, bool iconOnly) {
  using Filter = kit::Filter<TarvikCustomerEditorMode>;
  struct Mode {
    TarvikCustomerEditorMode value;
    const char* label;
    const char* icon;
  };
  std::vector<Filter::Item> items;
  for (const Mode& m : {Mode{TarvikCustomerEditorMode::chat, "대화", "messages-square"},
                        Mode{TarvikCustomerEditorMode::code, "코드", "code-xml"},
                        Mode{TarvikCustomerEditorMode::preview, "미리보기", "monitor"}}) {
    if (m.value == TarvikCustomerEditorMode::code && !p.codeAvailable) continue;
    Filter::Item item{.value = m.value, .label = m.label};
    if (iconOnly) {
      item.child = aboveTooltip(m.label, lucide(m.icon, 16));
      item.showLabel = false;
    }
    items.push_back(std::move(item));
  }
  auto onModeChanged = p.onModeChanged;
  return Filter({.key = engine::ValueKey(std::string("tarvik.customer.editor.mode")),
                 .variant = CoreFilterVariant::segmented,
                 .size = CoreComponentSize::md,
                 .value = p.mode,
                 .items = std::move(items),
                 .onChanged = [onModeChanged](const TarvikCustomerEditorMode& m) {
                   if (onModeChanged) onModeChanged(m);
                 },
                 .style = modeFilterStyle()});
}

WidgetRef switcherTrigger(const TarvikCustomerEditorBar::Props& p, bool compact, bool enabled) {
  WidgetList content{kit::Avatar({.initials = TarvikCustomerEditorBar::avatarText(p.appName),
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreAvatarShape::rounded,
                                  .style = CoreAvatarStyle{.diameter = 24,
                                                           .borderRadius = CoreBorderRadius::circular(6),
                                                           .initialsStyle = coreText(11, 500)}})};
  if (!compact) {
    engine::TextStyle name = tarvikInterfaceText(16, engine::FontWeight::w700, kName);
    name.letterSpacing = -0.16;
    name.height = 1.5;
    content.push_back(engine::Flexible(
        {.child = tarvikWholeUnitWidth({}, engine::Text({.text = p.appName,
                                                          .style = name,
                                                          .softWrap = false,
                                                          .overflow = engine::TextOverflow::ellipsis,
                                                          .maxLines = 1}))}));
  }
  content.push_back(tarvikArtworkPicture("assets/editor/customer-chevron.svg", 14, 14));
  return aboveTooltip(
      "앱 전환 · " + p.appName,
      kit::Button({.key = engine::ValueKey(std::string(TarvikCustomerEditorBar::kAppSwitcherKey)),
                   .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                         .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                         .spacing = 8,
                                         .children = std::move(content)}),
                   // The dropdown opens the menu; the button only has to be enabled.
                   .onPressed = enabled ? std::function<void()>([] {}) : std::function<void()>(),
                   .enabled = enabled,
                   .variant = CoreButtonVariant::ghost,
                   .size = CoreComponentSize::md,
                   .shape = CoreButtonShape::rectangle,
                   .style = CoreButtonStyle{.height = kActionHeight, .padding = CoreEdgeInsets::all(0)}}));
}

WidgetRef appSwitcher(const TarvikCustomerEditorBar::Props& p, bool compact, kit::PopoverController* controller) {
  const bool enabled = p.onSwitchApp && !p.apps.empty();
  WidgetRef trigger = switcherTrigger(p, compact, enabled);
  if (!enabled) return trigger;
  std::vector<kit::MenuEntry> items;
  for (const TarvikCustomerApp& app : p.apps) {
    const bool selected = app.id == p.appId;
    auto onSwitchApp = p.onSwitchApp;
    items.push_back(kit::MenuEntry{
        .label = app.name,
        .kind = CoreMenuItemKind::action,
        .tone = CoreMenuItemTone::neutral,
        .trailing = selected ? std::optional<std::string>("선택됨") : std::nullopt,
        .onSelected = std::make_shared<const std::function<void()>>([onSwitchApp, id = app.id] { onSwitchApp(id); }),
        .highlighted = selected,
        .radioMark = CoreMenuRadioMark::check});
  }
  return kit::DropdownMenu({.child = std::move(trigger), .items = std::move(items), .controller = controller});
}

}  // namespace customer_editor_bar_detail

std::ostream& operator<<(std::ostream& out, TarvikCustomerEditorMode mode) {
  switch (mode) {
    case TarvikCustomerEditorMode::chat: return out << "TarvikCustomerEditorMode.chat";
    case TarvikCustomerEditorMode::code: return out << "TarvikCustomerEditorMode.code";
    case TarvikCustomerEditorMode::preview: return out << "TarvikCustomerEditorMode.preview";
  }
  return out << "TarvikCustomerEditorMode(" << static_cast<int>(mode) << ")";
}

TarvikCustomerEditorBarFit TarvikCustomerEditorBar::fitFor(double width, double size13) {
  TarvikCustomerEditorBarFit fit;
  fit.largeText = size13 > 16;
  fit.compact = width < 1100 || (fit.largeText && width < 1300);
  fit.iconOnlyTabs = fit.largeText || width < 360;
  return fit;
}

std::string TarvikCustomerEditorBar::avatarText(std::string_view appName) {
  if (appName.empty()) return "앱";
  return TarvikAccountHeader::avatarLetter(appName);
}

namespace {

class CustomerEditorBarState final : public engine::State<TarvikCustomerEditorBar> {
 public:
  void dispose() override {
    popover_.dispose();
    State::dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    using namespace customer_editor_bar_detail;
    const double size13 = 13 * engine::MediaQuery::textScaleFactorOf(context);
    return engine::LayoutBuilder({.builder = [this, size13](engine::BuildContext&, const engine::BoxConstraints& c) {
      return buildRow(c.maxWidth, size13);
    }});
  }

 private:
  engine::WidgetRef buildRow(double width, double size13) {
    using namespace customer_editor_bar_detail;
    const TarvikCustomerEditorBar::Props& p = widget().props;
    const TarvikCustomerEditorBarFit fit = TarvikCustomerEditorBar::fitFor(width, size13);
    WidgetList row;
    row.push_back(engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = fit.compact ? 46 : width / 4},
                                          .child = appSwitcher(p, fit.compact, &popover_)}));
    if (!fit.compact) {
      row.push_back(badge(p.status));
      if (p.readOnly) row.push_back(badge(std::string(TarvikCustomerEditorBar::kReadOnly)));
    }
    row.push_back(engine::Spacer());
    row.push_back(modeFilter(p, fit.iconOnlyTabs));
    row.push_back(engine::Spacer());
    if (p.onViewCode && !fit.compact) {
      row.push_back(action({.caption = "코드 보기", .onPressed = p.onViewCode, .icon = "code-xml", .compact = false}));
    }
    if (p.onToggleHistory) {
      row.push_back(action({.caption = "변경 기록 " + std::to_string(p.historyCount),
                            .onPressed = p.onToggleHistory,
                            .icon = "history",
                            .compact = fit.compact,
                            .key = engine::ValueKey(std::string(TarvikCustomerEditorBar::kHistoryKey))}));
    }
    if (p.onPublish) {
      row.push_back(action({.caption = "업데이트 내보내기",
                            .onPressed = p.onPublish,
                            .icon = "globe",
                            .compact = fit.compact,
                            .primary = true}));
    }
    return engine::Container(
        {.height = TarvikCustomerEditorBar::kHeight,
         .padding = engine::EdgeInsets::symmetric(fit.compact ? 8 : 16, 0),
         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = engine::BorderSide{.color = engine::Color(kBorder)}}},
         .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                               .spacing = 8,
                               .children = std::move(row)})});
  }

  kit::PopoverController popover_;
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikCustomerEditorBar::createState() const {
  return std::make_unique<CustomerEditorBarState>();
}

}  // namespace tarvik::views
