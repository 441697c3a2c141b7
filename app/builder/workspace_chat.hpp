#pragma once

#include "app/builder/screen_feedback.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/enum_names.hpp"

#include <nlohmann/json.hpp>

#include <map>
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
};

/// The builder chat of one session: its turns, phase, error, draft and the screen feedback
/// waiting for the next message. Restores from and writes its snapshot.
class WorkspaceChatController : public engine::ChangeNotifier {
 public:
  /// `editor` may be null until the builder chat's editor exists. A snapshot that fails
  /// `validateSnapshot` throws its `FormatError`.
  WorkspaceChatController(WorkspaceEditor* editor, const std::optional<nlohmann::ordered_json>& snapshot);

  static void validateSnapshot(const nlohmann::ordered_json& snapshot);
  nlohmann::ordered_json snapshot() const;

  WorkspaceChatPhase phase() const { return phase_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& draft() const { return draft_; }
  void setDraft(std::string draft);
  std::vector<WorkspaceChatTurn> turns() const { return turns_; }
  const std::optional<PendingScreenFeedback>& pendingFeedback() const { return pendingFeedback_; }
  WorkspaceEditor* editor() const { return editor_; }

  /// The first turn's title; none without turns.
  std::optional<std::string> title() const;
  /// None without a title; else "진행 중", "멈춤", "반영됨", "되돌림" or "대기" by phase.
  std::optional<std::string> status() const;

  void addFeedback(const std::vector<BuilderSelection>& selections, const ScreenFeedbackContext& context);
  bool isDisposed() const { return disposed_; }
  void dispose() override;

 private:
  WorkspaceEditor* editor_;
  std::vector<WorkspaceChatTurn> turns_;
  WorkspaceChatPhase phase_ = WorkspaceChatPhase::idle;
  std::optional<std::string> error_;
  std::string draft_;
  bool disposed_ = false;
  std::optional<PendingScreenFeedback> pendingFeedback_;
};

}  // namespace tarvik
