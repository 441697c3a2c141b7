#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <string>

namespace tarvik {

/// Runs a script in the previewed page and gives its value as JSON text; a script that
/// threw, or a page that went away, throws.
using PreviewScriptRunner = std::function<awaitable<std::string>(std::string script)>;

}  // namespace tarvik
