#pragma once

#include "engine/embedding/engine.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/painting/types.hpp"
#include "platform/async/weak_ptr.hpp"
#include "runner/plugin_table.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {
class MethodChannel;
class ViewController;
}  // namespace tarvik::engine

namespace tarvik::runner {

/// The program's one top-level window: it starts the engine with the application in it,
/// registers the plug-ins, serves the screen-protect channel and shows itself once the
/// first frame is drawn. Closing it shuts the engine down.
class HostWindow {
 public:
  HostWindow(platform::EventLoop& loop, engine::EngineProject project, std::vector<PluginRow> plugins);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  struct Placement {
    engine::Offset origin{10, 10};
    engine::Size size{1280, 800};
    engine::Size minimumSize{1024, 640};
    /// The desktop's scale when none.
    std::optional<double> devicePixelRatio{};
  };

  /// Opens the window (hidden until the first frame; sizes in logical pixels), registers
  /// the plug-ins and starts the application. False, with the reason logged, when the
  /// window or the engine cannot be made.
  bool create(const std::string& title, const Placement& placement);

  /// Ends the event loop once the window has closed.
  void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }

  /// Takes the desktop's colour scheme: the caption hint and the application's platform
  /// brightness and contrast.
  void applyColorScheme(engine::Brightness brightness, bool highContrast);

  /// Closes the channel, then the engine (and its plug-ins), then the window.
  void destroy();

  /// Null before `create` and after `destroy`.
  engine::ViewController* viewController() const { return viewController_.get(); }

 private:
  void focusGained();

  platform::EventLoop& loop_;
  engine::EngineProject project_;
  std::vector<PluginRow> plugins_;
  std::unique_ptr<engine::ViewController> viewController_;
  std::unique_ptr<engine::MethodChannel> screenProtectChannel_;
  // The application's answer to the close button: "requestAppExit" asks, "exit" closes.
  std::unique_ptr<engine::MethodChannel> appExitChannel_;
  bool quitWhenClosed_ = false;
  platform::WeakPtrFactory<HostWindow> weak_{this};
};

}  // namespace tarvik::runner
