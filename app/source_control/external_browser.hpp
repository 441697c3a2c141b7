#pragma once

#include "platform/async/awaitable.hpp"

#include <string>

namespace tarvik {

class ProcessLauncher;

/// Opens an https address in the user's browser with `xdg-open`, started through the
/// launcher (no shell). Throws `std::invalid_argument` for anything but an https address
/// without spaces or control characters, and `std::runtime_error("Open failed")` when the
/// opener cannot be started or reports a failure.
awaitable<void> openInBrowser(ProcessLauncher& launcher, std::string uri);

}  // namespace tarvik
