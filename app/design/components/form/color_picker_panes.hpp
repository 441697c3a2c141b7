#pragma once

// The panes of the colour picker's panel: mode tabs, the saturation/value area, the hue
// slider, the hex and channel inputs, the recent colours and the action row. Each pane is
// built from its configuration only and reports every change as a new draft hex through
// its callback; none of them commits.

#include "app/design/components/form/color_picker_style.hpp"
#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_math.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tarvik::kit {

class RecentColorsStorage;

namespace color_picker_detail {

using HexCallback = std::function<void(const std::string&)>;

/// The hex a drag at `position` in an area of `size` picks at `hue` (degrees): saturation
/// from left to right, value from bottom to top, both clamped. None when the area has no
/// room.
std::optional<std::string> satValAt(engine::Offset position, engine::Size size, double hue);
/// The hue (0–359, never 360) a drag at `x` on a track `width` wide picks; none when the
/// track has no room.
std::optional<double> hueAt(double x, double width);

/// A round drag handle; it ignores the pointer so drags reach the pane beneath it.
class PickerHandle final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Color fill{};
    double diameter = 0;
    engine::Color ringColor{};
    double ringWidth = 0;
    std::vector<engine::BoxShadow> shadows{};
  };
  explicit PickerHandle(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A square of saturation (left to right) and value (bottom to top) at the given hue,
/// with a handle at the draft's saturation and value. Drags report the colour under the
/// pointer at the given hue, so a grey draft keeps the hue.
class SaturationValueArea final : public engine::StatelessWidget {
 public:
  struct Props {
    std::string hex;
    double hue = 0;
    HexCallback onChanged{};
    ResolvedColorPicker resolved{};
  };
  explicit SaturationValueArea(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// A rainbow track with a handle at the hue. Drags report the new hue and the draft's
/// saturation and value at that hue.
class HueSlider final : public engine::StatelessWidget {
 public:
  struct Props {
    std::string hex;
    double hue = 0;
    std::function<void(double hue, const std::string& hex)> onChanged{};
    ResolvedColorPicker resolved{};
  };
  explicit HueSlider(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// RGB, HSL and HSV as a segmented control sharing the width equally.
class ModeTabs final : public engine::StatelessWidget {
 public:
  struct Props {
    CoreColorPickerMode mode = CoreColorPickerMode::rgb;
    std::function<void(CoreColorPickerMode)> onChanged{};
  };
  explicit ModeTabs(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The hex input and one input per channel of the mode, in one row. Every valid entry is
/// reported as the new draft; other text is ignored, numbers are clamped to the channel.
class ModeInputs final : public engine::StatelessWidget {
 public:
  struct Props {
    CoreColorPickerMode mode = CoreColorPickerMode::rgb;
    std::string hex;
    HexCallback onChanged{};
    ResolvedColorPicker resolved{};
  };
  explicit ModeInputs(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// What a channel input makes of typed text: the integer clamped to 0..`maximum`, or
/// none when the text is not an integer.
std::optional<int> parseChannelText(std::string_view text, int maximum);

/// The first ten recent colours in one row under a title; nothing when there are none.
/// The swatch equal to the draft carries the selected border. Pressing a swatch reports
/// its colour as a draft.
class RecentColorsGrid final : public engine::StatelessWidget {
 public:
  struct Props {
    RecentColorsStorage* storage = nullptr;
    std::string hex;
    HexCallback onSelected{};
    ResolvedColorPicker resolved{};
  };
  explicit RecentColorsGrid(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// One recent colour: a bordered square that reports its press; the selected one wears
/// the thicker primary border.
class RecentSwatch final : public engine::StatelessWidget {
 public:
  struct Props {
    std::function<void()> onPressed{};
    engine::Color color{};
    bool selected = false;
    ResolvedColorPicker resolved{};
  };
  explicit RecentSwatch(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// Cancel and Save at the end of a full-width row.
class ActionRow final : public engine::StatelessWidget {
 public:
  struct Props {
    std::function<void()> onCancel{};
    std::function<void()> onSave{};
  };
  explicit ActionRow(Props p) : props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace color_picker_detail

}  // namespace tarvik::kit
