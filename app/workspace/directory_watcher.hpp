#pragma once

#include "platform/async/subscription.hpp"
#include "platform/base/enum_names.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

enum class RawFileEventKind { created, modified, deleted, moved };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::RawFileEventKind> {
  static constexpr std::string_view type = "RawFileEventKind";
  static constexpr std::array<std::string_view, 4> values{"created", "modified", "deleted", "moved"};
};

namespace tarvik {

/// One event of the system's directory watcher.
struct RawFileEvent {
  /// Absolute path of the entry the event is about.
  std::string path{};
  RawFileEventKind kind = RawFileEventKind::modified;
  /// For `moved` only, when known: where the entry went.
  std::optional<std::string> destination{};
  /// The entry is a folder (always false for deletions).
  bool isDirectory = false;
  bool operator==(const RawFileEvent&) const = default;
};

/// What a folder watch reports.
struct DirectoryWatchHandlers {
  std::function<void(const RawFileEvent&)> onEvent;
  /// Events of the folder may have been lost (the system's queue overflowed) or the watch
  /// ended (`ended`: the folder was deleted or moved away); the receiver should look at
  /// the folder's entries itself.
  std::function<void(bool ended)> onRescan;
};

/// The system's directory watcher: one non-recursive watch per folder. Loop thread only.
class DirectoryWatcher {
 public:
  virtual ~DirectoryWatcher() = default;
  /// Starts watching `folder`; events arrive until the subscription ends. Nothing when the
  /// folder cannot be watched (it does not exist, or the watch limit is reached).
  virtual std::optional<platform::Subscription> watch(const std::filesystem::path& folder,
                                                      DirectoryWatchHandlers handlers) = 0;
};

}  // namespace tarvik
