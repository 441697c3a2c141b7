#include "app/views/tarvik_tab_chip.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::views {

namespace {

struct ChipGeometry {
  double minHeight;
  double gap;
  double closeSquare;
  double closeIcon;
};

class TarvikTabChipState final : public engine::State<TarvikTabChip> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  void setHovered(bool value) {
    if (value != hovered_) setState([&] { hovered_ = value; });
  }
  void setFocused(bool value) {
    if (value != focused_) setState([&] { focused_ = value; });
  }
  bool hovered_ = false;
  bool focused_ = false;
};

engine::WidgetRef TarvikTabChipState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  const kit::ThemeData& theme = kit::Theme::of(context);
  const ResolvedColorScheme& scheme = theme.colorScheme();
  const auto color = [&](CoreColorToken token) {
    return kit::CoreColorToToolkit::toValue(scheme.resolve(CoreColor(token)));
  };
  const bool editor = p.variant == TarvikTabChipVariant::editor;
  const ChipGeometry g = editor ? ChipGeometry{36, 6, 20, 12} : ChipGeometry{32, 4, 26, 15};
  const engine::Color labelColor = color(p.selected ? CoreColorToken::onSurface : CoreColorToken::onSurfaceVariant);

  engine::TextStyle labelStyle;
  if (editor) {
    labelStyle = tarvikFontStyle(kTarvikGeistMono);
    labelStyle.fontSize = 12;
    labelStyle.fontWeight = engine::FontWeight::w400;
    labelStyle.height = 1.75;
    labelStyle.color = labelColor;
  } else {
    labelStyle = kit::CoreTextStyleToToolkit::toValue(theme.typography().labelMedium, theme, labelColor);
  }

  engine::WidgetList row;
  if (p.leading) row.push_back(p.leading);
  row.push_back(engine::Flexible({.child = engine::ConstrainedBox(
                                      {.constraints = engine::BoxConstraints{.maxWidth = p.maxLabelWidth},
                                       .child = engine::Text({.text = p.label,
                                                              .style = labelStyle,
                                                              .softWrap = false,
                                                              .overflow = engine::TextOverflow::ellipsis,
                                                              .maxLines = 1})})}));
  for (const auto& view : p.trailing) row.push_back(view);
  if (p.onClose) {
    engine::WidgetRef close = engine::Semantics(
        {.properties = {.label = p.closeLabel, .button = true},
         .child = kit::Button({.key = p.closeKey,
                               .child = kit::Icon({.name = {"lucide", "x"},
                                                   .style = CoreIconStyle{.size = g.closeIcon,
                                                                          .color = CoreColor(CoreColorToken::onSurfaceVariant)}}),
                               .onPressed = p.onClose,
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::xs,
                               .shape = CoreButtonShape::square,
                               .style = CoreButtonStyle{.height = g.closeSquare,
                                                        .width = g.closeSquare,
                                                        .minWidth = g.closeSquare,
                                                        .padding = CoreEdgeInsets::all(0)}})});
    if (!p.closeTooltip.empty()) close = kit::Tooltip({.message = p.closeTooltip, .child = close});
    row.push_back(engine::Opacity({.opacity = p.selected || hovered_ || focused_ ? 1.0 : 0.55, .child = close}));
  }

  const double right = editor ? 8 : (p.onClose ? 4 : 10);
  const double left = editor ? 12 : 10;
  engine::BoxDecoration decoration{
      .color = p.selected  ? color(CoreColorToken::surface)
               : hovered_ || focused_ ? color(CoreColorToken::surfaceContainerHigh)
                          : engine::Color::transparent()};
  std::optional<engine::BoxDecoration> mark;
  if (editor) {
    decoration.border = engine::Border{.right = {color(CoreColorToken::outlineVariant), 1}};
    if (p.selected) mark = engine::BoxDecoration{.border = engine::Border{.top = {color(CoreColorToken::primary), 2}}};
  } else {
    decoration.border = engine::Border{
        .bottom = {p.selected ? color(CoreColorToken::primary) : engine::Color::transparent(), 2}};
  }

  engine::WidgetRef chip = engine::Container(
      {.padding = engine::EdgeInsets::only(left, 0, right, 0),
       .decoration = decoration,
       .foregroundDecoration = mark,
       .constraints = engine::BoxConstraints{.minHeight = g.minHeight},
       .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = g.gap, .children = std::move(row)})});

  engine::WidgetRef input = engine::MouseRegion(
      {.onEnter = [this](const engine::PointerEvent&) { setHovered(true); },
       .onExit = [this](const engine::PointerEvent&) { setHovered(false); },
       .cursor = p.onTap ? engine::SystemMouseCursors::click : engine::MouseCursor::defer(),
       .child = engine::GestureDetector({.onTap = p.onTap, .behavior = engine::HitTestBehavior::opaque, .child = chip})});
  // A tab the keyboard reaches and Enter or Space selects; its focus looks like hover.
  input = engine::Focus({.onKeyEvent =
                             [onTap = p.onTap](engine::FocusNode&, const engine::KeyEvent& e) {
                               using K = engine::LogicalKeyboardKey;
                               if (!onTap || e.type != engine::KeyEventType::down || e.modifiers.any() ||
                                   (e.logicalKey != K::enter && e.logicalKey != K::space))
                                 return engine::KeyEventResult::ignored;
                               onTap();
                               return engine::KeyEventResult::handled;
                             },
                         .onFocusChange = [this](bool focused) { setFocused(focused); },
                         .canRequestFocus = static_cast<bool>(p.onTap),
                         .debugLabel = "TarvikTabChip",
                         .child = input});
  engine::SemanticsActionHandlers actions;
  if (p.onTap) actions[engine::SemanticsAction::tap] = p.onTap;
  return engine::Semantics({.properties = {.role = engine::SemanticsRole::tab, .selected = p.selected},
                            .actions = std::move(actions),
                            .container = true,
                            .child = input});
}

}  // namespace

std::unique_ptr<engine::StateBase> TarvikTabChip::createState() const { return std::make_unique<TarvikTabChipState>(); }

}  // namespace tarvik::views
