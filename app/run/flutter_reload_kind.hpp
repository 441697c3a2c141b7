#pragma once

// Which of the two hot updates a running Flutter app gets. The terminal's run-output
// parsers own this type; until they are part of the build it is declared here.
#if __has_include("app/terminal/flutter_reload_event.hpp")
#include "app/terminal/flutter_reload_event.hpp"
#else
namespace tarvik {
enum class FlutterReloadKind { reload, restart };
}  // namespace tarvik
#endif
