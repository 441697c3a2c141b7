#include "app/design/components/components/infra/liquid_morph_clip.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "engine/painting/path.hpp"
#include "engine/widgets/basic.hpp"

#include <chrono>

namespace tarvik::kit {

namespace liquid_morph_clip_detail {

class OutlineClipper final : public engine::CustomClipper<engine::Path> {
 public:
  explicit OutlineClipper(std::shared_ptr<const CoreLiquidMorphOutline> outline) : outline_(std::move(outline)) {}
  engine::Path getClip(engine::Size) const override { return CoreLiquidMorphOutlineToToolkit::toValue(*outline_); }
  bool shouldReclip(const engine::CustomClipper<engine::Path>& oldClipper) const override {
    const auto* old = dynamic_cast<const OutlineClipper*>(&oldClipper);
    return !old || old->outline_ != outline_;
  }

 private:
  std::shared_ptr<const CoreLiquidMorphOutline> outline_;
};

// A NaN extent does not count as empty: only a measured zero or negative extent does.
bool hasArea(const CoreMorphBlob& b) { return !(b.halfWidth <= 0) && !(b.halfHeight <= 0); }

double seconds(platform::Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count() / 1e6; }

}  // namespace liquid_morph_clip_detail

std::unique_ptr<engine::StateBase> LiquidMorphClip::createState() const {
  return std::make_unique<LiquidMorphClipState>();
}

void LiquidMorphClipState::initState() {
  clock_ = tickers_.createTicker([this](platform::Duration elapsed) { onTick(elapsed); });
  clock_->start();
}

void LiquidMorphClipState::dispose() {
  if (clock_) clock_->stop();
  clock_.reset();
}

void LiquidMorphClipState::onTick(platform::Duration elapsed) {
  if (settled_) return;
  const bool settled = liquid_morph_clip_detail::seconds(elapsed) >= widget().props.spring.settleSeconds();
  setState([&] {
    elapsed_ = elapsed;
    settled_ = settled;
  });
  if (settled) clock_->stop();
}

engine::WidgetRef LiquidMorphClipState::build(engine::BuildContext& context) {
  using namespace liquid_morph_clip_detail;
  const auto& p = widget().props;
  std::shared_ptr<const engine::CustomClipper<engine::Path>> clipper;
  if (!resolveReducedMotion(context) && !settled_ && hasArea(p.from) && hasArea(p.to)) {
    auto outline = std::make_shared<const CoreLiquidMorphOutline>(
        CoreLiquidMorphOutline::of(morphShapeAt(p.from, p.to, seconds(elapsed_), p.spring), p.resolution));
    if (!outline->isEmpty()) clipper = std::make_shared<OutlineClipper>(std::move(outline));
  }
  return engine::ClipPath({.clipper = clipper,
                           .clipBehavior = clipper ? engine::Clip::antiAlias : engine::Clip::none,
                           .child = p.child});
}

}  // namespace tarvik::kit
