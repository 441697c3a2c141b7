#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::views {

/// `child` laid out at its natural width rounded up to a whole unit (or narrower when the
/// constraints say so), so tight tracking never clips the last glyph of a caption.
engine::WidgetRef tarvikWholeUnitWidth(engine::Key key, engine::WidgetRef child);

/// The sizes and colours a `TarvikButton` is drawn with.
struct TarvikButtonLook {
  double radius = 0;
  double horizontalMargin = 0;
  double captionSize = 0;
  double gap = 0;
  engine::Color fill;
  engine::Color caption;
  /// Under the pointer, pressed or focused: the caption colour at 8 % over the fill. The
  /// fill itself when disabled.
  engine::Color activeFill;

  bool operator==(const TarvikButtonLook&) const = default;
};

/// The product's push button on top of the kit's: fixed dark colours for the plain,
/// primary, danger and disabled looks, with or without fill, and sizes that follow the
/// height callers choose (32, 40, 44 and 56).
class TarvikButton final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Shortened with an ellipsis when there is no room.
    std::string label{};
    /// None disables the button.
    std::function<void()> onPressed{};
    bool primary = false;
    /// Wins over `primary`.
    bool danger = false;
    /// No fill.
    bool quiet = false;
    double height = 40;
    /// Fill the available width.
    bool expand = false;
    engine::WidgetRef leading{};
    /// A list row: `leading` in the start slot, a wider gap, the caption at the start.
    bool listStyle = false;
    engine::FocusNode* focusNode = nullptr;
  };
  explicit TarvikButton(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// The look for the props' height, variant and state.
  static TarvikButtonLook lookOf(const Props& props);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The caption with a side margin of 0.005 × its size (none when empty), as wide as its
/// text rounded up to whole units, so negative tracking never cuts the last pixel. Keyed
/// "tarvik.button.label-seat".
engine::WidgetRef tarvikButtonLabelSeat(const std::string& label, double captionSize);

}  // namespace tarvik::views
