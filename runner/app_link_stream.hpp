#pragma once

#include "engine/embedding/method_channel.hpp"
#include "platform/async/stream.hpp"

#include <string>

namespace tarvik::runner {

/// The channel between the app-links plug-in and the application.
inline constexpr const char* kAppLinksChannel = "com.tarvik.tarvik/app_links";

/// The application's end of the app links: the link this launch was started with and
/// every link later launches hand over, in order, as one stream. The plug-in holds links
/// back until this end exists, so none is lost to an application still starting.
class AppLinkStream {
 public:
  /// Listens on the application's end of the messenger and asks the plug-in for its links.
  explicit AppLinkStream(engine::BinaryMessenger& appMessenger);

  platform::Stream<std::string>& links() { return links_; }

 private:
  engine::MethodChannel channel_;
  platform::Stream<std::string> links_;
};

}  // namespace tarvik::runner
