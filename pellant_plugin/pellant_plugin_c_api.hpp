#pragma once

#include "engine/embedding/plugin_registrar.hpp"

extern "C" {
/// Sets the file-drop plug-in up on `registrar` (the registrar for "PellantPluginCApi"),
/// which owns it from then on.
__attribute__((visibility("default"))) void PellantPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef registrar);
}
