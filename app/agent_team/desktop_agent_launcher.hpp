#pragma once

#include "app/agent_team/agent_team_sandbox.hpp"

#include <boost/asio/any_io_executor.hpp>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

/// The opener of the program's agent-team launchers: the application's launcher bound to
/// the given proxy, with the desktop pseudo-terminal spawner and the agent containment of
/// the user's settings (bubblewrap). The containment source is made once and shared by
/// every launcher it opens. `clock` and `preferences` must outlive the sandbox.
AgentTeamSandbox::LauncherOpener desktopAgentLauncherOpener(boost::asio::any_io_executor executor,
                                                            platform::Clock& clock,
                                                            platform::PreferencesStore& preferences);

}  // namespace tarvik
