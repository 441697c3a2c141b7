#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_kbd_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

/// The look of a key cap.
struct ResolvedKbd {
  double minSize = 0;  ///< smallest width and height of a cap
  engine::EdgeInsets padding{};
  double gap = 0;  ///< between caps
  engine::BorderRadius borderRadius{};
  engine::Color backgroundColor{};
  engine::Color borderColor{};
  double borderWidth = 0;  ///< not scaled; 0 when the border colour is clear
  engine::TextStyle textStyle{};
  std::vector<engine::BoxShadow> castShadows{};
  std::vector<engine::BoxShadow> rimShadows{};
  // The content surface material; all absent for a clear fill.
  std::optional<double> surfaceBlur{};
  std::optional<double> surfaceSaturation{};
  std::optional<double> surfaceBackdropBrightness{};
  std::optional<ResolvedSurfaceSheen> surfaceSheen{};
};

ResolvedKbd resolveKbd(engine::BuildContext& context, const std::optional<CoreKbdStyle>& style);

/// The key caps of a keyboard shortcut: one small raised cap per key, announced as one
/// label (the keys joined by single spaces), or a single cap holding `icon`.
class Kbd final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<std::string> keys{};
    /// Replaces the key caps with one cap holding it.
    engine::WidgetRef icon{};
    std::optional<CoreKbdStyle> style{};
  };
  explicit Kbd(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  /// The keys as assistive technology reads them: joined by single spaces.
  static std::string joinedLabel(const std::vector<std::string>& keys);
  Props props;
};

}  // namespace tarvik::kit
