#include "app/design/components/menu/menubar.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/menu/menu.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/data_scope.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/components/util/widget_states_data.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>

namespace tarvik::kit {

namespace menubar_detail {

constexpr CorePopoverPlacement kPlacement = CorePopoverPlacement::bottomStart;

class MenubarState final : public engine::State<Menubar> {
 public:
  void didUpdateWidget(const Menubar&) override {
    const auto count = static_cast<int>(widget().props.menus.size());
    if (activeIndex_ && *activeIndex_ >= count) activeIndex_.reset();
    if (handle_) handle_.markNeedsBuild();
  }

  void dispose() override {
    closing_ = {};
    if (handle_) handle_.dismissImmediately();
    handle_ = {};
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    ensureTriggerKeys();
    const ResolvedMenubar r = resolveMenubar(context);
    context.binding().scheduler().addPostFrameCallback(platform::bindWeak(weak_.weak(), [](MenubarState& self) {
      if (self.mounted()) self.syncEngine();
    }));

    engine::WidgetList triggers;
    for (int i = 0; i < static_cast<int>(widget().props.menus.size()); ++i) triggers.push_back(buildTrigger(i, r));
    engine::BoxDecoration decoration{.color = r.fill, .borderRadius = r.radius, .boxShadow = r.shadows};
    if (r.borderWidth > 0) decoration.border = engine::Border::all(r.stroke, r.borderWidth);
    engine::WidgetRef bar = engine::DecoratedBox(
        {.decoration = decoration,
         .child = engine::Padding(
             {.padding = r.padding,
              .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(triggers)})})});
    if ((r.blurRadius && *r.blurRadius > 0) || r.sheen) {
      bar = SurfaceBlur({.blur = r.blurRadius,
                         .saturation = r.saturation,
                         .backdropBrightness = r.backdropBrightness,
                         .sheen = r.sheen,
                         .refraction = r.refraction,
                         .borderRadius = r.radius,
                         .child = bar});
    }
    bar = engine::Semantics({.properties = {.role = engine::SemanticsRole::menuBar,
                                            .label = std::string(KuvoLocalizations::of(context).menubarLabel())},
                             .container = true,
                             .child = bar});
    return engine::TapRegion({.groupId = &groupId_, .child = bar});
  }

  /// The panel's content for menu `index`; empty when the index no longer exists.
  engine::WidgetRef buildPanel(int index) {
    const auto& menus = widget().props.menus;
    std::vector<MenuEntry> items;
    if (index >= 0 && index < static_cast<int>(menus.size())) {
      for (const CoreMenubarEntry& entry : menus[static_cast<std::size_t>(index)].entries) {
        items.push_back(MenuEntry{.label = entry.label,
                                  .kind = CoreMenuItemKind::action,
                                  .tone = CoreMenuItemTone::neutral,
                                  .onSelected = entry.onSelected,
                                  .disabled = !entry.enabled});
      }
    }
    return Menu({.items = std::move(items),
                 .style = CoreMenuStyle{.popupStyle = panelStyle_},
                 .onClose = [this] { setActiveIndex(std::nullopt); }});
  }

 private:
  void ensureTriggerKeys() {
    const std::size_t count = widget().props.menus.size();
    while (triggerKeys_.size() > count) triggerKeys_.pop_back();
    while (triggerKeys_.size() < count) triggerKeys_.push_back(std::make_unique<engine::GlobalKey>("menubar trigger"));
  }

  engine::WidgetRef buildTrigger(int i, const ResolvedMenubar& r) {
    const bool open = activeIndex_ == i;
    const CoreMenubarMenu& menu = widget().props.menus[static_cast<std::size_t>(i)];
    engine::WidgetRef button =
        Button({.key = *triggerKeys_[static_cast<std::size_t>(i)],
                .child = engine::Text({.text = menu.title, .style = open ? r.openLabelStyle : r.labelStyle}),
                .onPressed = [this, i] { handleMenuToggle(i); },
                .variant = CoreButtonVariant::menubar,
                .size = CoreComponentSize::md,
                .shape = CoreButtonShape::rectangle,
                .style = open ? r.openTriggerStyle : r.triggerStyle,
                .onHover = [this, i](bool hovered) { handleTriggerHover(i, hovered); },
                .hideFocusOutline = true});
    button = DataScope<WidgetStatesData>(
        {.value = open ? WidgetStatesData{{WidgetState::selected}} : WidgetStatesData{}, .child = button});
    return engine::Semantics({.properties = {.expanded = open}, .child = button});
  }

  void setActiveIndex(std::optional<int> value) {
    const auto count = static_cast<int>(widget().props.menus.size());
    if (value && (*value < 0 || *value >= count)) value.reset();
    if (value == activeIndex_ || !mounted()) return;
    setState([&] { activeIndex_ = value; });
  }

