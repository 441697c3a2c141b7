// Precompiled for the libraries that build on the widget layer (cmake/tarvik.cmake).
#include "cmake/precompiled.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
