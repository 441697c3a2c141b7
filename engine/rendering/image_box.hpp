#pragma once

#include "engine/rendering/proxy_box.hpp"

namespace tarvik::engine {

/// Shows an image (or an SVG document) fitted into its box.
class RenderImage : public RenderBox {
 public:
  struct Config {
    Image image{};
    Svg svg{};
    std::optional<double> width{};
    std::optional<double> height{};
    double scale = 1.0;  // image pixels per logical pixel
    std::optional<Color> color{};  // SVGs: tint (source-in); images: blended with `colorBlendMode`
    BlendMode colorBlendMode = BlendMode::srcIn;
    BoxFit fit = BoxFit::contain;
    Alignment alignment = Alignment::center();
    FilterQuality filterQuality = FilterQuality::medium;
    double opacity = 1.0;
    bool operator==(const Config&) const = default;
  };
  RenderImage() = default;
  explicit RenderImage(Config config) : config_(std::move(config)) {}
  void setConfig(const Config& c);
  void paint(PaintingContext& context, Offset offset) override;

 protected:
  double computeMinIntrinsicWidth(double h) override { return sizeFor(BoxConstraints::tightFor(std::nullopt, h)).width; }
  double computeMaxIntrinsicWidth(double h) override { return sizeFor(BoxConstraints::tightFor(std::nullopt, h)).width; }
  double computeMinIntrinsicHeight(double w) override { return sizeFor(BoxConstraints::tightFor(w)).height; }
  double computeMaxIntrinsicHeight(double w) override { return sizeFor(BoxConstraints::tightFor(w)).height; }
  Size computeDryLayout(const BoxConstraints& c) override { return sizeFor(c); }
  void performLayout() override { setSize(sizeFor(constraints_)); }
  bool hitTestSelf(Offset) override { return true; }

 private:
  Size intrinsic() const;
  Size sizeFor(const BoxConstraints& c) const;
  Config config_;
};

}  // namespace tarvik::engine
