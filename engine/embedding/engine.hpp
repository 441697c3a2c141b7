#pragma once

#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/plugin_registrar.hpp"
#include "engine/widgets/widget.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

class Engine;
class TextureRegistry;
class WidgetsBinding;

/// The view an engine shows the application in (the window host): plug-ins see it as a
/// `PluginView`; the application sets its root widget on it.
class AppView : public PluginView {
 public:
  virtual void setRoot(WidgetRef root) = 0;
  virtual WidgetsBinding& binding() = 0;
};

/// What an engine runs: its asset folder, the application module and the arguments its
/// entry point receives. The module is a shared library exporting `TarvikAppMain`
/// (`extern "C" void TarvikAppMain(tarvik::engine::Engine*)`); an `entryPoint` function
/// may stand in for it (tests, or an application linked into the program).
struct EngineProject {
  std::string assetsPath{};
  std::string icuDataPath{};
  std::string applicationModulePath{};
  std::vector<std::string> entrypointArguments{};
  std::function<void(Engine&)> entryPoint{};
};

/// The embedding engine: the messenger between the platform (runner, plug-ins) and the
/// application, the plug-in registrars, and the application's start. Plug-ins are
/// destroyed before the messenger.
class Engine {
 public:
  Engine(platform::EventLoop& loop, EngineProject project);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  platform::EventLoop& loop() const { return loop_; }
  const EngineProject& project() const { return project_; }
  /// The platform end of the messenger (runner and plug-ins).
  BinaryMessenger& messenger() { return messengers_->platformSide(); }
  /// The application end of the messenger.
  BinaryMessenger& appMessenger() { return messengers_->appSide(); }

  /// The registrar for the plug-in `name` (made on first use).
  PluginRegistrar& registrarForPlugin(const std::string& name);
  /// The view the application shows its widgets in, which plug-ins registered from now
  /// on see; null for a headless engine.
  void setView(AppView* view) { view_ = view; }
  AppView* view() const { return view_; }
  /// The external textures of the view's tree (null without a view).
  TextureRegistry* textureRegistry();

  /// Starts the application: the entry point, or the module's `TarvikAppMain`. False
  /// (with the reason logged) when the module cannot be loaded or has no entry point.
  bool run();
  bool running() const { return running_; }
  /// Tells text layout that the installed fonts changed.
  void reloadSystemFonts();

 private:
  platform::EventLoop& loop_;
  EngineProject project_;
  std::unique_ptr<MessengerPair> messengers_;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
  std::vector<std::string> registrarOrder_;
  AppView* view_ = nullptr;
  void* module_ = nullptr;
  bool running_ = false;
};

}  // namespace tarvik::engine
