// The program `tarvik`: hands a launch link to the instance that already runs, or opens
// the window with the application in it and runs the event loop until it closes.

#include "engine/embedding/engine.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/dbus/desktop_settings_watcher.hpp"
#include "runner/host_window.hpp"
#include "runner/launch_arguments.hpp"
#include "runner/link_handover.hpp"
#include "runner/plugin_table.hpp"

#include <boost/asio/signal_set.hpp>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path programFolder(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvik;
  const auto arguments = runner::launchArguments(argc, argv);
  const auto link = runner::launchLink(arguments);
  const auto handoverFolder = runner::defaultHandoverFolder();
  if (link && runner::handOverLink(handoverFolder, *link) == runner::HandoverResult::handedOver) return 0;

  const auto folder = programFolder(argc > 0 ? argv[0] : "tarvik");
  engine::EngineProject project{
      .assetsPath = (folder / "data" / "assets").string(),
      .icuDataPath = {},
      .applicationModulePath = (folder / "libtarvik_app.so").string(),
      .entrypointArguments = arguments,
  };

  platform::EventLoop loop;
  runner::HostWindow window(loop, std::move(project),
                            runner::pluginTable(loop, {.launchLink = link, .handoverFolder = handoverFolder}));
  if (!window.create("Tarvik", {})) return 1;
  window.setQuitWhenClosed(true);
  // The desktop's colour scheme and contrast, from the portal when there is one.
  platform::DesktopSettingsWatcher desktopSettings(loop.executor());
  const auto appearance = desktopSettings.onChanged([&window](const platform::DesktopAppearance& a) {
    window.applyColorScheme(a.dark ? engine::Brightness::dark : engine::Brightness::light, a.highContrast);
  });
  desktopSettings.start();
  // Asked to end (a session logging out, a service manager, Ctrl+C): close as the window's
  // own end does, without asking about unsaved work nobody could answer, so that the
  // application and its browsers end cleanly. Asked again meanwhile: end at once.
  boost::asio::signal_set endSignals(loop.executor(), SIGTERM, SIGINT);
  endSignals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    endSignals.async_wait([](const boost::system::error_code& again, int signal) {
      if (!again) ::_exit(128 + signal);
    });
    window.destroy();
    loop.stop();
  });
  loop.run();
  window.destroy();
  return 0;
}
