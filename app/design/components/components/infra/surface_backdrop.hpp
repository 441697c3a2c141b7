#pragma once

#include "app/design/components/components/infra/surface_refraction_program.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"
#include "engine/painting/paint.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <optional>

namespace tarvik::engine {
class BackdropFilterLayer;
class Layer;
class Matrix4;
}  // namespace tarvik::engine

namespace tarvik::kit {

/// The filter a refracting backdrop hands the compositor: the material, then, when set,
/// the refraction shader applied to the material's output.
struct SurfaceBackdropFilter {
  engine::ImageFilter material{};
  std::shared_ptr<FragmentShader> shader{};
};

/// The backdrop pass of a glass surface with refraction. Its filter is worked out when the
/// scene is composited, from where the surface finally lies: the material, followed by the
/// refraction program fed with the surface's rectangle in device pixels. The refraction is
/// dropped where the backdrop handed to the filter does not start at the scene's origin
/// (inside an image filter, or a clipped pass that does not start there), because the
/// program's coordinates would be wrong.
class RenderSurfaceBackdrop final : public engine::RenderProxyBox {
 public:
  struct Values {
    engine::ImageFilter material{};
    SurfaceRefractionProgram::Program program{};
    std::optional<CoreSurfaceRefraction> refraction{};
    double bodyShade = 0;
    double cornerRadius = 0;
    double devicePixelRatio = 1;
  };
  explicit RenderSurfaceBackdrop(Values values) : values_(std::move(values)) {}
  ~RenderSurfaceBackdrop() override;

  void setMaterial(const engine::ImageFilter& material);
  void setProgram(SurfaceRefractionProgram::Program program);
  void setRefraction(const std::optional<CoreSurfaceRefraction>& refraction);
  void setBodyShade(double bodyShade);
  void setCornerRadius(double cornerRadius);
  void setDevicePixelRatio(double ratio);
  const Values& values() const { return values_; }

  /// The filter for the surface's present place on screen. Writes the shader's uniforms.
  SurfaceBackdropFilter resolveFilter();
  /// The layer pushed by the last paint, if any.
  const std::shared_ptr<engine::BackdropFilterLayer>& debugLayer() const { return layer_; }

  bool alwaysNeedsCompositing() const override { return child_ != nullptr; }
  void paint(engine::PaintingContext& context, engine::Offset offset) override;

 private:
  void dropShader();
  Values values_;
  std::shared_ptr<FragmentShader> shader_;
  std::shared_ptr<engine::BackdropFilterLayer> layer_;
};

/// Creates a `RenderSurfaceBackdrop` around `child`.
class SurfaceBackdrop final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    RenderSurfaceBackdrop::Values values{};
    engine::WidgetRef child{};
  };
  explicit SurfaceBackdrop(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& r) const override;
  Props props;
};

/// Whether the compositor hands `layer`'s filter the root pass of the scene: no image
/// filter above it, and the nearest clipped pass above it (opacity, colour filter,
/// backdrop filter, or a clip that saves a layer) has clips starting at the root's origin.
bool backdropReadsRootPass(const engine::Layer& layer);

/// (0, 0, size) through `toRoot` (its bounding rectangle), each of left, top, width and
/// height multiplied by `devicePixelRatio`.
engine::Rect surfaceRectInBackdropPixels(engine::Size size, const engine::Matrix4& toRoot, double devicePixelRatio);

}  // namespace tarvik::kit
