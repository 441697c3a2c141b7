#pragma once

#include "platform/webview/web_view_controller.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class any_io_executor;
}  // namespace boost::asio

namespace tarvik::platform::webview {

struct ChromiumOptions {
  /// A path, or a name looked up on our PATH.
  std::string program = "chromium";
  /// Where the browser's private profile folder is made (and removed when it ends); the
  /// system's temporary folder when absent.
  std::optional<std::filesystem::path> profileParent;
  /// Chromium refuses to run as root with its sandbox on: absent means "only when we
  /// run as root".
  std::optional<bool> noSandbox;
  std::vector<std::string> extraArguments;
  /// A shown page whose screencast sent nothing for this long has it restarted: the browser
  /// can drop a page's screencast for good, and a still page then gets one fresh picture.
  std::chrono::milliseconds screencastQuietRestart{3000};
};

/// Controllers backed by one headless Chromium, started on the first `initialise` and
/// driven over the DevTools protocol through a pipe. The browser ends, and its profile
/// folder is removed, when the factory goes, even while controllers are left: those then
/// fail as after the browser went away.
std::unique_ptr<WebViewFactory> makeChromiumWebViewFactory(const boost::asio::any_io_executor& executor,
                                                           ChromiumOptions options = {});

/// What became of a page's screencast frames so far: each received frame is decoded and
/// delivered, superseded by a newer one before its decoding began, or failed to decode;
/// and how often the screencast was restarted after going quiet.
struct ChromiumFrameStatistics {
  std::uint64_t received = 0;
  std::uint64_t superseded = 0;
  std::uint64_t failed = 0;
  std::uint64_t delivered = 0;
  std::uint64_t quietRestarts = 0;
};

/// The frame counts of a controller made by a Chromium factory; absent for any other.
std::optional<ChromiumFrameStatistics> chromiumFrameStatistics(const WebViewController& controller);

}  // namespace tarvik::platform::webview
