#pragma once

#include "app/editor/editor_groups_dnd.hpp"
#include "app/editor/editor_layout.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/editor/forge/tarvik_gutter_diagnostic.hpp"
#include "app/terminal/sessions/preview_run_state.hpp"
#include "app/views/tarvik_problem_entry.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Gutter marks by path: per line the error if there is one, else the last warning.
/// Problem lines count from 1, gutter lines from 0; other severities are skipped.
std::map<std::string, TarvikGutterDiagnostics> gutterDiagnosticsOf(const std::vector<TarvikProblemEntryRef>& entries);

/// The split a drop zone asks for; none for the centre (a plain move).
std::optional<EditorSplitDirection> splitDirectionOf(EditorDropZone zone);

/// The title of the preview tool tab: "미리보기 · " and the preview's host and port while
/// it shows, else the state's word.
std::string previewToolTabTitle(const PreviewRunState& state);

/// A tab dropped on a group: at an index of its strip, or on a zone of its page.
struct EditorTabDrop {
  EditorTabId tab;
  int sourceGroupId = 0;
  int targetGroupId = 0;
  std::optional<int> index{};
  std::optional<EditorSplitDirection> split{};
  /// Alt held at the drop: the tab stays in the source group too.
  bool copy = false;
};

/// The editor-session request of a drop.
EditorSessionEvent editorDropEvent(const EditorTabDrop& drop);

/// Hands a file tab's undo history over from the source group when the tab leaves it
/// (a split or another group), then sends the drop unless the session closed meanwhile.
/// `session` answers the live session after the hand-over, or null when it is gone.
awaitable<void> dropEditorTab(EditorTabDrop drop, std::function<awaitable<void>(std::string path, int groupId)> handOver,
                              std::function<EditorSessionBloc*()> session);

}  // namespace tarvik
