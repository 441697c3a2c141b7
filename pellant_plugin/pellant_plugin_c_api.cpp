#include "pellant_plugin/pellant_plugin_c_api.hpp"

#include "pellant_plugin/file_dialogs.hpp"
#include "pellant_plugin/pellant_plugin.hpp"
#include "platform/async/event_loop.hpp"

#include <memory>

extern "C" void PellantPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef handle) {
  auto& registrar = tarvik::engine::PluginRegistrar::fromHandle(handle);
  auto channel = std::make_shared<tarvik::engine::MethodChannel>(registrar.messenger(), "com.ostravane.pellant");
  auto plugin = std::make_unique<pellant::PellantPlugin>(registrar.view(), channel);
  // The dialogs live as long as the plug-in that forwards to them.
  auto dialogs = std::make_shared<pellant::FileDialogs>(registrar.loop().executor(), [view = registrar.view()] {
    return view ? view->nativeWindowId() : std::uint64_t{0};
  });
  plugin->setDialogHandler([dialogs](const tarvik::engine::MethodCall& call, tarvik::engine::MethodResult result) {
    dialogs->handleMethodCall(call, std::move(result));
  });
  channel->setMethodCallHandler([raw = plugin.get()](const tarvik::engine::MethodCall& call,
                                                     tarvik::engine::MethodResult result) {
    raw->handleMethodCall(call, std::move(result));
  });
  registrar.addPlugin(std::move(plugin));
}
