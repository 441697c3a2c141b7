#include "app/design/components/overlay/dialog.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/layout/shrink_wrap_scroll.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/safe_area.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <chrono>

namespace tarvik::kit {

namespace dialog_detail {

using engine::BuildContext;
using engine::WidgetRef;

engine::Color toolkit(const ThemeData& theme, const CoreColor& color) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(color));
}

class OwnedDialogContentElement;

}  // namespace dialog_detail

/// Holds the `Dialog` a routed panel shows; every new configuration notifies.
class DialogConfigNotifier final : public engine::ChangeNotifier {
 public:
  explicit DialogConfigNotifier(engine::WidgetRef dialog) : dialog_(std::move(dialog)) {}
  const engine::WidgetRef& dialog() const { return dialog_; }
  void set(engine::WidgetRef dialog) {
    dialog_ = std::move(dialog);
    notifyListeners();
  }

  /// The owner left the tree. The routed copy of its content points into the owner's
  /// state (its text controllers, focus nodes and callbacks), so it leaves the tree now,
  /// while that state still lives, rather than with the route's closing animation.
  void ownerGone();
  bool isOwnerGone() const { return ownerGone_; }
  void setHolder(dialog_detail::OwnedDialogContentElement* holder) { holder_ = holder; }
  dialog_detail::OwnedDialogContentElement* holder() const { return holder_; }

 private:
  engine::WidgetRef dialog_;
  dialog_detail::OwnedDialogContentElement* holder_ = nullptr;
  bool ownerGone_ = false;
};

namespace dialog_detail {

/// Where a route shows its owner's dialog: its child, until the owner goes.
class OwnedDialogContent final : public engine::ProxyWidget {
 public:
  struct Props {
    std::shared_ptr<DialogConfigNotifier> content;
    WidgetRef child;
  };
  explicit OwnedDialogContent(Props p) : ProxyWidget(), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::Element> createElement() const override;
  Props props;
};

class OwnedDialogContentElement final : public engine::ProxyElement {
 public:
  using ProxyElement::ProxyElement;

  void mount(engine::Element* parent, engine::Slot slot) override {
    content()->setHolder(this);
    ProxyElement::mount(parent, slot);
  }
  void unmount() override {
    if (content()->holder() == this) content()->setHolder(nullptr);
    ProxyElement::unmount();
  }

  /// Takes the content out of the tree and unmounts it at once.
  void release() {
    if (!child_) return;
    engine::Element& child = *child_;
    deactivateChild(std::move(child_));
    if (std::unique_ptr<engine::Element> taken = owner()->takeInactive(child)) {
      std::function<void(engine::Element&)> unmountAll = [&](engine::Element& e) {
        e.visitChildren(unmountAll);
        e.unmount();
      };
      unmountAll(*taken);
    }
    markNeedsBuild();
  }

 protected:
  WidgetRef build() override {
    if (content()->isOwnerGone()) return engine::SizedBox::shrink();
    return ProxyElement::build();
  }

 private:
  DialogConfigNotifier* content() const { return static_cast<const OwnedDialogContent&>(widget()).props.content.get(); }
};

std::unique_ptr<engine::Element> OwnedDialogContent::createElement() const {
  return std::make_unique<OwnedDialogContentElement>(WidgetRef::unowned(*this));
}

/// Marks the page of a dialog route; it carries no data, so dependants never rebuild.
class DialogOverlayMarker final : public engine::InheritedWidget {
 public:
  struct Props {
    WidgetRef child{};
  };
  explicit DialogOverlayMarker(Props p) : InheritedWidget(), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return false; }
  Props props;
};

