#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {
class Engine;
class PluginRegistrar;
}  // namespace tarvik::engine

namespace tarvik::runner {

/// One plug-in the runner registers: the registrar is the engine's for
/// `registrationName`. A row without `registerWith` names a plug-in whose library is not
/// part of this build; it is skipped.
struct PluginRow {
  std::string plugin;
  std::string registrationName;
  std::function<void(engine::PluginRegistrar&)> registerWith;
};

/// What the runner's own plug-ins need from the launch.
struct PluginLaunch {
  /// The link this launch carries, for the app-links plug-in.
  std::optional<std::string> launchLink;
  /// Where the app-links plug-in listens for the links of later launches (empty: nowhere).
  std::filesystem::path handoverFolder;
};

/// The plug-ins in the order they register.
std::vector<PluginRow> pluginTable(platform::EventLoop& loop, PluginLaunch launch);

/// Registers each row with the engine, in order; nothing is returned or checked.
void registerPlugins(engine::Engine& engine, const std::vector<PluginRow>& rows);

}  // namespace tarvik::runner
