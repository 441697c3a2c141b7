#include "engine/embedding/texture.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

void ExternalTexture::setFrame(Image frame) {
  frame_ = std::move(frame);
  notifyListeners();
}

std::shared_ptr<ExternalTexture> TextureRegistry::registerTexture() {
  auto texture = std::make_shared<ExternalTexture>(next_++);
  textures_[texture->id()] = texture;
  return texture;
}

void TextureRegistry::unregisterTexture(std::int64_t id) { textures_.erase(id); }

std::shared_ptr<ExternalTexture> TextureRegistry::find(std::int64_t id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : it->second;
}

namespace {

class RenderTexture final : public RenderBox {
 public:
  void setTexture(std::shared_ptr<ExternalTexture> texture) {
    if (texture == texture_) return;
    subscription_.cancel();
    texture_ = std::move(texture);
    if (texture_) subscription_ = texture_->addListener([this] { markNeedsPaint(); });
    markNeedsPaint();
  }
  void setFit(BoxFit fit) {
    if (fit == fit_) return;
    fit_ = fit;
    markNeedsPaint();
  }
  // New frames repaint this box alone.
  bool isRepaintBoundary() const override { return true; }
  bool sizedByParent() const override { return true; }
  void dispose() override { subscription_.cancel(); }

  void paint(PaintingContext& context, Offset offset) override {
    if (!texture_ || !texture_->frame()) return;
    const Image& frame = texture_->frame();
    const FittedSizes sizes = applyBoxFit(fit_, frame.size(), size());
    const Rect src = Rect::fromOffsetSize(Alignment::center().inscribe(sizes.source, frame.size()), sizes.source);
    const Rect dst = Rect::fromOffsetSize(offset + Alignment::center().inscribe(sizes.destination, size()), sizes.destination);
    Canvas& canvas = context.canvas();
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize(offset, size()));
    canvas.drawImageRect(frame, src, dst);
    canvas.restore();
  }

 protected:
  void performResize() override { setSize(constraints().biggest()); }
  void performLayout() override {}
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  bool hitTestSelf(Offset) override { return true; }

 private:
  std::shared_ptr<ExternalTexture> texture_;
  BoxFit fit_ = BoxFit::fill;
  platform::Subscription subscription_;
};

std::shared_ptr<ExternalTexture> resolve(BuildContext& context, const Texture::Props& p) {
  if (p.texture) return p.texture;
  if (auto* registry = context.binding().findExtension<TextureRegistry>()) return registry->find(p.textureId);
  return nullptr;
}

}  // namespace

std::unique_ptr<RenderObject> Texture::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderTexture>();
  updateRenderObject(context, *r);
  return r;
}

void Texture::updateRenderObject(BuildContext& context, RenderObject& ro) const {
  auto& r = static_cast<RenderTexture&>(ro);
  r.setTexture(resolve(context, props));
  r.setFit(props.fit);
}

}  // namespace tarvik::engine