/// Wraps every dialog page: publishes itself as the overlay the content lives in.
class DialogOverlayWrapper final : public engine::StatefulWidget {
 public:
  struct Props {
    WidgetRef child{};
  };
  explicit DialogOverlayWrapper(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DialogOverlayWrapperState final : public engine::State<DialogOverlayWrapper>, public OverlayHandlerStateMixin {
 public:
  WidgetRef build(BuildContext&) override {
    return OverlayHandlerScope({.handler = this, .child = DialogOverlayMarker({.child = widget().props.child})});
  }
};

std::unique_ptr<engine::StateBase> DialogOverlayWrapper::createState() const {
  return std::make_unique<DialogOverlayWrapperState>();
}

/// Scales the panel from 0.9 with an ease-out curve (ease-in when closing) and fades it in
/// with an ease-out curve through the surface fade, so glass inside can take the fade over.
class DialogOpenTransition final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::AnimationRef<double> animation{};
    double openScale = 0.9;
    WidgetRef child{};
  };
  explicit DialogOpenTransition(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DialogOpenTransitionState final : public engine::State<DialogOpenTransition> {
 public:
  void initState() override { bind(); }
  void didUpdateWidget(const DialogOpenTransition& old) override {
    if (old.props.animation != widget().props.animation) bind();
  }
  void dispose() override {
    curved_.reset();
    opacity_.reset();
  }
  WidgetRef build(BuildContext&) override {
    const double from = widget().props.openScale;
    auto curved = curved_;
    return engine::AnimatedBuilder(
        {.animation = curved_,
         .builder = [curved, from](BuildContext&, const WidgetRef& child) -> WidgetRef {
           return engine::Transform::scale(from + (1 - from) * curved->value(), child);
         },
         .child = SurfaceFadeHost({.animation = opacity_, .child = widget().props.child})});
  }

 private:
  void bind() {
    static const engine::CurveRef easeOut = std::make_shared<engine::Cubic>(0, 0, 0.58, 1);
    static const engine::CurveRef easeIn = std::make_shared<engine::Cubic>(0.42, 0, 1, 1);
    curved_ = std::make_shared<engine::CurvedAnimation>(widget().props.animation, easeOut, easeIn);
    opacity_ = std::make_shared<engine::CurvedAnimation>(widget().props.animation, easeOut);
  }
  std::shared_ptr<engine::CurvedAnimation> curved_;
  std::shared_ptr<engine::CurvedAnimation> opacity_;
};

std::unique_ptr<engine::StateBase> DialogOpenTransition::createState() const {
  return std::make_unique<DialogOpenTransitionState>();
}

WidgetRef buildKuvoDialogTransitions(const engine::AnimationRef<double>& animation, WidgetRef child,
                                     BuildContext& context) {
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
  engine::MediaQueryData data = media ? *media : engine::MediaQueryData{};
  const double keyboard = data.viewInsets.bottom;
  data.viewInsets = {};
  const ResolvedDialog r = resolveDialog(context, std::nullopt);
  return engine::FocusScope(
      {.autofocus = false,
       .child = engine::Padding(
           {.padding = engine::EdgeInsets::only(0, 0, 0, keyboard),
            .child = engine::MediaQuery(
                {.data = data,
                 .child = engine::Center(
                     {.child = DialogOpenTransition(
                          {.animation = animation, .openScale = r.openScale, .child = std::move(child)})})})})});
}

/// The body's clip: its own box widened by `outset` on every side.
class ContentClipper final : public engine::CustomClipper<engine::Rect> {
 public:
  explicit ContentClipper(double outset) : outset_(outset) {}
  engine::Rect getClip(engine::Size size) const override {
    return engine::Rect::fromLTWH(-outset_, -outset_, size.width + 2 * outset_, size.height + 2 * outset_);
  }
  bool shouldReclip(const engine::CustomClipper<engine::Rect>& old) const override {
    return static_cast<const ContentClipper&>(old).outset_ != outset_;
  }

 private:
  double outset_;
};

bool isFlexibleAction(const WidgetRef& action) { return action.as<engine::Flexible>() != nullptr; }

WidgetRef buildActions(const ResolvedDialog& r, const engine::WidgetList& actions) {
  if (std::any_of(actions.begin(), actions.end(), isFlexibleAction)) {
    return engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::end,
                        .mainAxisSize = engine::MainAxisSize::max,
                        .crossAxisAlignment = engine::CrossAxisAlignment::center,
                        .spacing = r.actionsSpacing,
                        .children = actions});
  }
  return engine::Wrap({.direction = engine::Axis::horizontal,
                       .alignment = engine::WrapAlignment::end,
                       .spacing = r.actionsSpacing,
                       .runAlignment = engine::WrapAlignment::start,
                       .runSpacing = r.actionsRunSpacing,
                       .crossAxisAlignment = engine::WrapCrossAlignment::center,
                       .children = actions});
}

}  // namespace dialog_detail

