#pragma once

#include "app/design/core/styles/core_hover_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// The values of a hover effect and its delays, resolved at a build context.
struct ResolvedHover {
  double growScale = 1.05;
  double shrinkScale = 0.95;
  double dimOpacity = 0.8;
  double brightness = 1.1;
  std::vector<engine::BoxShadow> shadows{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  platform::Duration showDelay{};
  platform::Duration hideDelay{};
};

/// Resolves a hover at `context`. The delays come from, later winning: the kit's
/// (500 ms to show, 200 ms to hide), `delays` (what the view was given), then `style`;
/// all durations are shortened under reduced motion.
ResolvedHover resolveHover(engine::BuildContext& context, const std::optional<CoreHoverStyle>& style,
                           const CoreHoverStyle& delays = {});

/// Watches the mouse over its child. While the pointer is inside, the child shows
/// `effect` at once; the owner hears the hover intent through `onHoverChange` only after
/// the show delay on entering and the hide delay on leaving. A pointer that leaves before
/// the show delay has passed reports nothing, and one that comes back before the hide
/// delay has passed keeps the intent on.
class Hover final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreHoverEffect effect = CoreHoverEffect::none;
    std::function<void(bool)> onHoverChange{};
    std::optional<platform::Duration> showDelay{};
    std::optional<platform::Duration> hideDelay{};
    std::optional<CoreHoverStyle> style{};
    engine::WidgetRef child{};
  };
  explicit Hover(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
