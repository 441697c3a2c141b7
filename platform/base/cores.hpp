#pragma once

namespace tarvik::platform {

/// The cores this process may run on: its CPU affinity, which a pinned run or a container
/// narrows below the machine's count. At least 1.
unsigned usableCoreCount();

}  // namespace tarvik::platform
