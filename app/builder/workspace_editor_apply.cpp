#include "app/builder/workspace_editor.hpp"

#include "app/builder/workspace_file_locator.hpp"
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/workspace_mutation_lane.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>

namespace tarvik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOtherProject = "이 변경은 다른 프로젝트의 기록이에요. 원래 프로젝트에서 다시 시도해 주세요.";
constexpr const char* kUnsaved = "저장하지 않은 편집이 있어요. 파일을 저장한 뒤 다시 시도해 주세요.";
constexpr const char* kChangedMeanwhile = "그동안 파일이 바뀌었어요. 현재 내용을 기준으로 다시 요청해 주세요.";
constexpr const char* kNotWritten = "파일 변경을 반영하지 못했어요.";
constexpr const char* kPartlyRestored = "일부 파일을 복구하지 못했어요. 파일 변경 기록을 확인해 주세요.";
constexpr const char* kRolledBack = "파일을 저장하지 못해 변경을 되돌렸어요. 쓰기 권한을 확인해 주세요.";

/// Grows by one with every apply of the run, so two applies in one microsecond still get
/// their own task ids.
std::uint64_t nextApplySequence() {
  static std::uint64_t sequence = 0;
  return ++sequence;
}

std::string applyTaskId() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return "workspace-chat-" + std::to_string(micros) + "-" + std::to_string(nextApplySequence());
}

awaitable<std::string> readEditedFile(std::shared_ptr<platform::BeneathDirectory> root, std::string path) {
  auto read = [root = std::move(root), path = std::move(path)] { return readWorkspaceFileText(*root, path); };
  auto text = co_await platform::runOffLoop(std::move(read));
  co_return text;
}

std::string reasonOf(const FileEditResult& result) {
  if (const auto* rejected = std::get_if<FileEditRejected>(&result)) return rejected->message;
  if (const auto* conflict = std::get_if<FileEditConflict>(&result)) return conflict->message;
  return kNotWritten;
}

/// The files' texts in the order of `from`, each paired with its text in `to`.
struct EditStep {
  std::string path;
  std::string from;
  std::string to;
};

std::vector<EditStep> stepsOf(const WorkspaceEditFiles& from, const WorkspaceEditFiles& to) {
  std::map<std::string, const std::string*> targets;
  for (const auto& [path, text] : to) targets.emplace(path, &text);
  if (targets.size() != to.size() || from.size() != to.size()) throw platform::FormatError("Invalid local edit");
  std::vector<EditStep> steps;
  for (const auto& [path, text] : from) {
    const auto target = targets.find(path);
    if (target == targets.end()) throw platform::FormatError("Invalid local edit");
    steps.push_back(EditStep{path, text, *target->second});
  }
  return steps;
}

awaitable<FileEditResult> writeThroughGate(FileWorkspaceGate& gate, const WorkspaceMutationLane::Hold& hold,
                                           const FileEditContext& context, std::string path, std::string bytes) {
  FileEditOperation operation = WriteFileOperation{std::move(path), std::move(bytes)};
  co_return co_await gate.apply(std::move(operation), context, hold);
}

/// The apply itself, run while the root's lane is held.
awaitable<void> applyHeld(FileWorkspaceGate& gate, std::string resolved, WorkspaceEdit edit, CanApply canApply,
                          bool undo, WorkspaceMutationLane::Hold hold) {
  if (resolved != edit.directory) throw WorkspaceEditFailure(kOtherProject);
  const auto steps = undo ? stepsOf(edit.after, edit.before) : stepsOf(edit.before, edit.after);
  if (!canApply()) throw WorkspaceEditFailure(kUnsaved);
  if (steps.empty()) co_return;
  auto open = [resolved] { return platform::BeneathDirectory::open(resolved); };
  const auto root = co_await platform::runOffLoop(std::move(open));
  for (const auto& step : steps) {
    const auto text = co_await readEditedFile(root, step.path);
    if (text != step.from) throw WorkspaceEditFailure(kChangedMeanwhile);
  }

  const FileEditContext context(applyTaskId());
  std::size_t written = 0;
  std::exception_ptr failure;
  try {
    for (const auto& step : steps) {
      const auto current = co_await readEditedFile(root, step.path);
      if (!canApply() || current != step.from) throw WorkspaceEditFailure(kChangedMeanwhile);
      const auto result = co_await writeThroughGate(gate, hold, context, step.path, step.to);
      if (!std::holds_alternative<FileEditApplied>(result)) throw WorkspaceEditFailure(reasonOf(result));
      ++written;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;

  // Put back, newest first, every written file that still holds what was written.
  bool everyFileRestored = true;
  for (std::size_t i = written; i-- > 0;) {
    const auto& step = steps[i];
    bool restored = false;
    try {
      const auto current = co_await readEditedFile(root, step.path);
      if (current == step.to) {
        const auto result = co_await writeThroughGate(gate, hold, context, step.path, step.from);
        restored = std::holds_alternative<FileEditApplied>(result);
      }
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.builder", "a file that cannot be read or written back counts as not restored");
    }
    everyFileRestored = everyFileRestored && restored;
  }
  if (!everyFileRestored) throw WorkspaceEditFailure(kPartlyRestored);
  const bool putBack = written > 0;
  try {
    std::rethrow_exception(failure);
  } catch (const WorkspaceEditFailure& cause) {
    throw WorkspaceEditFailure(cause.message(), putBack);
  } catch (...) {
    throw WorkspaceEditFailure(kRolledBack, putBack);
  }
}

std::string resolvedGateRoot(const std::string& root) {
  const auto absolute = fs::absolute(root).lexically_normal();
  std::error_code error;
  auto real = fs::canonical(absolute, error);
  return (error ? absolute : real).string();
}

awaitable<FileWorkspaceGate*> openSharedGate(std::string root) {
  // The gate serves its root for the rest of the process.
  auto gate = co_await FileWorkspaceGate::open(root);
  co_return gate.release();
}

}  // namespace

awaitable<void> WorkspaceEditor::apply(std::string root, WorkspaceEdit edit, CanApply canApply, bool undo) {
  const std::string resolved = fs::canonical(root).string();
  FileWorkspaceGate* const gate = co_await WorkspaceEditor::gateForRoot(resolved);
  std::function<awaitable<void>(const WorkspaceMutationLane::Hold&)> body =
      [gate, resolved, edit = std::move(edit), canApply = std::move(canApply),
       undo](const WorkspaceMutationLane::Hold& hold) mutable -> awaitable<void> {
    return applyHeld(*gate, resolved, std::move(edit), std::move(canApply), undo, hold);
  };
  // Once queued, an apply runs to its end even when its caller stops waiting: cut short
  // between two writes it would leave a half-applied change that nobody puts back.
  auto held = gate->runHoldingLane(std::move(body));
  co_await platform::runUncancellable(std::move(held));
}

awaitable<FileWorkspaceGate*> WorkspaceEditor::gateForRoot(std::string root) {
  static auto* gates = new std::map<std::string, platform::SharedResult<FileWorkspaceGate*>>();
  const auto canonical = resolvedGateRoot(root);
  auto entry = gates->find(canonical);
  // A gate that failed to open is opened again by the next caller.
  if (entry == gates->end() || entry->second.hasError()) {
    const auto executor = co_await boost::asio::this_coro::executor;
    auto creation = platform::SharedResult<FileWorkspaceGate*>::start(executor, openSharedGate(canonical));
    entry = gates->insert_or_assign(canonical, std::move(creation)).first;
  }
  const auto shared = entry->second;
  co_return co_await shared.get();
}

}  // namespace tarvik
