#include "runner/app_links_plugin.hpp"

#include "runner/app_link_stream.hpp"
#include "runner/link_handover.hpp"

namespace tarvik::runner {

AppLinksPlugin::AppLinksPlugin(platform::EventLoop& loop, engine::PluginRegistrar& registrar,
                               std::optional<std::string> launchLink, const std::filesystem::path& folder)
    : channel_(registrar.messenger(), kAppLinksChannel) {
  if (launchLink) pending_.push_back(std::move(*launchLink));
  channel_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
    if (call.method != "listen") return result.notImplemented();
    appListens_ = true;
    result.success();
    while (!pending_.empty()) {
      channel_.invokeMethod("onLink", engine::EncodableValue(std::move(pending_.front())));
      pending_.pop_front();
    }
  });
  if (!folder.empty()) {
    server_ = LinkHandoverServer::listen(loop, folder, [this](std::string link) { deliver(std::move(link)); });
  }
}

AppLinksPlugin::~AppLinksPlugin() = default;

void AppLinksPlugin::deliver(std::string link) {
  if (!appListens_) {
    pending_.push_back(std::move(link));
    return;
  }
  channel_.invokeMethod("onLink", engine::EncodableValue(std::move(link)));
}

void AppLinksPlugin::registerWithRegistrar(platform::EventLoop& loop, engine::PluginRegistrar& registrar,
                                           std::optional<std::string> launchLink, const std::filesystem::path& folder) {
  registrar.addPlugin(std::make_unique<AppLinksPlugin>(loop, registrar, std::move(launchLink), folder));
}

}  // namespace tarvik::runner
