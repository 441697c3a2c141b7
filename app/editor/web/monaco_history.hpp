#pragma once

#include "platform/async/awaitable_fwd.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

namespace platform {
class Clock;
}

/// One edit of a page model: UTF-16 offsets into the text before it (start inclusive,
/// end exclusive) and the replacement.
struct TarvikMonacoEdit {
  long long start = 0;
  long long end = 0;
  std::string replacement{};
  bool operator==(const TarvikMonacoEdit&) const = default;
};

/// A page model's undo and redo history: applying `steps` in order to `base` gives
/// `current`; `redo` starts from `current`, nearest first.
struct TarvikMonacoHistory {
  std::string base{};
  std::vector<TarvikMonacoEdit> steps{};
  std::vector<TarvikMonacoEdit> redo{};
  std::string current{};

  bool isEmpty() const { return steps.empty() && redo.empty(); }
  /// {"base", "steps", "redo", "current"}, edits as [start, end, text].
  std::string toJson() const;
  /// None for any other shape, a single malformed edit included.
  static std::optional<TarvikMonacoHistory> fromJson(const std::string& json);
  bool operator==(const TarvikMonacoHistory&) const = default;
};

/// Histories on their way from one page model to the next. An entry is handed out only
/// within 10 seconds of being stored; an older one is dropped when taken.
class TarvikMonacoHistoryMailbox {
 public:
  static constexpr std::chrono::seconds kMaxAge{10};

  explicit TarvikMonacoHistoryMailbox(platform::Clock& clock) : clock_(clock) {}

  void putForAnySurface(const std::string& pathKey, TarvikMonacoHistory history);
  void dropForAnySurface(const std::string& pathKey);
  void putForSurface(int scope, const std::string& pathKey, TarvikMonacoHistory history);
  /// The surface's own entry first; only without one, the path's any-surface entry.
  std::optional<TarvikMonacoHistory> take(int scope, const std::string& pathKey);

  bool hasAnySurfaceEntry(const std::string& pathKey) const { return anySurface_.contains(pathKey); }
  bool hasSurfaceEntry(int scope, const std::string& pathKey) const { return perSurface_.contains({scope, pathKey}); }

 private:
  struct Entry {
    TarvikMonacoHistory history;
    std::chrono::steady_clock::time_point stored;
  };
  platform::Clock& clock_;
  std::map<std::string, Entry> anySurface_;
  std::map<std::pair<int, std::string>, Entry> perSurface_;
};

/// A surface that can hand out the history of one of its page models.
class TarvikMonacoHistoryHolder {
 public:
  virtual ~TarvikMonacoHistoryHolder() = default;
  /// Never fails: none when there is no history to give.
  virtual awaitable<std::optional<TarvikMonacoHistory>> exportHistory(std::string pathKey) = 0;
};

/// Carries undo histories across moves between groups and renames; one per workbench,
/// given to every web surface.
class TarvikMonacoHistoryHandoff {
 public:
  static constexpr std::chrono::milliseconds kCaptureLimit{800};

  TarvikMonacoHistoryHandoff(boost::asio::any_io_executor executor, platform::Clock& clock);

  /// Before a file tab leaves group `scope`: its history goes to the path's any-surface
  /// entry; none, an empty history or no answer within 800 ms drops that entry.
  awaitable<void> capture(std::string pathKey, int scope);
  /// Before a rename: each surface's history of the old path is filed under its own
  /// scope and the new path.
  awaitable<void> captureRename(std::string oldPathKey, std::string newPathKey);

  void registerSurface(int scope, const std::string& pathKey, TarvikMonacoHistoryHolder* holder);
  /// Only when the registration still names `holder`.
  void unregisterSurface(int scope, const std::string& pathKey, TarvikMonacoHistoryHolder* holder);
  TarvikMonacoHistoryHolder* surfaceOf(int scope, const std::string& pathKey) const;

  TarvikMonacoHistoryMailbox& mailbox() { return mailbox_; }

 private:
  awaitable<std::optional<TarvikMonacoHistory>> exportWithin(TarvikMonacoHistoryHolder* holder, std::string pathKey);

  boost::asio::any_io_executor executor_;
  platform::Clock& clock_;
  std::map<std::pair<int, std::string>, TarvikMonacoHistoryHolder*> surfaces_;
  TarvikMonacoHistoryMailbox mailbox_;
};

}  // namespace tarvik
