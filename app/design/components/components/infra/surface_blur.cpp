#include "app/design/components/components/infra/surface_blur.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/surface_backdrop.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/components/infra/surface_sheen_painter.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/surface/core_surface_backdrop_pass.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"

#include <cmath>

namespace tarvik::kit {

const ThemeData& resolveSurfaceTheme(engine::BuildContext& context) { return Theme::of(context); }

std::optional<double> surfaceDrawnBlur(std::optional<double> blur, const std::optional<CoreSurfaceRefraction>& refraction) {
  if (!blur) return std::nullopt;
  double drawn = *blur;
  if (refraction && !SurfaceRefractionProgram::isShaderFilterSupported()) drawn += refraction->fallbackBlurAdd;
  if (!(drawn > 0)) return std::nullopt;
  return drawn;
}

bool surfaceDrawsBackdropPass(std::optional<double> blur, const std::optional<CoreSurfaceRefraction>& refraction) {
  return surfaceDrawnBlur(blur, refraction).has_value();
}

std::optional<double> resolveSurfaceFrost(engine::BuildContext& context) {
  (void)Theme::maybeOf(context);
  return std::nullopt;
}

bool SurfaceDepth::updateShouldNotify(const engine::InheritedWidget& old) const {
  return static_cast<const SurfaceDepth&>(old).props.depth != props.depth;
}

int SurfaceDepth::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<SurfaceDepth>();
  return scope ? scope->props.depth : 0;
}

std::unique_ptr<engine::StateBase> SurfaceBlur::createState() const { return std::make_unique<SurfaceBlurState>(); }

SurfaceBlurState::SurfaceBlurState() = default;
SurfaceBlurState::~SurfaceBlurState() = default;

void SurfaceBlurState::didChangeDependencies() { requestRefraction(); }

void SurfaceBlurState::dispose() { tasks_.reset(); }

void SurfaceBlurState::didUpdateWidget(const SurfaceBlur&) { requestRefraction(); }

void SurfaceBlurState::requestRefraction() {
  const ThemeData* theme = Theme::maybeOf(context());
  const bool wanted = widget().props.refraction || (theme && theme->surfaceBodyShade());
  if (!wanted || refractionRequested_ || !SurfaceRefractionProgram::isShaderFilterSupported()) return;
  refractionRequested_ = true;
  if (auto loaded = SurfaceRefractionProgram::loaded()) {
    program_ = std::move(loaded);
    return;
  }
  auto load = [](platform::WeakPtr<SurfaceBlurState> self) -> awaitable<void> {
    auto program = co_await SurfaceRefractionProgram::warmUp();
    if (!program || !self || !self->mounted()) co_return;
    self->setState([&] { self->program_ = std::move(program); });
  };
  // The load itself is shared and goes on; only this surface's wait ends with it.
  if (!tasks_) tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "kit.surface");
  tasks_->spawn(load(weak_.weak()));
}

const engine::ImageFilter& SurfaceBlurState::materialFor(const MaterialKey& key) {
  if (material_ && materialKey_ == key) return *material_;
  const auto& [blur, saturation, brightness] = key;
  engine::ImageFilter filter = engine::ImageFilter::blur(blur, blur);
  const double s = saturation.value_or(1.0);
  const double k = brightness.value_or(1.0);
  if (s != 1.0 || k != 1.0) {
    filter = engine::ImageFilter::compose(engine::ImageFilter::matrix(backdropColorMatrix(k, s)), filter);
  }
  material_ = std::make_shared<const engine::ImageFilter>(filter);
  materialKey_ = key;
  return *material_;
}

