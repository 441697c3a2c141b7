#pragma once

#include "app/design/core/styles/core_chip_style.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

/// A chip's look in each state.
struct ResolvedChip {
  CoreOutlinedContainerStyle restStyle{};
  CoreOutlinedContainerStyle hoverStyle{};
  CoreOutlinedContainerStyle focusStyle{};
  CoreOutlinedContainerStyle pressedStyle{};
  engine::BorderRadius borderRadius{};  ///< not scaled: for the cast shadows
  double minHeight = 0;
  CoreGapStyle gap{};
  engine::TextStyle labelTextStyle{};
  engine::TextStyle captionTextStyle{};
  double leadingIconSize = 0;
  double trailingIconSize = 0;
  engine::Color leadingIconColor{};
  engine::Color trailingIconColor{};
  CoreClickableStyle clickableStyle{};
  std::vector<engine::BoxShadow> shadows{};
  platform::Duration shadowFadeDuration{};
  /// Hovering or pressing moves the chip against the cast and shows the shadow.
  bool reverseCast = false;
};

ResolvedChip resolveChip(engine::BuildContext& context, CoreChipColor color, const std::optional<CoreChipStyle>& style,
                         CoreChipEmphasis emphasis, bool enabled, bool selected, CoreChipShape shape, CoreChipSize size,
                         CoreChipVariant variant);

/// A compact pill or rounded box: an optional leading view, a caption, a label and an
/// optional trailing view. It may be selected, disabled, filled or outlined, of low or high
/// emphasis. A pressable chip tints on hover (3 % of its content colour), focus (8 %) and
/// press (12 %), and follows the theme's cast: by default it moves by the cast offset while
/// its shadow fades out.
class Chip final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<std::string> label{};
    /// Lines of the label; 1 when unset.
    std::optional<int> labelMaxLines{};
    /// Replaces the label text.
    engine::WidgetRef child{};
    std::optional<std::string> caption{};
    engine::WidgetRef leading{};
    engine::WidgetRef trailing{};
    std::function<void()> onPressed{};
    bool enabled = true;
    bool selected = false;
    CoreChipColor color = CoreChipColor::neutral;
    CoreChipVariant variant = CoreChipVariant::outlined;
    CoreChipEmphasis emphasis = CoreChipEmphasis::low;
    CoreChipSize size = CoreChipSize::md;
    CoreChipShape shape = CoreChipShape::rounded;
    std::optional<CoreChipStyle> style{};
  };
  explicit Chip(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
