#pragma once

#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_toggle_group_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::kit {

/// A toggle group's look, resolved once per build.
struct ResolvedToggleGroup {
  /// The track: its colour, radius and padding (before the theme's scaling, which the
  /// container applies), no border.
  CoreOutlinedContainerStyle containerStyle{};
  engine::Color thumbColor{};
  engine::Color thumbColorClear{};  ///< the thumb colour at alpha 0
  std::vector<engine::BoxShadow> thumbShadows{};
  engine::Color hoverWash{};
  engine::Color hoverWashClear{};
  engine::BorderRadius thumbRadius{};
  engine::EdgeInsets segmentPadding{};
  engine::EdgeInsets labelPadding{};
  double height = 0;
  double minWidth = 0;
  double spacing = 0;
  CoreClickableStyle clickableStyle{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  engine::TextStyle selectedLabelStyle{};
  engine::TextStyle labelStyle{};
  engine::IconThemeData iconTheme{};
  engine::IconThemeData selectedIconTheme{};
};

/// Resolves a toggle group at `context`: `style` over the size's row (sizes without a row
/// take `md`'s) over the kit's values, greyed when not `enabled`.
ResolvedToggleGroup resolveToggleGroup(engine::BuildContext& context, bool enabled, CoreComponentSize size,
                                       const std::optional<CoreToggleGroupStyle>& style);

namespace toggle_group_detail {

/// One segment as the group hands it to its layout.
struct Segment {
  std::string label;
  engine::WidgetRef icon{};
  bool showLabel = true;
  bool selected = false;
  std::function<void()> onPressed{};  ///< none: the segment ignores taps
};

engine::WidgetRef buildGroup(engine::BuildContext& context, std::vector<Segment> segments, bool enabled,
                             CoreComponentSize size, bool expand, const std::optional<CoreToggleGroupStyle>& style);

}  // namespace toggle_group_detail

/// A segmented control: a rounded track holding one segment per item; every segment whose
/// value equals `value` is raised as the thumb. Tapping a segment reports its value; the
/// caller owns the selection. Segments keep their width when they become selected.
template <class T>
class ToggleGroup final : public engine::StatelessWidget {
 public:
  using Item = CoreToggleGroupItem<T, engine::WidgetRef>;
  struct Props {
    engine::Key key{};
    std::vector<Item> items{};
    T value{};
    std::function<void(const T&)> onChanged{};
    /// False: greyed, and taps and hover do nothing.
    bool enabled = true;
    CoreComponentSize size = CoreComponentSize::md;
    /// Segments are laid out in a row whatever the axis.
    CoreAxis axis = CoreAxis::horizontal;
    /// Segments share the full width equally.
    bool expand = false;
    std::optional<CoreToggleGroupStyle> style{};
  };
  explicit ToggleGroup(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  engine::WidgetRef build(engine::BuildContext& context) const override {
    std::vector<toggle_group_detail::Segment> segments;
    segments.reserve(props.items.size());
    for (const Item& item : props.items) {
      toggle_group_detail::Segment segment{.label = item.label,
                                           .icon = item.child.value_or(nullptr),
                                           .showLabel = item.showLabel,
                                           .selected = item.value == props.value};
      if (props.enabled && item.enabled && props.onChanged) {
        segment.onPressed = [onChanged = props.onChanged, value = item.value] { onChanged(value); };
      }
      segments.push_back(std::move(segment));
    }
    return toggle_group_detail::buildGroup(context, std::move(segments), props.enabled, props.size, props.expand,
                                           props.style);
  }

  Props props;
};

}  // namespace tarvik::kit