ResolvedDialog resolveDialog(engine::BuildContext& context, const std::optional<CoreDialogStyle>& dialogStyle) {
  using namespace dialog_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const CoreDialogStyle style = resolveStyleChain(CoreDialogStyle{}, {dialogStyle});
  const ThemeData& surfaceTheme = resolveSurfaceTheme(context);
  const auto token = surfaceTheme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));

  ResolvedDialog r;
  r.panelColor = toolkit(theme, style.panelColor.value_or(CoreColor(CoreColorToken::surfaceBright)));
  std::optional<double> opacity = style.panelOpacity;
  if (!opacity && token) opacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);
  if (opacity) r.panelColor = r.panelColor.withOpacity(*opacity);
  r.contentColor = toolkit(theme, CoreColor(CoreColorToken::onSurface));
  r.borderColor = resolveSurfaceStroke(
      surfaceTheme, toolkit(theme, style.panelBorderColor.value_or(CoreColor(CoreColorToken::outlineSubtle))),
      CoreSurfaceRole::functional);
  r.borderWidth = resolveSurfaceStrokeWidth(theme, style.panelBorderWidth.value_or(1));
  r.borderRadius =
      CoreBorderRadiusToToolkit::toValue(style.panelBorderRadius.value_or(CoreBorderRadius::circular(20)), g) * s;
  r.panelPaddingInsets =
      CoreEdgeInsetsToToolkit::toGeometry(style.panelPadding.value_or(CoreEdgeInsets{.left = 24, .top = 24, .right = 24, .bottom = 20}), g) * s;
  r.minWidth = 280 * s;
  r.maxWidth = style.panelMaxWidth.value_or(560) * s;
  r.blurRadius = style.panelBlur;
  if (!r.blurRadius && token) r.blurRadius = token->blurRadius;
  if (token) {
    r.saturation = token->saturation;
    r.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
  }
  r.sheen = resolveSurfaceSheen(surfaceTheme, CoreSurfaceRole::functional);
  static const std::vector<CoreShadowLayer> kShadow{CoreShadowLayer{
      .blurRadius = 64, .inset = false, .offsetX = 0, .offsetY = 24, .opacity = 0.125, .spreadRadius = 0}};
  const std::vector<CoreShadowLayer>& layers = style.panelBoxShadow ? *style.panelBoxShadow : kShadow;
  r.shadows = CoreShadowLayersToToolkit::toValue(
      layers, toolkit(theme, style.panelShadowColor.value_or(CoreColor(CoreColorToken::shadow))), g);
  r.translucent = r.panelColor.alpha() < 255;
  r.rimShadows = resolveSurfaceRim(context, layers);
  r.barrierFill = toolkit(theme, style.barrierColor.value_or(CoreColor(CoreColorToken::scrim)))
                      .scaleAlpha(style.barrierOpacity.value_or(0.3));
  r.sectionGap = CoreGapStyle{.gap = 14}.merge(style.sectionGapStyle);
  r.actionsGap = CoreGapStyle{.gap = 20}.merge(style.actionsGapStyle);
  r.actionsSpacing = style.actionSpacing.value_or(8) * s;
  r.actionsRunSpacing = 8 * s;
  r.contentClipOutset = 4 * s;
  r.screenInset = 16 * s;
  r.openDuration = resolveMotionDuration(context, std::chrono::milliseconds(200));
  const CoreColor onSurface(CoreColorToken::onSurface);
  r.titleTextStyle = CoreTextStyleToToolkit::toValue(theme.typography().titleLarge.merge(style.titleStyle), theme,
                                                     toolkit(theme, onSurface));
  r.contentTextStyle =
      CoreTextStyleToToolkit::toValue(theme.typography().bodyMedium.merge(style.contentStyle), theme,
                                      toolkit(theme, CoreColor(CoreColorToken::onSurfaceVariant)));
  // A colour inside the style's own text styles wins over the defaults.
  if (style.titleStyle && style.titleStyle->color) r.titleTextStyle.color = toolkit(theme, *style.titleStyle->color);
  if (style.contentStyle && style.contentStyle->color)
    r.contentTextStyle.color = toolkit(theme, *style.contentStyle->color);
  return r;
}

