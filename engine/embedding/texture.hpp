#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/image.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <cstdint>
#include <map>
#include <memory>

namespace tarvik::engine {

/// A surface that another component fills (a web view's frames, a video): it hands the
/// newest frame to `setFrame` on the loop, and every `Texture` showing it repaints that
/// frame (and only itself) in the next frame.
class ExternalTexture final : public ChangeNotifier {
 public:
  explicit ExternalTexture(std::int64_t id = 0) : id_(id) {}
  std::int64_t id() const { return id_; }
  const Image& frame() const { return frame_; }
  void setFrame(Image frame);

 private:
  std::int64_t id_;
  Image frame_;
};

/// The textures of one tree by id, for components that only pass ids (over a channel).
/// An extension of the binding: `binding.extension<TextureRegistry>()`.
class TextureRegistry final : public BindingExtension {
 public:
  /// A new texture with a fresh id.
  std::shared_ptr<ExternalTexture> registerTexture();
  void unregisterTexture(std::int64_t id);
  std::shared_ptr<ExternalTexture> find(std::int64_t id) const;

 private:
  std::int64_t next_ = 1;
  std::map<std::int64_t, std::shared_ptr<ExternalTexture>> textures_;
};

/// Shows an external texture's newest frame, scaled by `fit` into the box the parent
/// gives (as large as allowed) and clipped to it. Give the texture itself, or its id in
/// the tree's `TextureRegistry`. Nothing is drawn before the first frame.
class Texture final : public LeafRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<ExternalTexture> texture{};
    std::int64_t textureId = 0;
    BoxFit fit = BoxFit::fill;
  };
  explicit Texture(Props p) : LeafRenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
