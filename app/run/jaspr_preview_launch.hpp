#pragma once

#include "app/run/run_targets.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

/// The preview of a Jaspr site with two ports that were free a moment ago on the IPv4
/// loopback address: the preview arguments, then "--port" and the first, "--proxy-port"
/// and the second. Both ports are released before this returns, for the tool to bind; a
/// failed bind releases what was bound and passes the error on.
awaitable<PreviewLaunch> jasprPreviewLaunch(RunTarget target, DesktopPlatform platform);

}  // namespace tarvik
