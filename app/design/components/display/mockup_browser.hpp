#pragma once

#include "app/design/core/styles/core_outlined_container_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <vector>

namespace tarvik::kit {

/// The browser frame's measures and colours at one theme; lengths in logical pixels.
struct ResolvedMockupBrowser {
  CoreOutlinedContainerStyle frameStyle{};
  engine::Color contentColor{};
  engine::BorderRadius contentRadius{};
  engine::EdgeInsets contentPadding{};  ///< keeps the content below the title bar
  engine::TextStyle contentTextStyle{};
  double chromeHeight = 0;
  engine::EdgeInsets chromePadding{};
  engine::Color chromeColor{};
  double chromeBlur = 0;  ///< sigma of the backdrop blur behind the title bar
  engine::BorderRadius chromeRadius{};
  engine::Color chromeDividerColor{};
  double chromeDividerWidth = 0;
  double chromeGap = 0;
  double dotSize = 0;
  double dotGap = 0;
  engine::BorderRadius dotRadius{};
  engine::Color leadingDotColor{};
  engine::Color middleDotColor{};
  engine::Color trailingDotColor{};
  engine::BoxDecoration outlineDecoration{};
  engine::BorderRadius highlightRadius{};
  std::vector<engine::BoxShadow> highlight{};  ///< the light line along the top inner edge
};

/// Everything from the theme: its scaling, colour scheme and geometry constraint. Strokes
/// are 1 × scaling, or the geometry's stroke floor when that is thicker.
ResolvedMockupBrowser resolveMockupBrowser(engine::BuildContext& context);

/// A desktop-sized preview framed as a browser window: a rounded card with a soft shadow,
/// a translucent blurred title bar with three control dots, and the content below the bar.
class MockupBrowser final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit MockupBrowser(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
