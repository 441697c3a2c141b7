#include "runner/plugin_table.hpp"

#include "engine/embedding/engine.hpp"
#include "platform/base/log.hpp"
#include "runner/app_links_plugin.hpp"

#ifdef TARVIK_HAVE_FERROW_PLUGIN
extern "C" void FerrowPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef registrar);
#endif
#ifdef TARVIK_HAVE_PELLANT_PLUGIN
extern "C" void PellantPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef registrar);
#endif

namespace tarvik::runner {

std::vector<PluginRow> pluginTable(platform::EventLoop& loop, PluginLaunch launch) {
  // The full order: app links, audio playback, a drag-and-drop plug-in, the updater,
  // the file-drop plug-in, file selection, URL launching, video playback, the web view.
  // Plug-ins not built yet have no row; each takes its place in this order when it comes.
  return {
      {.plugin = "app links",
       .registrationName = AppLinksPlugin::kRegistrationName,
       .registerWith =
           [&loop, launch](engine::PluginRegistrar& registrar) {
             AppLinksPlugin::registerWithRegistrar(loop, registrar, launch.launchLink, launch.handoverFolder);
           }},
      {.plugin = "ferrow_plugin",
       .registrationName = "FerrowPluginCApi",
#ifdef TARVIK_HAVE_FERROW_PLUGIN
       .registerWith = [](engine::PluginRegistrar& registrar) { FerrowPluginCApiRegisterWithRegistrar(registrar.handle()); }},
#else
       .registerWith = nullptr},
#endif
      {.plugin = "pellant_plugin",
       .registrationName = "PellantPluginCApi",
#ifdef TARVIK_HAVE_PELLANT_PLUGIN
       .registerWith = [](engine::PluginRegistrar& registrar) { PellantPluginCApiRegisterWithRegistrar(registrar.handle()); }},
#else
       // TO CONNECT: the file-drop plug-in's library is not linked into this build yet.
       .registerWith = nullptr},
#endif
  };
}

void registerPlugins(engine::Engine& engine, const std::vector<PluginRow>& rows) {
  for (const PluginRow& row : rows) {
    if (!row.registerWith) {
      platform::logInfo("tarvik.runner", "plug-in " + row.plugin + " is not part of this build");
      continue;
    }
    row.registerWith(engine.registrarForPlugin(row.registrationName));
  }
}

}  // namespace tarvik::runner
