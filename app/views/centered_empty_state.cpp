#include "app/views/centered_empty_state.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <cmath>
#include <limits>

namespace tarvik {

engine::WidgetRef centeredEmptyState(engine::WidgetRef emptyState) {
  // The scroll view fills the pane, and its content is at least the pane's size, so a state
  // that fits sits in the middle and one that does not starts at the top and scrolls.
  return engine::LayoutBuilder({.builder = [emptyState](engine::BuildContext&, const engine::BoxConstraints& pane) {
    const auto finite = [](double extent) { return std::isfinite(extent) ? extent : 0.0; };
    return engine::SingleChildScrollView(
        {.child = engine::ConstrainedBox(
             {.constraints = engine::BoxConstraints{.minWidth = finite(pane.maxWidth),
                                                    .maxWidth = std::numeric_limits<double>::infinity(),
                                                    .minHeight = finite(pane.maxHeight),
                                                    .maxHeight = std::numeric_limits<double>::infinity()},
              .child = engine::Center({.child = engine::Padding({.padding = engine::EdgeInsets::all(8),
                                                                  .child = emptyState})})})});
  }});
}

}  // namespace tarvik
