#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik {

/// `emptyState` in the middle of its pane, with 8 of space on every side; an empty state
/// taller than the pane scrolls instead of being cut.
engine::WidgetRef centeredEmptyState(engine::WidgetRef emptyState);

}  // namespace tarvik
