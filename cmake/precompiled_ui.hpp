// The engine, kit and platform headers that the views include, added to the third-party
// set of precompiled.hpp for the libraries that build on the component kit and their
// tests (cmake/tarvik.cmake). Their declarations were a fifth of the time of a small view
// batch; the code a batch emits is unchanged. A change to one of these rebuilds every view.
#pragma once

#include "precompiled.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/text/utf8.hpp"
