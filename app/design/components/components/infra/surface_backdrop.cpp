#include "app/design/components/components/infra/surface_backdrop.hpp"

#include "engine/foundation/matrix4.hpp"
#include "engine/rendering/layer.hpp"

#include <algorithm>
#include <vector>

namespace tarvik::kit {

namespace surface_backdrop_detail {

enum class Pass { none, clipped, contentSized };

bool savesLayer(engine::Clip c) { return c == engine::Clip::antiAliasWithSaveLayer; }

Pass passOf(const engine::Layer& layer) {
  if (dynamic_cast<const engine::ImageFilterLayer*>(&layer)) return Pass::contentSized;
  if (dynamic_cast<const engine::ColorFilterLayer*>(&layer) || dynamic_cast<const engine::OpacityLayer*>(&layer) ||
      dynamic_cast<const engine::BackdropFilterLayer*>(&layer)) {
    return Pass::clipped;
  }
  if (const auto* c = dynamic_cast<const engine::ClipRectLayer*>(&layer)) {
    return savesLayer(c->clipBehavior()) ? Pass::clipped : Pass::none;
  }
  if (const auto* c = dynamic_cast<const engine::ClipRRectLayer*>(&layer)) {
    return savesLayer(c->clipBehavior()) ? Pass::clipped : Pass::none;
  }
  if (const auto* c = dynamic_cast<const engine::ClipPathLayer*>(&layer)) {
    return savesLayer(c->clipBehavior()) ? Pass::clipped : Pass::none;
  }
  return Pass::none;
}

std::optional<engine::Rect> clipBoundsOf(const engine::Layer& layer) {
  if (const auto* c = dynamic_cast<const engine::ClipRectLayer*>(&layer)) return c->clipRect();
  if (const auto* c = dynamic_cast<const engine::ClipRRectLayer*>(&layer)) return c->clipRRect().rect;
  if (const auto* c = dynamic_cast<const engine::ClipPathLayer*>(&layer)) return c->clipPath().getBounds();
  return std::nullopt;
}

/// Whether every clip from the root down to `pass` starts at the root's origin.
bool clipsStartAtRoot(const engine::Layer& pass) {
  std::vector<const engine::Layer*> chain;
  for (const engine::Layer* l = &pass; l; l = l->parent()) chain.push_back(l);
  engine::Matrix4 toRoot;
  double left = 0;
  double top = 0;
  for (std::size_t i = chain.size(); i-- > 0;) {
    const engine::Layer& layer = *chain[i];
    if (const auto bounds = clipBoundsOf(layer)) {
      const engine::Rect mapped = toRoot.transformRect(*bounds);
      left = std::max(left, mapped.left);
      top = std::max(top, mapped.top);
    }
    if (i > 0) toRoot = toRoot * layer.childTransform();
  }
  return left < 1 && top < 1;
}

}  // namespace surface_backdrop_detail

bool backdropReadsRootPass(const engine::Layer& layer) {
  using namespace surface_backdrop_detail;
  const engine::Layer* clipped = nullptr;
  for (const engine::Layer* l = layer.parent(); l; l = l->parent()) {
    const Pass pass = passOf(*l);
    if (pass == Pass::contentSized) return false;
    if (pass == Pass::clipped && !clipped) clipped = l;
  }
  return !clipped || clipsStartAtRoot(*clipped);
}

engine::Rect surfaceRectInBackdropPixels(engine::Size size, const engine::Matrix4& toRoot, double devicePixelRatio) {
  const engine::Rect r = toRoot.transformRect(engine::Rect::fromLTWH(0, 0, size.width, size.height));
  return engine::Rect::fromLTWH(r.left * devicePixelRatio, r.top * devicePixelRatio, r.width() * devicePixelRatio,
                                r.height() * devicePixelRatio);
}

RenderSurfaceBackdrop::~RenderSurfaceBackdrop() {
  // The compositor may keep the layer a little longer than this box.
  if (layer_) layer_->setFilterResolver(nullptr);
  dropShader();
}

void RenderSurfaceBackdrop::dropShader() {
  if (shader_) shader_->dispose();
  shader_.reset();
}

void RenderSurfaceBackdrop::setMaterial(const engine::ImageFilter& material) {
  if (material == values_.material) return;
  values_.material = material;
  markNeedsPaint();
}

void RenderSurfaceBackdrop::setProgram(SurfaceRefractionProgram::Program program) {
  if (program == values_.program) return;
  values_.program = std::move(program);
  dropShader();
  markNeedsPaint();
}

void RenderSurfaceBackdrop::setRefraction(const std::optional<CoreSurfaceRefraction>& refraction) {
  if (refraction == values_.refraction) return;
  values_.refraction = refraction;
  markNeedsPaint();
}

// Plain comparisons on purpose: NaN never equals, so it always counts as a change.
void RenderSurfaceBackdrop::setBodyShade(double v) {
  if (v == values_.bodyShade) return;
  values_.bodyShade = v;
  markNeedsPaint();
}
void RenderSurfaceBackdrop::setCornerRadius(double v) {
  if (v == values_.cornerRadius) return;
  values_.cornerRadius = v;
  markNeedsPaint();
}
void RenderSurfaceBackdrop::setDevicePixelRatio(double v) {
  if (v == values_.devicePixelRatio) return;
  values_.devicePixelRatio = v;
  markNeedsPaint();
}

SurfaceBackdropFilter RenderSurfaceBackdrop::resolveFilter() {
  const engine::Matrix4 toRoot = getTransformTo(nullptr);
  const engine::Rect rect = surfaceRectInBackdropPixels(size(), toRoot, values_.devicePixelRatio);
  if (!SurfaceRefractionProgram::isShaderFilterSupported() || !values_.program) return {values_.material, nullptr};

  const bool readsRoot = !layer_ || backdropReadsRootPass(*layer_);
  const std::optional<CoreSurfaceRefraction> refraction = readsRoot ? values_.refraction : std::nullopt;
  if (!refraction && !(values_.bodyShade > 0)) return {values_.material, nullptr};

  if (!shader_) shader_ = values_.program->fragmentShader();
  FragmentShader& s = *shader_;
  s.setFloat(2, refraction ? refraction->bezel : 0);
  s.setFloat(3, values_.cornerRadius * values_.devicePixelRatio);
  s.setFloat(4, refraction ? refraction->strength : 0);
  s.setFloat(5, refraction ? refraction->refractiveIndex : 1);
  s.setFloat(6, refraction ? refraction->dispersion : 0);
  s.setFloat(7, rect.left);
  s.setFloat(8, rect.top);
  s.setFloat(9, rect.width());
  s.setFloat(10, rect.height());
  s.setFloat(11, refraction ? refraction->lens : 0);
  s.setFloat(12, 0);
  s.setFloat(13, values_.bodyShade);
  return {values_.material, shader_};
}

void RenderSurfaceBackdrop::paint(engine::PaintingContext& context, engine::Offset offset) {
  if (!child_) {
    if (layer_) layer_->setFilterResolver(nullptr);
    layer_.reset();
    return;
  }
  if (!layer_) layer_ = std::make_shared<engine::BackdropFilterLayer>(values_.material, engine::BlendMode::srcOver);
  layer_->setFilter(values_.material);
  // This renderer composites the material only; the shader stage exists where shader
  // image filters can run, and the support check keeps it off here.
  layer_->setFilterResolver([this] { return resolveFilter().material; });
  context.pushLayer(layer_, [this](engine::PaintingContext& c, engine::Offset o) { c.paintChild(*child_, o); }, offset);
}

std::unique_ptr<engine::RenderObject> SurfaceBackdrop::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderSurfaceBackdrop>(props.values);
}

void SurfaceBackdrop::updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const {
  auto& box = dynamic_cast<RenderSurfaceBackdrop&>(r);
  box.setMaterial(props.values.material);
  box.setProgram(props.values.program);
  box.setRefraction(props.values.refraction);
  box.setBodyShade(props.values.bodyShade);
  box.setCornerRadius(props.values.cornerRadius);
  box.setDevicePixelRatio(props.values.devicePixelRatio);
}

}  // namespace tarvik::kit
