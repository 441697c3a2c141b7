#pragma once

// The basic widgets in one include. Each header below holds one family, grouped by the
// render object its widgets make; code that needs one family may include its header alone.
//
// Every widget takes one `Props` record, written with designated initializers in
// declaration order: `key` first, then settings, then `child` or `children` last.

#include "engine/widgets/builders.hpp"
#include "engine/widgets/clip.hpp"
#include "engine/widgets/custom_layout.hpp"
#include "engine/widgets/custom_paint.hpp"
#include "engine/widgets/decorated_box.hpp"
#include "engine/widgets/directionality.hpp"
#include "engine/widgets/effects.hpp"
#include "engine/widgets/error_widget.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/layout_boxes.hpp"
#include "engine/widgets/padding_align.hpp"
#include "engine/widgets/proxy_widgets.hpp"
#include "engine/widgets/stack.hpp"
#include "engine/widgets/transform.hpp"
#include "engine/widgets/visibility.hpp"
#include "engine/widgets/wrap.hpp"
