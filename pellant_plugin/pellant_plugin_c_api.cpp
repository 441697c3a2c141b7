#include "pellant_plugin/pellant_plugin_c_api.hpp"

#include "pellant_plugin/pellant_plugin.hpp"

#include <memory>

extern "C" void PellantPluginCApiRegisterWithRegistrar(TarvikPluginRegistrarRef handle) {
  auto& registrar = tarvik::engine::PluginRegistrar::fromHandle(handle);
  auto channel = std::make_shared<tarvik::engine::MethodChannel>(registrar.messenger(), "com.ostravane.pellant");
  auto plugin = std::make_unique<pellant::PellantPlugin>(registrar.view(), channel);
  channel->setMethodCallHandler([raw = plugin.get()](const tarvik::engine::MethodCall& call,
                                                     tarvik::engine::MethodResult result) {
    raw->handleMethodCall(call, std::move(result));
  });
  registrar.addPlugin(std::move(plugin));
}
