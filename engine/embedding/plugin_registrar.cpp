#include "engine/embedding/plugin_registrar.hpp"

#include "platform/base/errors.hpp"

namespace tarvik::engine {

PluginRegistrar::PluginRegistrar(std::string name, BinaryMessenger& messenger, PluginView* view,
                                 platform::EventLoop& loop)
    : name_(std::move(name)), messenger_(messenger), view_(view), loop_(loop) {}

PluginRegistrar::~PluginRegistrar() {
  // Later plug-ins may use earlier ones: destroy in reverse order.
  while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
  if (!plugin) throw platform::ArgumentError("plugin", "must not be null");
  plugins_.push_back(std::move(plugin));
}

PluginRegistrar& PluginRegistrar::fromHandle(TarvikPluginRegistrarRef handle) {
  if (!handle) throw platform::ArgumentError("handle", "must not be null");
  return *reinterpret_cast<PluginRegistrar*>(handle);
}

}  // namespace tarvik::engine