void DialogConfigNotifier::ownerGone() {
  if (ownerGone_) return;
  ownerGone_ = true;
  if (holder_) holder_->release();
}

// --- route ---

std::string DialogRoute::barrierLabel() const {
  if (engine::NavigatorState* navigator = this->navigator())
    return std::string(KuvoLocalizations::of(navigator->context()).dismissLabel());
  return "Dismiss";
}

bool DialogRoute::didPop(const std::any& result) {
  const bool popped = RawDialogRoute::didPop(result);
  if (popped) completed();
  return popped;
}

void DialogRoute::dispose() {
  RawDialogRoute::dispose();
  completed();
}

void DialogRoute::completed() {
  if (auto callback = std::exchange(onComplete_, nullptr)) callback();
}

std::shared_ptr<DialogRoute> createDialogRoute(std::optional<engine::Color> barrierColor, bool barrierDismissible,
                                               DialogBuilder builder, engine::BuildContext& context,
                                               std::optional<CoreDialogStyle> dialogStyle,
                                               engine::NavigatorState& navigator) {
  using namespace dialog_detail;
  // Themes and scoped data both travel as inherited themes.
  const engine::CapturedThemes themes = engine::CapturedThemes::capture(context, &navigator.context());
  const ResolvedDialog r = resolveDialog(context, dialogStyle);
  engine::RawDialogRoute::Options options;
  options.pageBuilder = [themes, builder](BuildContext&, const engine::AnimationRef<double>&,
                                          const engine::AnimationRef<double>&) -> WidgetRef {
    return engine::SafeArea({.child = themes.wrap(engine::Builder({.builder = [builder](BuildContext& page) {
                               const ResolvedDialog inPage = resolveDialog(page, std::nullopt);
                               return WidgetRef(engine::Padding(
                                   {.padding = engine::EdgeInsets::all(inPage.screenInset),
                                    .child = DialogOverlayWrapper({.child = engine::Builder({.builder = builder})})}));
                             }}))});
  };
  options.transitionBuilder = [themes](BuildContext& c, const engine::AnimationRef<double>& animation,
                                       const engine::AnimationRef<double>&, WidgetRef child) -> WidgetRef {
    return themes.wrap(buildKuvoDialogTransitions(animation, std::move(child), c));
  };
  options.barrierDismissible = barrierDismissible;
  options.barrierColor = barrierColor.value_or(r.barrierFill);
  options.transitionDuration = r.openDuration;
  return std::make_shared<DialogRoute>(std::move(options), std::move(dialogStyle));
}

void closeDialogRouteOf(engine::BuildContext& context, std::any result) {
  engine::ModalRoute* route = engine::ModalRoute::of(context);
  if (!route || !route->isActive() || !route->navigator()) return;
  if (route->isCurrent()) {
    route->navigator()->pop(std::move(result));
  } else {
    route->navigator()->removeRoute(route->shared_from_this());
  }
}

std::shared_ptr<DialogRoute> showDialog(DialogBuilder builder, engine::BuildContext& context,
                                        ShowDialogOptions options) {
  engine::NavigatorState& navigator = engine::Navigator::of(context, /*rootNavigator=*/true);
  auto route = createDialogRoute(options.barrierColor, options.barrierDismissible, std::move(builder), context,
                                 options.dialogStyle, navigator);
  navigator.push(route);
  return route;
}

bool DialogOverlayHandler::isDialogOverlay(engine::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<dialog_detail::DialogOverlayMarker>() != nullptr;
}

