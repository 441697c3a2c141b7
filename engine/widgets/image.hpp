#pragma once

#include "engine/rendering/image_box.hpp"
#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::engine {

/// Shows decoded pixels or an SVG document.
class RawImage final : public LeafRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    RenderImage::Config config{};
  };
  explicit RawImage(Props p) : LeafRenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Where an image comes from: a file, bytes in memory, or an image already decoded.
struct ImageSource {
  std::string path{};
  std::shared_ptr<const std::vector<std::uint8_t>> bytes{};
  Image image{};
  static ImageSource file(std::string path) { return {std::move(path), nullptr, {}}; }
  static ImageSource memory(std::vector<std::uint8_t> bytes) {
    return {{}, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), {}};
  }
  static ImageSource decoded(Image image) { return {{}, nullptr, std::move(image)}; }
  bool operator==(const ImageSource& o) const { return path == o.path && bytes == o.bytes && image == o.image; }
};

/// An image decoded off the event loop at the size it is shown (times the device pixel
/// ratio). Until it is ready the box takes its given size and shows nothing; a source
/// that fails to decode shows `errorBuilder`'s widget (nothing without one).
class ImageView final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    ImageSource source{};
    std::optional<double> width{};
    std::optional<double> height{};
    BoxFit fit = BoxFit::contain;
    Alignment alignment = Alignment::center();
    std::optional<Color> color{};
    BlendMode colorBlendMode = BlendMode::srcIn;
    FilterQuality filterQuality = FilterQuality::medium;
    double opacity = 1.0;
    std::function<WidgetRef(BuildContext&, const std::string& error)> errorBuilder{};
  };
  explicit ImageView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// An SVG icon or picture, drawn crisp at any scale and optionally tinted.
class SvgPicture final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    Svg svg{};
    std::optional<double> width{};
    std::optional<double> height{};
    BoxFit fit = BoxFit::contain;
    Alignment alignment = Alignment::center();
    /// Every painted pixel takes this colour (source-in).
    std::optional<Color> color{};
  };
  explicit SvgPicture(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
