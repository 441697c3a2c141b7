#pragma once

#include "app/design/components/components/infra/surface_refraction_program.hpp"
#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/util/border_radius_extension.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "engine/painting/paint.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace tarvik::platform {
class TaskSet;
}

namespace tarvik::kit {

class ThemeData;

/// The kit theme that surfaces resolve their material against: the nearest kit theme.
const ThemeData& resolveSurfaceTheme(engine::BuildContext& context);

/// The blur the backdrop pass draws for a requested `blur` and `refraction`: the blur,
/// plus the refraction's `fallbackBlurAdd` where shader image filters cannot run; none
/// when absent, not greater than 0, or NaN.
std::optional<double> surfaceDrawnBlur(std::optional<double> blur, const std::optional<CoreSurfaceRefraction>& refraction);
/// Whether `surfaceDrawnBlur` yields a value: such surfaces draw a backdrop pass.
bool surfaceDrawsBackdropPass(std::optional<double> blur, const std::optional<CoreSurfaceRefraction>& refraction);
/// The frost term of a backdrop pass; surfaces never set one.
std::optional<double> resolveSurfaceFrost(engine::BuildContext& context);

/// How deeply surfaces nest around a subtree; each `SurfaceBlur` adds one for its content.
class SurfaceDepth final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    int depth = 0;
    engine::WidgetRef child{};
  };
  explicit SurfaceDepth(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override;
  /// The nearest depth, 0 outside every surface.
  static int of(engine::BuildContext& context);
  Props props;
};

/// Paints the material of a glass surface behind and around `child`: the backdrop behind
/// the surface blurred, saturated and brightened (refracted where the renderer can run the
/// refraction program), an optional fade of the whole surface, and the edge sheen with its
/// bevel shadows. Layers are added only when they draw something; `child` keeps its state
/// when they come and go. An unchanged material hands the compositor the same filter.
class SurfaceBlur final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<double> blur{};
    std::optional<double> saturation{};
    std::optional<double> backdropBrightness{};
    std::optional<ResolvedSurfaceSheen> sheen{};
    std::optional<CoreSurfaceRefraction> refraction{};
    /// The opacity a surface fade scope hands over, 0..1; none outside a fade.
    std::optional<double> fadeOpacity{};
    std::optional<BorderRadiusGeometry> borderRadius{};
    engine::WidgetRef child{};
  };
  explicit SurfaceBlur(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The material layers of a kit surface around its painted `body`: `SurfaceBlur` when the
/// material blurs or sheens, and the body's `shadows` cast outside it when `castShadows`
/// (a translucent body). Inside a fading panel the surface takes the panel's fade over
/// when it draws a backdrop pass.
struct SurfaceMaterialLayers {
  std::optional<double> blur{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::optional<CoreSurfaceRefraction> refraction{};
  engine::BorderRadius borderRadius{};
  std::vector<engine::BoxShadow> shadows{};
  bool castShadows = false;

  /// The layers of a resolved surface record (outlined container, popup).
  template <class Resolved>
  static SurfaceMaterialLayers of(const Resolved& r, bool castShadows) {
    return {.blur = r.blur,
            .saturation = r.saturation,
            .backdropBrightness = r.backdropBrightness,
            .sheen = r.sheen,
            .refraction = r.refraction,
            .borderRadius = r.borderRadius,
            .shadows = r.shadows,
            .castShadows = castShadows};
  }
};
engine::WidgetRef wrapInSurfaceMaterial(engine::BuildContext& context, SurfaceMaterialLayers layers,
                                        engine::WidgetRef body);

class SurfaceBlurState final : public engine::State<SurfaceBlur> {
 public:
  SurfaceBlurState();
  ~SurfaceBlurState() override;
  void didChangeDependencies() override;
  void didUpdateWidget(const SurfaceBlur& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  /// The filter last built for the backdrop pass, shared with the compositor.
  const std::shared_ptr<const engine::ImageFilter>& material() const { return material_; }
  const SurfaceRefractionProgram::Program& program() const { return program_; }

 private:
  using MaterialKey = std::tuple<double, std::optional<double>, std::optional<double>>;
  void requestRefraction();
  engine::WidgetRef backdropPass(engine::BuildContext& context, double blur, const engine::BorderRadius& radii,
                                 std::optional<double> fade);
  const engine::ImageFilter& materialFor(const MaterialKey& key);

  engine::GlobalKey childKey_;
  bool refractionRequested_ = false;
  SurfaceRefractionProgram::Program program_;
  std::shared_ptr<const engine::ImageFilter> material_;
  std::optional<MaterialKey> materialKey_;
  // Made by the first wait for the refraction program; most surfaces never need one.
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<SurfaceBlurState> weak_{this};
};

}  // namespace tarvik::kit
