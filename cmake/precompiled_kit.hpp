// Precompiled for the libraries that build on the component kit (cmake/tarvik.cmake).
#include "cmake/precompiled_engine.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/core_style_resolution.hpp"
#include "app/design/core/core_theme_presets.hpp"
#include "engine/animation/implicit_animations.hpp"
#include "engine/scrolling/scrollable.hpp"
