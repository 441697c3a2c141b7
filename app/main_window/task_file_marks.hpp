#pragma once

#include "app/views/agent_file_marks.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// One agent task and the files it targets, as the task source reports it.
struct TaskFileCandidate {
  std::string taskId{};
  std::vector<std::string> paths{};
  bool operator==(const TaskFileCandidate&) const = default;
};

/// The marks that tie files of the open folder to the agent tasks that target them, for
/// the explorer's badges and the editor's banner. `refresh` asks the task source again;
/// refreshes may overlap, and only the most recently started one publishes. Marks the user
/// dismissed stay dismissed for the life of the watch, across refreshes. Loop thread only.
class TaskFileWatch final : public engine::ChangeNotifier {
 public:
  using TaskSource = std::function<awaitable<std::vector<TaskFileCandidate>>()>;
  using FileKeyOf = std::function<std::string(std::string_view path)>;

  TaskFileWatch(TaskSource loadTasks, FileKeyOf fileKeyOf);

  /// Rebuilds the marks from the task source. A failing source is logged and leaves the
  /// previous marks; a result that arrives after a newer refresh started, or after
  /// `dispose`, is dropped. Safe to await past the watch's destruction.
  awaitable<void> refresh();

  /// Whether the file has marks, dismissed or not.
  bool isMarked(std::string_view path) const;
  /// The file's marks that were not dismissed, in stored order.
  std::vector<views::TarvikTaskFileMark> marksOf(std::string_view path) const;
  /// Dismisses the file's current marks; notifies only when there were any.
  void dismiss(std::string_view path);
  /// The file keys that have marks, dismissed or not.
  std::set<std::string> markedPaths() const;

  /// Number of refreshes started.
  std::uint64_t generation() const { return generation_.current(); }
  /// Task id to the file keys it targets, from the last published refresh.
  const std::map<std::string, std::set<std::string>>& fileKeySets() const { return fileKeySets_; }

  void dispose() override;

 private:
  using Marks = std::map<std::string, std::vector<views::TarvikTaskFileMark>, std::less<>>;

  std::string keyOf(std::string_view path) const { return fileKeyOf_(path); }

  TaskSource loadTasks_;
  FileKeyOf fileKeyOf_;
  Marks marks_;
  std::set<std::pair<std::string, std::string>> dismissed_;
  std::map<std::string, std::set<std::string>> fileKeySets_;
  platform::Generation generation_;
  platform::WeakPtrFactory<TaskFileWatch> weak_{this};
};

}  // namespace tarvik
