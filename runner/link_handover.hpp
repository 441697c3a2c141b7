#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::runner {

/// The longest link one launch may hand to the running instance.
inline constexpr std::size_t kMaxHandoverLinkBytes = 8 * 1024;

/// Whether `link` may pass between instances: a "tarvik:" link of at most
/// `kMaxHandoverLinkBytes` bytes of valid UTF-8 without control characters.
bool isHandoverLink(std::string_view link);

/// "tarvik" in the user's runtime folder ($XDG_RUNTIME_DIR); empty when there is none.
std::filesystem::path defaultHandoverFolder();

/// Why `folder` cannot hold the hand-over socket, or nullopt when it is a real directory
/// (not a symbolic link) owned by this process's user with mode 0700. With `create`, a
/// missing folder is made first.
std::optional<std::string> checkHandoverFolder(const std::filesystem::path& folder, bool create);

/// Whether the process at the other end of the connected Unix socket `fd` runs as this
/// process's user (its peer credentials).
bool peerIsSameUser(int fd);

enum class HandoverResult {
  /// The running instance took the link.
  handedOver,
  /// Nobody listens: this launch is the first instance.
  noInstance,
  /// The folder, the peer or the link failed a check, or the listener did not accept it.
  refused,
};

/// Hands `link` to the instance listening in `folder`. Blocks, at most `timeout` for each
/// exchange with the listener: it runs at start-up, before any event loop.
HandoverResult handOverLink(const std::filesystem::path& folder, std::string_view link,
                            std::chrono::milliseconds timeout = std::chrono::seconds(2));

/// The first instance's end of the hand-over: a Unix socket in a private folder. A
/// connection is served only when its peer runs as this user; it must send one link
/// (`isHandoverLink`) and end its side within the read time-out. Accepted links reach
/// `onLink` on the loop, in the order they arrive.
class LinkHandoverServer {
 public:
  using LinkHandler = std::function<void(std::string link)>;

  /// Starts listening in `folder` (made when missing); null, with the reason logged, when
  /// the folder fails `checkHandoverFolder` or another instance already listens there.
  static std::unique_ptr<LinkHandoverServer> listen(platform::EventLoop& loop, const std::filesystem::path& folder,
                                                    LinkHandler onLink,
                                                    std::chrono::milliseconds readTimeout = std::chrono::seconds(2));
  /// Stops listening and removes the socket (when it is still the one this server made).
  ~LinkHandoverServer();
  LinkHandoverServer(const LinkHandoverServer&) = delete;
  LinkHandoverServer& operator=(const LinkHandoverServer&) = delete;

  const std::filesystem::path& socketPath() const;

 private:
  class Impl;
  explicit LinkHandoverServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::runner
