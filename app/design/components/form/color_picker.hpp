#pragma once

#include "app/design/components/form/color_picker_style.hpp"
#include "app/design/core/color/core_color_math.hpp"
#include "app/design/core/styles/core_color_picker_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::kit {

class RecentColorsStorage;

/// The kit's compact colour input: a trigger (swatch, hex code, chevron) and a hex text
/// input in one row. Clicking the row opens a panel below it where the user edits a draft
/// in RGB, HSL or HSV; the trigger shows the draft while the panel is open. "Save" commits
/// the draft, every other way of closing the panel drops it. A valid hex typed into the
/// row's input ("ff0000" or "#ff0000") commits at once.
///
/// Every commit calls `onChanged` with an opaque colour and adds the colour to the nearest
/// `RecentColorsScope`, which the panel shows. The picker works on opaque "#RRGGBB"
/// colours: the alpha of `value` only decides whether it counts as empty (alpha 0 shows a
/// placeholder and a dashed swatch).
class ColorPicker final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::Color value{};
    std::function<void(engine::Color)> onChanged{};
    /// Only the hex field width and the trigger's minimum width take effect.
    std::optional<CoreColorPickerStyle> style{};
  };
  explicit ColorPicker(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

namespace color_picker_detail {

/// The swatch of a trigger: filled with the hex's colour (black for an invalid hex) inside
/// a solid border, or only a dashed outline when empty.
class Swatch final : public engine::StatelessWidget {
 public:
  struct Props {
    std::string hex;
    bool empty = false;
    ResolvedColorPicker resolved{};
  };
  explicit Swatch(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The picker's panel: holds the draft, the hue kept apart from it (so a grey keeps the
/// hue) and the mode, and wires the panes to them.
class PopoverShell final : public engine::StatefulWidget {
 public:
  struct Props {
    std::string hex;
    CoreColorPickerMode initialMode = CoreColorPickerMode::rgb;
    ResolvedColorPicker resolved{};
    /// The recent colours to offer; none hides them.
    RecentColorsStorage* storage = nullptr;
    std::function<void(const std::string&)> onDraft{};
    std::function<void()> onCancel{};
    std::function<void(const std::string&)> onCommit{};
  };
  explicit PopoverShell(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace color_picker_detail

}  // namespace tarvik::kit