// --- panel ---

engine::WidgetRef DialogContent::build(engine::BuildContext& context) const {
  using namespace dialog_detail;
  const ResolvedDialog r = resolveDialog(context, props.style);

  engine::WidgetList titleRow{engine::Expanded(
      {.child = engine::Semantics({.container = true,
                                   .child = engine::DefaultTextStyle::merge(context, r.titleTextStyle, props.title)})})};
  if (props.trailing) {
    titleRow.push_back(Gap({.style = r.sectionGap}));
    titleRow.push_back(props.trailing);
  }
  engine::WidgetList column{
      engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::start,
                   .mainAxisSize = engine::MainAxisSize::max,
                   .crossAxisAlignment = engine::CrossAxisAlignment::center,
                   .children = std::move(titleRow)}),
      Gap({.style = r.sectionGap}),
      engine::Flexible(
          {.fit = engine::FlexFit::loose,
           .child = engine::ClipRect(
               {.clipper = std::make_shared<ContentClipper>(r.contentClipOutset),
                .clipBehavior = engine::Clip::hardEdge,
                .child = ShrinkWrapScrollView(
                   {.clipBehavior = engine::Clip::none,
                    .child = engine::DefaultTextStyle::merge(context, r.contentTextStyle, props.content)})})}),
  };
  if (props.actions && !props.actions->empty()) {
    column.push_back(Gap({.style = r.actionsGap}));
    column.push_back(buildActions(r, *props.actions));
  }

  engine::BoxDecoration decoration{.color = r.panelColor, .borderRadius = r.borderRadius};
  if (r.borderWidth > 0) decoration.border = engine::Border::all(r.borderColor, r.borderWidth);
  if (!r.translucent) decoration.boxShadow = r.shadows;
  engine::TextStyle base = engine::DefaultTextStyle::of(context).props.style;
  base.color = r.contentColor;
  WidgetRef panel = engine::DecoratedBox(
      {.decoration = decoration,
       .child = engine::Padding(
           {.padding = r.panelPaddingInsets,
            .child = engine::IconTheme::merge(
                context, {.color = r.contentColor},
                engine::DefaultTextStyle({.style = base,
                                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                   .children = std::move(column)})}))})});
  panel = InsetShadow({.shadows = r.rimShadows, .borderRadius = r.borderRadius, .child = panel});
  panel = engine::ConstrainedBox(
      {.constraints = {.minWidth = r.minWidth, .maxWidth = r.maxWidth, .minHeight = 0, .maxHeight = engine::kInfinity},
       .child = panel});
  panel = wrapInSurfaceMaterial(context,
                                {.blur = r.blurRadius,
                                 .saturation = r.saturation,
                                 .backdropBrightness = r.backdropBrightness,
                                 .sheen = r.sheen,
                                 .refraction = Theme::of(context).surfaceRefraction(),
                                 .borderRadius = r.borderRadius,
                                 .shadows = r.shadows,
                                 .castShadows = r.translucent},
                                panel);
  return KuvoSemantics({.role = CoreSemanticRole::dialog, .container = true, .explicitChildNodes = true, .child = panel});
}

// --- declarative dialog ---

std::unique_ptr<engine::StateBase> Dialog::createState() const { return std::make_unique<DialogState>(); }

DialogState::DialogState() = default;
DialogState::~DialogState() = default;

void DialogState::initState() {
  if (!widget().props.open) return;
  context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
    DialogState* self = weak.get();
    if (!self || !self->mounted()) return;
    if (DialogOverlayHandler::isDialogOverlay(self->context())) {
      if (!self->insideOverlay_) self->setState([self] { self->insideOverlay_ = true; });
      return;
    }
    if (self->widget().props.open && !self->routeShown_) self->showDialogRoute();
  });
}

