#pragma once

#include "app/design/core/icons/icon_name.hpp"
#include "app/design/core/icons/icon_svg_data.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// The look of one icon in its place in the tree.
struct ResolvedIcon {
  /// Edge length in logical pixels, the theme's scaling applied.
  double size = 24;
  engine::Color color;
  /// The complete SVG document, or nothing without glyph data.
  std::optional<std::string> svg;

  bool operator==(const ResolvedIcon&) const = default;
};

/// Size from `style`, else the ambient icon theme, else 24, times the kit theme's scaling;
/// colour from `style` through the theme's scheme, else the ambient icon colour, else
/// "on-surface"; the glyph's strokes adapted to the unscaled size. Needs a kit theme above.
ResolvedIcon resolveIcon(engine::BuildContext& context, const std::optional<IconSvgData>& glyph,
                         const std::optional<CoreIconStyle>& style);

/// One kit icon, drawn in a single colour. A glyph that is not known yet leaves an empty
/// box of the icon's size while it loads in the background (the layout does not move when
/// it arrives); a glyph that cannot be loaded leaves the box empty.
class Icon final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    IconName name;
    std::optional<CoreIconStyle> style{};
  };
  explicit Icon(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The same icon (style and key) naming another glyph.
  Icon copyWith(IconName name) const { return Icon({.key = props.key, .name = std::move(name), .style = props.style}); }

  Props props;
};

}  // namespace tarvik::kit