  void handleMenuToggle(int i) { setActiveIndex(activeIndex_ == i ? std::nullopt : std::optional(i)); }

  void handleTriggerHover(int i, bool hovered) {
    if (hovered && activeIndex_) setActiveIndex(i);
  }

  void syncEngine() {
    std::optional<int> wanted = activeIndex_;
    if (wanted && *wanted >= static_cast<int>(widget().props.menus.size())) wanted.reset();
    if (wanted == shownIndex_) return;
    if (handle_) handle_.close();
    if (wanted) {
      openMenuAt(*wanted);
    } else {
      // The close above clears the shown state when its future completes.
      shownIndex_.reset();
    }
  }

  void openMenuAt(int i) {
    engine::Element* anchor = triggerKeys_[static_cast<std::size_t>(i)]->currentContext();
    if (!anchor || !anchor->mounted()) return;
    const ResolvedMenubar r = resolveMenubar(context());
    panelStyle_ = r.panelStyle;
    const ResolvedPopup popup = resolvePopup(context(), r.panelStyle);
    const PopoverEntryHandle handle = PopoverOverlayHandler::show(
        CorePopoverPlacementToolkitExt::toPopoverAlignment(kPlacement),
        [weak = weak_.weak(), i](engine::BuildContext&) -> engine::WidgetRef {
          if (MenubarState* self = weak.get()) return self->buildPanel(i);
          return engine::SizedBox::shrink();
        },
        *anchor,
        {.anchorAlignment = CorePopoverPlacementToolkitExt::toAnchorAlignment(kPlacement),
         .dismissDuration = popup.dismissDuration,
         .fitViewportHeight = true,
         .follow = false,
         .modal = false,
         .offset = CorePopoverPlacementToolkitExt::toPopoverOffset(kPlacement, r.panelOffset),
         .regionGroupId = &groupId_,
         .showDuration = popup.showDuration});
    handle_ = handle;
    shownIndex_ = i;
    closing_ = handle.future().whenComplete([this, handle, i] {
      if (!mounted() || !(handle_ == handle)) return;
      handle_ = {};
      shownIndex_.reset();
      if (activeIndex_ == i) setActiveIndex(std::nullopt);
    });
  }

  const char groupId_ = 0;
  std::vector<std::unique_ptr<engine::GlobalKey>> triggerKeys_;
  PopoverEntryHandle handle_;
  platform::Subscription closing_;
  std::optional<int> shownIndex_;
  std::optional<int> activeIndex_;
  CorePopupStyle panelStyle_{};
  platform::WeakPtrFactory<MenubarState> weak_{this};
};

}  // namespace menubar_detail

ResolvedMenubar resolveMenubar(engine::BuildContext& context) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const ThemeData& surfaceTheme = resolveSurfaceTheme(context);
  const auto token = surfaceTheme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); };

  ResolvedMenubar r;
  r.padding = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets::all(4), g) * s;
  r.radius = engine::BorderRadius::circular(8);
  r.borderWidth = resolveSurfaceStrokeWidth(theme, 1);
  CoreColor fill(CoreColorToken::surfaceBright);
  if (token) fill = fill.scaleAlpha(CoreSurfaceTokenOpacityIn::opacityIn(*token, theme));
  r.fill = color(fill);
  r.stroke = resolveSurfaceStroke(surfaceTheme, color(CoreColor(CoreColorToken::outlineSubtle)), CoreSurfaceRole::functional);
  r.triggerStyle = CoreButtonStyle{.borderRadius = CoreBorderRadius::circular(8), .padding = CoreEdgeInsets::symmetric(12, 4)};
  r.openTriggerStyle = r.triggerStyle;
  r.openTriggerStyle.labelStyle = CoreTextStyle{.fontWeight = 500};
  r.panelStyle = CorePopupStyle{.padding = CoreEdgeInsets::all(6), .borderWidth = 0.0, .minWidth = 160.0};
  r.panelOffset = 4;
  CoreTextStyle label{.token = CoreTextStyleToken::labelLarge, .fontWeight = 400};
  r.labelStyle = CoreTextStyleToToolkit::toValue(label, theme, color(CoreColor(CoreColorToken::onSurface)));
  label.fontWeight = 500;
  r.openLabelStyle = CoreTextStyleToToolkit::toValue(label, theme, color(CoreColor(CoreColorToken::onSurface)));
  r.shadows = resolveInjectedCast(theme);
  if (r.fill.alpha() > 0) {
    if (token) {
      r.blurRadius = token->blurRadius;
      r.saturation = token->saturation;
      r.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    }
    r.sheen = resolveSurfaceSheen(surfaceTheme, CoreSurfaceRole::functional);
    r.refraction = surfaceTheme.surfaceRefraction();
  }
  return r;
}

std::unique_ptr<engine::StateBase> Menubar::createState() const {
  return std::make_unique<menubar_detail::MenubarState>();
}

}  // namespace tarvik::kit
