#pragma once

#include "engine/embedding/method_channel.hpp"
#include "engine/embedding/plugin_registrar.hpp"

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::runner {

class LinkHandoverServer;

/// The app-links plug-in: it gives the application this launch's own link and the links
/// that later launches hand over through the socket in `folder`, over the app-links
/// channel. Links wait in order until the application listens.
class AppLinksPlugin final : public engine::Plugin {
 public:
  static constexpr const char* kRegistrationName = "AppLinksPlugin";

  /// No `folder`: this instance does not listen for other launches.
  AppLinksPlugin(platform::EventLoop& loop, engine::PluginRegistrar& registrar, std::optional<std::string> launchLink,
                 const std::filesystem::path& folder);
  ~AppLinksPlugin() override;

  /// Whether links of later launches reach this instance.
  bool listening() const { return server_ != nullptr; }

  /// Sets the plug-in up for `registrar`, which owns it from then on.
  static void registerWithRegistrar(platform::EventLoop& loop, engine::PluginRegistrar& registrar,
                                    std::optional<std::string> launchLink, const std::filesystem::path& folder);

 private:
  void deliver(std::string link);

  engine::MethodChannel channel_;
  std::deque<std::string> pending_;
  bool appListens_ = false;
  std::unique_ptr<LinkHandoverServer> server_;
};

}  // namespace tarvik::runner
