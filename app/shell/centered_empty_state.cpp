#include "app/shell/centered_empty_state.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"

namespace tarvik {

engine::WidgetRef centeredEmptyState(engine::WidgetRef emptyState) {
  return engine::Center({.child = engine::SingleChildScrollView(
                             {.child = engine::Padding({.padding = engine::EdgeInsets::all(8),
                                                        .child = std::move(emptyState)})})});
}

}  // namespace tarvik
