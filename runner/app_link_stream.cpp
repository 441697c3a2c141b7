#include "runner/app_link_stream.hpp"

namespace tarvik::runner {

AppLinkStream::AppLinkStream(engine::BinaryMessenger& appMessenger) : channel_(appMessenger, kAppLinksChannel) {
  channel_.setMethodCallHandler([links = links_](const engine::MethodCall& call, engine::MethodResult result) mutable {
    if (call.method != "onLink") return result.notImplemented();
    const auto* link = std::get_if<std::string>(&call.arguments);
    if (!link) return result.error("bad_arguments", "A link must be a string.");
    links.add(*link);
    result.success();
  });
  channel_.invokeMethod("listen");
}

}  // namespace tarvik::runner
