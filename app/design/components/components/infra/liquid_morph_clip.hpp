#pragma once

#include "app/design/core/motion/liquid_morph.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <memory>

namespace tarvik::kit {

/// Clips `child` to the outline of a liquid shape flowing from `from` (the anchor a panel
/// grows out of) to `to` (the panel's body) while the morph spring runs, once, from the
/// moment it is mounted. Once the spring settles the clock stops and the view is a plain
/// pass-through; under reduced motion it never clips. New blobs do not restart the morph.
class LiquidMorphClip final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreMorphBlob from{};
    CoreMorphBlob to{};
    CoreMorphSpring spring{};
    /// Cells per side of the grid the outline is traced on.
    int resolution = 96;
    engine::WidgetRef child{};
  };
  explicit LiquidMorphClip(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class LiquidMorphClipState final : public engine::State<LiquidMorphClip> {
 public:
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  bool settled() const { return settled_; }
  /// Time since the clock started, as of the last frame.
  platform::Duration elapsed() const { return elapsed_; }
  /// Whether the frame clock still runs (asks for frames).
  bool ticking() const { return clock_ && clock_->isActive(); }

 private:
  void onTick(platform::Duration elapsed);

  engine::StateTickerProvider tickers_{*this};
  std::unique_ptr<engine::Ticker> clock_;
  platform::Duration elapsed_{};
  bool settled_ = false;
};

}  // namespace tarvik::kit
