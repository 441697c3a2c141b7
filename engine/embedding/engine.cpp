#include "engine/embedding/engine.hpp"

#include "engine/embedding/texture.hpp"
#include "engine/painting/system_fonts.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <dlfcn.h>

namespace tarvik::engine {

namespace {
constexpr const char* kLogger = "tarvik.engine.embedding";
using EntryPoint = void (*)(Engine*);
}  // namespace

Engine::Engine(platform::EventLoop& loop, EngineProject project)
    : loop_(loop), project_(std::move(project)), messengers_(std::make_unique<MessengerPair>(loop)) {}

Engine::~Engine() {
  // Plug-ins go first, newest first, while the messenger they use still exists.
  for (auto it = registrarOrder_.rbegin(); it != registrarOrder_.rend(); ++it) registrars_.erase(*it);
  messengers_.reset();
  // The module stays loaded: code it left behind (static destructors, callbacks) may
  // still run until the process ends.
}

PluginRegistrar& Engine::registrarForPlugin(const std::string& name) {
  auto it = registrars_.find(name);
  if (it != registrars_.end()) return *it->second;
  auto registrar = std::make_unique<PluginRegistrar>(name, messenger(), view_, loop_);
  PluginRegistrar& ref = *registrar;
  registrars_.emplace(name, std::move(registrar));
  registrarOrder_.push_back(name);
  return ref;
}

bool Engine::run() {
  if (running_) throw platform::StateError("ENGINE_RUNNING", "run() twice");
  if (project_.entryPoint) {
    running_ = true;
    project_.entryPoint(*this);
    return true;
  }
  if (project_.applicationModulePath.empty()) {
    platform::logError(kLogger, "no application module to run");
    return false;
  }
  module_ = dlopen(project_.applicationModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* why = dlerror();
    platform::logError(kLogger, "cannot load the application module " + project_.applicationModulePath + ": " +
                                    (why ? why : "unknown error"));
    return false;
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(module_, "TarvikAppMain"));
  if (!entry) {
    platform::logError(kLogger, "the application module " + project_.applicationModulePath + " has no TarvikAppMain");
    return false;
  }
  running_ = true;
  entry(this);
  return true;
}

TextureRegistry* Engine::textureRegistry() {
  return view_ ? &view_->binding().extension<TextureRegistry>() : nullptr;
}

void Engine::reloadSystemFonts() { engine::reloadSystemFonts(); }

}  // namespace tarvik::engine
