#pragma once

#include "app/builder/builder_sandbox.hpp"
#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class ProcessLauncher;
class SeatbeltProfileSource;
class StoreScreenshotsController;

using ContainmentStarter = std::function<awaitable<std::shared_ptr<SeatbeltProfileSource>>()>;

/// The launchers of the program's store run sessions: for each session's started proxy a
/// new launcher with that proxy, the desktop pseudo-terminal spawner and the agent
/// containment, handed out once it has learned the login shell's search path. The
/// containment source is made on the first session and shared by the later ones, so bwrap
/// is tried once; the switch that allows running uncontained is still read at every
/// launch. `clock` must outlive every launcher.
BuilderSandbox::LauncherFactory storeScreenshotsRunLaunchers(boost::asio::any_io_executor executor,
                                                             platform::Clock& clock, ContainmentStarter containment);

/// The program's store-screenshots controller: setup and capture through `launcher` (the
/// application's plain launcher), the run contained as the user's agent settings say, the
/// Claude Code profile and the repository trust read from `preferences`. Every reference
/// must outlive the controller and its close.
std::shared_ptr<StoreScreenshotsController> makeDesktopStoreScreenshotsController(
    boost::asio::any_io_executor executor, platform::Clock& clock, ProcessLauncher& launcher,
    platform::PreferencesStore& preferences);

}  // namespace tarvik
