#pragma once

#include "app/terminal/flutter_reload_event.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Watches the sources of a previewed Flutter app (and of the workspace packages it
/// depends on) and reports, debounced, whether a change needs a hot reload or a hot
/// restart: Dart files under "lib" a reload, anything under "assets" (and the app's
/// "web") a restart. Loop thread only.
class PreviewSourceWatch {
 public:
  static constexpr std::chrono::milliseconds kDebounce{250};

  /// Opens a watch of `folder` and everything below it and reports the path of each
  /// changed entry; nothing when the folder cannot be watched.
  using WatcherFactory = std::function<std::optional<platform::Subscription>(
      const std::filesystem::path& folder, std::function<void(const std::string& path)> onEvent)>;

  PreviewSourceWatch(std::filesystem::path appFolder, std::function<void(FlutterReloadKind)> onChange,
                     std::vector<std::filesystem::path> workspacePackages, platform::Clock& clock,
                     WatcherFactory watcherFactory);
  ~PreviewSourceWatch();
  PreviewSourceWatch(const PreviewSourceWatch&) = delete;
  PreviewSourceWatch& operator=(const PreviewSourceWatch&) = delete;

  /// Watches every source folder that exists (a few status calls on the loop). Nothing
  /// when disposed or already started; a failed existence test throws "Exists failed".
  void start();
  /// Ends every watch and drops a pending report.
  awaitable<void> dispose();

  /// What a change of `path` asks for: nothing for hidden and backup files, for
  /// non-Dart files under "lib", and for paths outside the watched folders.
  std::optional<FlutterReloadKind> kindOf(const std::string& path) const;

  /// The folders of the workspace packages (below the folder that holds ".dart_tool")
  /// that the app depends on, in depth-first order when the package graph is known,
  /// else in the package configuration's order; empty on any error. Blocking: reads files.
  static std::vector<std::filesystem::path> workspacePackagesOf(const std::filesystem::path& appFolder);

 private:
  void changed(const std::string& path);

  std::filesystem::path appFolder_;
  std::function<void(FlutterReloadKind)> onChange_;
  std::vector<std::filesystem::path> workspacePackages_;
  platform::Clock& clock_;
  WatcherFactory watcherFactory_;
  std::vector<platform::Subscription> subscriptions_;
  platform::Subscription timer_;
  std::optional<FlutterReloadKind> pending_;
  bool started_ = false;
  bool disposed_ = false;
  platform::WeakPtrFactory<PreviewSourceWatch> weak_{this};
};

}  // namespace tarvik