engine::WidgetRef SurfaceBlurState::backdropPass(engine::BuildContext& context, double blur,
                                                 const engine::BorderRadius& radii, std::optional<double> fade) {
  const auto& p = widget().props;
  const double f = fade.value_or(1.0);
  // A surface faded out entirely reads no backdrop at all.
  if (std::lround(f * 255) == 0) return engine::SizedBox({.width = 0, .height = 0});
  (void)resolveSurfaceFrost(context);
  const CoreSurfaceBackdropPass pass = CoreSurfaceBackdropPass{
      .blur = blur,
      .saturation = p.saturation,
      .brightness = p.backdropBrightness,
      .refraction = p.refraction,
      .bodyShade = 0,
  }.dissolvedAt(f);
  const engine::ImageFilter& material = materialFor({pass.blur, pass.saturation, pass.brightness});

  if (program_ && (pass.refraction || !(pass.bodyShade <= 0))) {
    const auto* media = engine::MediaQuery::maybeOf(context);
    return SurfaceBackdrop({.values = {.material = material,
                                       .program = program_,
                                       .refraction = pass.refraction,
                                       .bodyShade = pass.bodyShade,
                                       .cornerRadius = radii.topLeft.x,
                                       .devicePixelRatio = media ? media->devicePixelRatio : 1.0},
                            .child = engine::SizedBox({})});
  }
  return engine::BackdropFilter({.filter = material,
                                 .blendMode = engine::BlendMode::srcOver,
                                 .enabled = true,
                                 .child = engine::SizedBox({})});
}

engine::WidgetRef SurfaceBlurState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  const std::optional<double> fade = p.fadeOpacity;
  const int depth = SurfaceDepth::of(context);
  const engine::BorderRadius radii =
      p.borderRadius ? BorderRadiusExtension::optionallyResolve(*p.borderRadius, context) : engine::BorderRadius{};
  const std::optional<double> blur = surfaceDrawnBlur(p.blur, p.refraction);

  engine::WidgetRef content = engine::KeyedSubtree({.key = childKey_, .child = p.child});
  if (fade) content = SurfaceFadeBox({.progress = *fade, .child = content});

  if (blur) {
    content = Stacks({
        .alignment = CoreAlignment{-1, -1},
        .fit = CoreStackFit::passthrough,
        .clip = CoreClipBehavior::hardEdge,
        .children = {Position({.top = 0,
                               .right = 0,
                               .bottom = 0,
                               .left = 0,
                               .child = engine::ClipRRect({.borderRadius = radii,
                                                           .clipBehavior = engine::Clip::antiAlias,
                                                           .child = backdropPass(context, *blur, radii, fade)})}),
                     content},
    });
  }

  if (p.sheen) {
    const ResolvedSurfaceSheen& sheen = *p.sheen;
    content = engine::CustomPaint({
        .foregroundPainter = std::make_shared<SurfaceSheenPainter>(SurfaceSheenPainter::Props{
            .borderRadius = radii,
            .width = sheen.width,
            .lightColor = sheen.lightColor,
            .darkColor = sheen.darkColor,
            .fade = sheen.fade,
            .opacity = fade.value_or(1.0),
            .rimWidth = sheen.rimWidth,
            .rimColor = sheen.rimColor,
            .bevel = sheen.bevel,
        }),
        .child = InsetShadow({.shadows = fadeShadows(sheen.bevelLayers, fade), .borderRadius = radii, .child = content}),
    });
  }

  // Each glass surface records its own picture, so a change beside it (a hovered neighbour)
  // does not repaint its sheen and shadows.
  return SurfaceDepth({.depth = depth + 1, .child = engine::RepaintBoundary({.child = content})});
}

engine::WidgetRef wrapInSurfaceMaterial(engine::BuildContext& context, SurfaceMaterialLayers layers,
                                        engine::WidgetRef body) {
  const auto surface = [layers, body](std::optional<double> fade) {
    engine::WidgetRef result = body;
    if ((layers.blur && *layers.blur > 0) || layers.sheen) {
      result = SurfaceBlur({.blur = layers.blur,
                            .saturation = layers.saturation,
                            .backdropBrightness = layers.backdropBrightness,
                            .sheen = layers.sheen,
                            .refraction = layers.refraction,
                            .fadeOpacity = fade,
                            .borderRadius = BorderRadiusGeometry(layers.borderRadius),
                            .child = result});
    }
    if (layers.castShadows) {
      result = InjectedCast({.shadows = fadeShadows(layers.shadows, fade),
                             .borderRadius = layers.borderRadius,
                             .visible = true,
                             .duration = platform::Duration::zero(),
                             .child = result});
    }
    return result;
  };
  const SurfaceFadeScope* scope = SurfaceFadeScope::maybeOf(context);
  if (!scope) return surface(std::nullopt);
  return SurfaceFadeAdopter(
      {.scope = scope,
       .claim = surfaceDrawsBackdropPass(layers.blur, layers.refraction),
       .builder = [surface](engine::BuildContext&, std::optional<double> fade) { return surface(fade); }});
}

}  // namespace tarvik::kit
