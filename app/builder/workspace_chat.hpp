#pragma once

#include "app/builder/builder_request.hpp"
#include "app/builder/screen_feedback.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class WorkspaceEditor;

enum class WorkspaceChatPhase { idle, preparing, planning, editing, applied, restored, failed };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::WorkspaceChatPhase> {
  static constexpr std::string_view type = "WorkspaceChatPhase";
  static constexpr std::array<std::string_view, 7> values{"idle",    "preparing", "planning", "editing",
                                                          "applied", "restored",  "failed"};
};

namespace tarvik {

/// One picked element as a chat record remembers it.
struct WorkspaceChatFeedbackItem {
  int number = 0;
  /// The intent's label ("수정", "질문").
  std::string intent{};
  std::string kind{};
  std::optional<std::string> label{};
  std::string request{};
  std::optional<std::string> source{};

  bool operator==(const WorkspaceChatFeedbackItem&) const = default;
  /// `FormatError` "Invalid local feedback item" for a value of the wrong shape.
  static WorkspaceChatFeedbackItem fromJson(const nlohmann::ordered_json& value);
  nlohmann::ordered_json toJson() const;
};

/// The screen feedback that went with one request.
struct WorkspaceChatFeedback {
  std::optional<std::string> headline{};
  std::string text{};
  std::vector<WorkspaceChatFeedbackItem> items{};

  bool operator==(const WorkspaceChatFeedback&) const = default;
  /// `FormatError` "Invalid local feedback" (or an item's error).
  static WorkspaceChatFeedback fromJson(const nlohmann::ordered_json& value);
  static WorkspaceChatFeedback fromMessage(const ScreenFeedbackMessage& message);
  nlohmann::ordered_json toJson() const;
  /// "화면 피드백 · 요소 " n "개".
  std::string title() const;
  /// The title and one line per item with its clipped request.
  std::string summary() const;
};

/// Whole texts of files by project-relative path, in the order the edits first touched
/// them (the order they are written in, and put back in reverse).
using WorkspaceEditFiles = std::vector<std::pair<std::string, std::string>>;

/// The proposal of one request, or the record of an applied change: the whole text of
/// each changed file before and after. `before` and `after` hold the same paths in the
/// same order; a reply-only answer has neither.
struct WorkspaceEdit {
  /// The project root, links resolved, when the edit was proposed.
  std::string directory{};
  WorkspaceEditFiles before{};
  WorkspaceEditFiles after{};
  std::string reply{};
  bool operator==(const WorkspaceEdit&) const = default;
  bool hasChanges() const { return !after.empty(); }
};

struct WorkspaceChatTurn {
  static constexpr std::string_view kFeedbackOnlyPrompt = "화면 피드백을 반영해 주세요";

  std::string prompt{};
  std::optional<WorkspaceChatFeedback> feedback{};
  std::string reply{};
  std::optional<WorkspaceEdit> edit{};
  bool undone = false;

  bool operator==(const WorkspaceChatTurn&) const = default;
  /// False only for a turn of screen feedback sent without a typed note.
  bool hasNote() const { return !feedback || prompt != kFeedbackOnlyPrompt; }
  std::string title() const { return hasNote() ? prompt : feedback->title(); }
  /// How the turn's request appears in the history sent with later requests.
  std::string historyText() const;
};

/// The builder chat of one session: its turns, phase, error, draft and the screen feedback
/// waiting for the next message. Restores from and writes its snapshot. Each request
/// becomes one turn whose proposal is applied at once when it changes files; a turn's
/// change can be undone later, and the newest one redone. Operations do nothing while a
/// request or a restore runs (the busy phases), and nothing once disposed; one that is
/// running when the controller goes away touches none of its memory. The editor must
/// outlive the operations. Loop thread only.
class WorkspaceChatController : public engine::ChangeNotifier {
 public:
  /// `editor` may be null until the builder chat's editor exists. A snapshot that fails
  /// `validateSnapshot` throws its `FormatError`.
  WorkspaceChatController(WorkspaceEditor* editor, const std::optional<nlohmann::ordered_json>& snapshot);
  /// Keeps `editor` alive for as long as the controller or one of its operations runs.
  WorkspaceChatController(std::shared_ptr<WorkspaceEditor> editor, const std::optional<nlohmann::ordered_json>& snapshot);
  ~WorkspaceChatController() override;

  static void validateSnapshot(const nlohmann::ordered_json& snapshot);
  nlohmann::ordered_json snapshot() const;

  WorkspaceChatPhase phase() const;
  bool isBusy() const;
  const std::optional<std::string>& error() const;
  const std::string& draft() const;
  void setDraft(std::string draft);
  /// Grows with every change other than one of the draft alone, so that a view or a
  /// store can tell a typed character from a change of the conversation.
  std::uint64_t revision() const;
  std::vector<WorkspaceChatTurn> turns() const;
  const std::optional<PendingScreenFeedback>& pendingFeedback() const;
  WorkspaceEditor* editor() const { return editor_; }

  /// The first turn's title; none without turns.
  std::optional<std::string> title() const;
  /// None without a title; else "진행 중", "멈춤", "반영됨", "되돌림" or "대기" by phase.
  std::optional<std::string> status() const;

  void addFeedback(const std::vector<BuilderSelection>& selections, const ScreenFeedbackContext& context);
  void clearFeedback();
  void removeFeedbackItem(int number);
  void setFeedbackOptions(std::optional<bool> includeContext);

  /// Sends the request, with the pending screen feedback when there is any (then a blank
  /// text becomes the default prompt). Feedback over the size limit stays pending and
  /// nothing is sent.
  awaitable<void> submit(BuilderRequest request, CanApply canApply);
  /// Runs one turn: proposes, stores the reply and, when files change, applies the edit.
  /// A failed apply that put every written file back leaves the turn undone, so it can be
  /// applied again.
  awaitable<void> send(BuilderRequest request, CanApply canApply, std::optional<WorkspaceChatFeedback> feedback = std::nullopt);
  /// Sends `request` without feedback, or else the last request with its feedback again.
  awaitable<void> retry(CanApply canApply, std::optional<BuilderRequest> request = std::nullopt);
  /// Undoes or redoes the change of turn `turnIndex`, which must be the `undoable` or the
  /// `redoable` turn.
  awaitable<void> restore(std::size_t turnIndex, CanApply canApply, std::string projectPath);
  /// The newest turn with a change that is not undone.
  std::optional<std::size_t> undoable() const;
  /// The newest turn with a change, when it is undone.
  std::optional<std::size_t> redoable() const;
  /// Whether `retry` without a request has a request to send again (none after a restart).
  bool hasRetainedRequest() const;

  bool isDisposed() const;
  void dispose() override;

 private:
  struct Core;
  WorkspaceEditor* editor_;
  std::shared_ptr<Core> core_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::WorkspaceChatFeedbackItem> {
  std::size_t operator()(const tarvik::WorkspaceChatFeedbackItem& i) const {
    return tarvik::platform::hashOf(i.number, i.intent, i.kind, i.label, i.request, i.source);
  }
};

template <>
struct std::hash<tarvik::WorkspaceChatFeedback> {
  std::size_t operator()(const tarvik::WorkspaceChatFeedback& f) const {
    std::size_t items = f.items.size();
    for (const auto& item : f.items) items = items * 31 + std::hash<tarvik::WorkspaceChatFeedbackItem>{}(item);
    return tarvik::platform::hashOf(f.headline, f.text, items);
  }
};
