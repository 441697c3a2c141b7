#include "app/main_window/task_file_marks.hpp"

#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#include <algorithm>
#include <exception>

namespace tarvik {

TaskFileWatch::TaskFileWatch(TaskSource loadTasks, FileKeyOf fileKeyOf)
    : loadTasks_(std::move(loadTasks)), fileKeyOf_(std::move(fileKeyOf)) {
  if (!loadTasks_) throw platform::ArgumentError("loadTasks", "must be given");
  if (!fileKeyOf_) throw platform::ArgumentError("fileKeyOf", "must be given");
}

awaitable<void> TaskFileWatch::refresh() {
  const std::uint64_t ticket = generation_.next();
  const auto weak = weak_.weak();
  // Copies: the watch may be gone when the source answers.
  const TaskSource source = loadTasks_;
  const FileKeyOf fileKeyOf = fileKeyOf_;

  std::vector<TaskFileCandidate> candidates;
  try {
    candidates = co_await source();
  } catch (const std::exception& error) {
    platform::log(platform::LogLevel::debug, "tarvik.crossing",
                  std::string("작업 목록을 읽지 못했습니다 — ") + error.what());
    co_return;
  }

  Marks marks;
  std::map<std::string, std::set<std::string>> keySets;
  for (const auto& candidate : candidates) {
    auto& keys = keySets[candidate.taskId];
    for (const auto& path : candidate.paths) {
      std::string key = fileKeyOf(path);
      auto& list = marks[key];
      const views::TarvikTaskFileMark mark{candidate.taskId};
      if (std::find(list.begin(), list.end(), mark) == list.end()) list.push_back(mark);
      keys.insert(std::move(key));
    }
  }

  TaskFileWatch* self = weak.get();
  if (self == nullptr || self->disposed() || !self->generation_.isCurrent(ticket)) co_return;
  self->fileKeySets_ = std::move(keySets);
  self->marks_ = std::move(marks);
  self->notifyListeners();
}

bool TaskFileWatch::isMarked(std::string_view path) const {
  return marks_.find(keyOf(path)) != marks_.end();
}

std::vector<views::TarvikTaskFileMark> TaskFileWatch::marksOf(std::string_view path) const {
  const std::string key = keyOf(path);
  std::vector<views::TarvikTaskFileMark> out;
  const auto it = marks_.find(key);
  if (it == marks_.end()) return out;
  for (const auto& mark : it->second) {
    if (!dismissed_.contains({mark.taskId, key})) out.push_back(mark);
  }
  return out;
}

void TaskFileWatch::dismiss(std::string_view path) {
  const auto marks = marksOf(path);
  if (marks.empty()) return;
  const std::string key = keyOf(path);
  for (const auto& mark : marks) dismissed_.insert({mark.taskId, key});
  notifyListeners();
}

std::set<std::string> TaskFileWatch::markedPaths() const {
  std::set<std::string> out;
  for (const auto& [key, marks] : marks_) out.insert(key);
  return out;
}

void TaskFileWatch::dispose() {
  generation_.invalidate();
  ChangeNotifier::dispose();
}

}  // namespace tarvik
