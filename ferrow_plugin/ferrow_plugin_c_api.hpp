#pragma once

#include "engine/embedding/plugin_registrar.hpp"

extern "C" {
/// Sets the updater's native plug-in up on `registrar` (the registrar for
/// "FerrowPluginCApi"), which owns it from then on. An accepted install ends the
/// registrar's event loop, so that the program closes its window and exits.
__attribute__((visibility("default"))) void FerrowPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef registrar);
}
