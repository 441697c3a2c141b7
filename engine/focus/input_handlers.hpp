#pragma once

namespace tarvik::engine {

class WidgetsBinding;

/// Installs the engine's pointer routing and keyboard focus in the tree's platform
/// dispatcher, so that a host's events reach the tree before any widget asked for them.
/// Hosts call it once after creating the binding. (Drop regions install their own
/// handler when the first one is built.)
void installInputHandlers(WidgetsBinding& binding);

}  // namespace tarvik::engine
