#include "runner/host_window.hpp"

#include "engine/embedding/method_channel.hpp"
#include "engine/painting/system_fonts.hpp"
#include "engine/window/view_controller.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "runner/screen_protect.hpp"

#include <cstdlib>
#include <string_view>

namespace tarvik::runner {

namespace {
/// The application's answer to the window's close button ("requestAppExit", then "exit").
constexpr const char* kAppExitChannel = "tarvik/app_exit";
}  // namespace

namespace {
constexpr const char* kLogger = "tarvik.runner";
}

HostWindow::HostWindow(platform::EventLoop& loop, engine::EngineProject project, std::vector<PluginRow> plugins)
    : loop_(loop), project_(std::move(project)), plugins_(std::move(plugins)) {}

HostWindow::~HostWindow() { destroy(); }

bool HostWindow::create(const std::string& title, const Placement& placement) {
  destroy();
  try {
    viewController_ = std::make_unique<engine::ViewController>(loop_, project_,
                                                               engine::WindowHost::Options{
                                                                   .title = title,
                                                                   .size = placement.size,
                                                                   .minimumSize = placement.minimumSize,
                                                                   .origin = placement.origin,
                                                                   .visible = false,
                                                                   .devicePixelRatio = placement.devicePixelRatio,
                                                                   .publishSemantics = true,
                                                               });
  } catch (const platform::StateError& e) {
    platform::logError(kLogger, std::string("cannot make the window: ") + e.what());
    return false;
  }
  engine::Engine& engine = viewController_->engine();
  engine::WindowHost& view = viewController_->view();
  // Without a display SDL falls back to drawing in memory: a window nobody can see or close.
  if (view.videoDriver() == "offscreen" && std::string_view(std::getenv("SDL_VIDEODRIVER") ?: "") != "offscreen") {
    platform::logError(kLogger, "cannot make the window: there is no display");
    viewController_.reset();
    return false;
  }
  // Plug-ins first, so that the application finds their channels from its first call.
  registerPlugins(engine, plugins_);
  if (!engine.run()) {
    platform::logError(kLogger, "cannot start the application");
    viewController_.reset();
    return false;
  }
  screenProtectChannel_ = std::make_unique<engine::MethodChannel>(engine.messenger(), kScreenProtectChannel);
  screenProtectChannel_->setMethodCallHandler(handleScreenProtectCall);
  appExitChannel_ = std::make_unique<engine::MethodChannel>(engine.messenger(), kAppExitChannel);
  appExitChannel_->setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    if (call.method != "exit") {
      result.notImplemented();
      return;
    }
    result.success();
    if (viewController_) viewController_->view().close();
  });
  // The application decides whether the window may close (it may ask about unsaved work
  // first); an application that does not answer the request lets it close at once.
  view.onCloseRequested = [this] {
    if (!appExitChannel_) return true;
    appExitChannel_->invokeMethod("requestAppExit", {}, [self = weak_.weak()](engine::MethodReply reply) {
      if (!self || std::holds_alternative<engine::MethodSuccess>(reply)) return;
      if (self->viewController_) self->viewController_->view().close();
    });
    return false;
  };
  view.onFocusGained = [this] { focusGained(); };
  view.onClosed = [this] {
    // The window host is inside its own event handling here: tear down afterwards.
    loop_.post([self = weak_.weak()] {
      if (!self) return;
      self->destroy();
      if (self->quitWhenClosed_) self->loop_.stop();
    });
  };
  viewController_->setNextFrameCallback([&view] { view.show(); });
  viewController_->forceRedraw();
  return true;
}

void HostWindow::applyColorScheme(engine::Brightness brightness, bool highContrast) {
  if (!viewController_) return;
  engine::WindowHost& view = viewController_->view();
  view.setDarkCaption(brightness == engine::Brightness::dark);
  engine::MediaQueryData media = view.media();
  if (media.platformBrightness == brightness && media.highContrast == highContrast) return;
  media.platformBrightness = brightness;
  media.highContrast = highContrast;
  view.setMedia(std::move(media));
}

void HostWindow::focusGained() {
  // Fonts installed while the program ran are picked up when the user comes back to it.
  if (viewController_ && engine::reloadSystemFonts()) viewController_->view().relayoutAll();
}

void HostWindow::destroy() {
  appExitChannel_.reset();
  screenProtectChannel_.reset();
  viewController_.reset();
}

}  // namespace tarvik::runner
