#include "app/design/components/components/infra/surface_fade.hpp"

#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/transitions.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

namespace surface_fade_detail {

/// The panel's opacity: the host animation's value while no surface claims the fade,
/// else fully opaque (fully transparent at 0). Listeners hear both the animation and the
/// claims, so the transition repaints when claims come and go.
class PanelFadeOpacity final : public engine::Animation<double> {
 public:
  PanelFadeOpacity(engine::AnimationRef<double> animation, std::shared_ptr<SurfaceFadeClaims> claims)
      : animation_(std::move(animation)), claims_(std::move(claims)) {}

  double value() const override {
    const double v = animation_ ? animation_->value() : 1.0;
    if (claims_->count() < 1) return v;
    return v > 0 ? 1.0 : 0.0;
  }
  engine::AnimationStatus status() const override {
    return animation_ ? animation_->status() : engine::AnimationStatus::completed;
  }
  platform::Subscription addListener(std::function<void()> listener) override {
    auto fromAnimation = animation_ ? std::make_shared<platform::Subscription>(animation_->addListener(listener))
                                    : std::make_shared<platform::Subscription>();
    auto fromClaims = claims_->disposed() ? std::make_shared<platform::Subscription>()
                                          : std::make_shared<platform::Subscription>(claims_->addListener(listener));
    return platform::Subscription([fromAnimation, fromClaims] {
      fromAnimation->cancel();
      fromClaims->cancel();
    });
  }
  platform::Subscription addStatusListener(std::function<void(engine::AnimationStatus)> listener) override {
    return animation_ ? animation_->addStatusListener(std::move(listener)) : platform::Subscription();
  }

 private:
  engine::AnimationRef<double> animation_;
  std::shared_ptr<SurfaceFadeClaims> claims_;
};

class SurfaceFadeHostState final : public engine::State<SurfaceFadeHost> {
 public:
  void initState() override { panel_ = std::make_shared<PanelFadeOpacity>(widget().props.animation, claims_); }
  void didUpdateWidget(const SurfaceFadeHost& old) override {
    if (old.props.animation != widget().props.animation) {
      panel_ = std::make_shared<PanelFadeOpacity>(widget().props.animation, claims_);
    }
  }
  void dispose() override { claims_->dispose(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    auto animation = widget().props.animation;
    auto claims = claims_;
    auto fade = engine::FadeTransition({.opacity = panel_, .child = widget().props.child});
    return engine::AnimatedBuilder({.animation = animation,
                                    .builder = [animation, claims](engine::BuildContext&, const engine::WidgetRef& child) {
                                      const double v = animation ? animation->value() : 1.0;
                                      return engine::WidgetRef(SurfaceFadeScope(
                                          {.opacity = std::clamp(v, 0.0, 1.0), .claims = claims, .child = child}));
                                    },
                                    .child = fade});
  }

 private:
  std::shared_ptr<SurfaceFadeClaims> claims_ = std::make_shared<SurfaceFadeClaims>();
  std::shared_ptr<PanelFadeOpacity> panel_;
};

class SurfaceFadeAdopterState final : public engine::State<SurfaceFadeAdopter> {
 public:
  void initState() override { synchronise(); }
  void didUpdateWidget(const SurfaceFadeAdopter&) override { synchronise(); }
  void dispose() override {
    if (held_) held_->release();
    held_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    std::optional<double> opacity;
    if (held_ && p.scope) opacity = p.scope->props.opacity;
    return SurfaceFadeScope({.opacity = 1, .claims = nullptr, .child = p.builder(context, opacity)});
  }

 private:
  void synchronise() {
    const auto& p = widget().props;
    std::shared_ptr<SurfaceFadeClaims> target = p.claim && p.scope ? p.scope->props.claims : nullptr;
    if (target == held_) return;
    if (held_) held_->release();
    held_ = std::move(target);
    if (held_) held_->claim();
  }

  std::shared_ptr<SurfaceFadeClaims> held_;
};

/// The render box of `SurfaceFadeBox`.
class SurfaceFadeRender final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    double progress = 1;
    engine::WidgetRef child{};
  };
  explicit SurfaceFadeRender(Props p) : SingleChildRenderObjectWidget(), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderSurfaceFadeBox>(props.progress);
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<RenderSurfaceFadeBox&>(r).setProgress(props.progress);
  }
  Props props;
};

int alphaOf(double progress) { return int(std::lround(progress * 255)); }

}  // namespace surface_fade_detail

void SurfaceFadeClaims::claim() {
  if (disposed()) return;
  if (count_++ == 0) notifyListeners();
}

void SurfaceFadeClaims::release() {
  if (disposed()) return;
  if (count_-- == 1) notifyListeners();
}

void SurfaceFadeClaims::dispose() {
  if (!disposed()) ChangeNotifier::dispose();
}

bool SurfaceFadeScope::updateShouldNotify(const engine::InheritedWidget& oldWidget) const {
  const auto& old = static_cast<const SurfaceFadeScope&>(oldWidget);
  // NaN compares unequal to itself, so a NaN opacity always notifies.
  return !(old.props.opacity == props.opacity) || old.props.claims != props.claims;
}

const SurfaceFadeScope* SurfaceFadeScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SurfaceFadeScope>();
  return scope && scope->props.claims ? scope : nullptr;
}

std::vector<engine::BoxShadow> fadeShadows(const std::vector<engine::BoxShadow>& shadows, std::optional<double> fade) {
  if (!fade || *fade >= 1 || shadows.empty()) return shadows;
  std::vector<engine::BoxShadow> faded;
  faded.reserve(shadows.size());
  for (engine::BoxShadow shadow : shadows) {
    shadow.color = shadow.color.scaleAlpha(*fade);
    faded.push_back(shadow);
  }
  return faded;
}

std::unique_ptr<engine::StateBase> SurfaceFadeHost::createState() const {
  return std::make_unique<surface_fade_detail::SurfaceFadeHostState>();
}

std::unique_ptr<engine::StateBase> SurfaceFadeAdopter::createState() const {
  return std::make_unique<surface_fade_detail::SurfaceFadeAdopterState>();
}

int RenderSurfaceFadeBox::alpha() const { return surface_fade_detail::alphaOf(progress()); }

engine::WidgetRef SurfaceFadeBox::build(engine::BuildContext&) const {
  const double progress = std::clamp(props.progress, 0.0, 1.0);
  return engine::ExcludeSemantics(
      {.excluding = surface_fade_detail::alphaOf(progress) == 0,
       .child = surface_fade_detail::SurfaceFadeRender({.progress = progress, .child = props.child})});
}

}  // namespace tarvik::kit