void DialogState::showDialogRoute() {
  routeShown_ = true;
  auto content = std::make_shared<DialogConfigNotifier>(context().widgetRef());
  content_ = content;
  const Dialog::Props& p = widget().props;
  const ResolvedDialog r = resolveDialog(context(), p.style);
  engine::NavigatorState& navigator = engine::Navigator::of(context(), /*rootNavigator=*/true);
  const std::optional<CoreDialogStyle> style = p.style;
  auto route = createDialogRoute(
      r.barrierFill, static_cast<bool>(p.onDismiss),
      [content, style](engine::BuildContext&) -> engine::WidgetRef {
        return dialog_detail::OwnedDialogContent(
            {.content = content,
             .child = engine::ListenableBuilder(
                 {.listenable = content.get(),
                  .builder = [content, style](engine::BuildContext&, const engine::WidgetRef&) {
                    const auto* dialog = content->dialog().as<Dialog>();
                    return engine::WidgetRef(DialogContent({.title = dialog->props.title,
                                                            .content = dialog->props.content,
                                                            .trailing = dialog->props.trailing,
                                                            .actions = dialog->props.actions,
                                                            .style = style}));
                  }})});
      },
      context(), style, navigator);
  route_ = route;
  route->setOnComplete([weak = weak_.weak(), content, rawRoute = route.get()] {
    DialogState* self = weak.get();
    if (self && self->content_ == content) self->content_.reset();
    if (!self || self->route_.get() != rawRoute) return;
    self->route_.reset();
    self->routeShown_ = false;
    // Ended by the user, not by the owner: tell the owner so it can clear `open`.
    if (self->mounted() && self->widget().props.open && self->widget().props.onDismiss) self->widget().props.onDismiss();
  });
  navigator.push(route);
}

namespace dialog_detail {

void closeRoute(const std::shared_ptr<DialogRoute>& route) {
  if (!route || !route->isActive() || !route->navigator()) return;
  if (route->isCurrent()) route->navigator()->pop();
  else route->navigator()->removeRoute(route);
}

}  // namespace dialog_detail

void DialogState::dismissDialog() {
  if (!mounted()) return;
  std::shared_ptr<DialogRoute> route = std::move(route_);
  route_.reset();
  content_.reset();
  dialog_detail::closeRoute(route);
  routeShown_ = false;
}

void DialogState::didUpdateWidget(const Dialog& oldWidget) {
  if (insideOverlay_) return;
  // Inside a dialog page the panel is drawn in place, however the dialog was first built:
  // a route of its own would show it twice.
  if (DialogOverlayHandler::isDialogOverlay(context())) {
    insideOverlay_ = true;
    return;
  }
  const bool open = widget().props.open;
  if (open && oldWidget.props.open && routeShown_ && !updatePending_) {
    updatePending_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      DialogState* self = weak.get();
      if (!self) return;
      self->updatePending_ = false;
      if (!self->mounted() || !self->widget().props.open || !self->route_ || !self->route_->isActive() ||
          !self->content_)
        return;
      self->content_->set(self->context().widgetRef());
    });
  } else if (open && !oldWidget.props.open && !routeShown_) {
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      DialogState* self = weak.get();
      if (self && self->mounted() && self->widget().props.open && !self->routeShown_) self->showDialogRoute();
    });
  } else if (!open && oldWidget.props.open && routeShown_) {
    dismissDialog();
  }
}

void DialogState::dispose() {
  std::shared_ptr<DialogRoute> route = std::move(route_);
  route_.reset();
  if (content_) content_->ownerGone();
  content_.reset();
  if (routeShown_ && route) {
    engine::Scheduler& scheduler = context().binding().scheduler();
    scheduler.addPostFrameCallback([route] { dialog_detail::closeRoute(route); });
    scheduler.scheduleFrame();
  }
  routeShown_ = false;
}

engine::WidgetRef DialogState::build(engine::BuildContext& context) {
  const Dialog::Props& p = widget().props;
  if (!insideOverlay_ && !DialogOverlayHandler::isDialogOverlay(context)) return engine::SizedBox::shrink();
  if (!p.open) return engine::SizedBox::shrink();
  return DialogContent({.title = p.title, .content = p.content, .trailing = p.trailing, .actions = p.actions, .style = p.style});
}

}  // namespace tarvik::kit
