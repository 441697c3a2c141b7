#pragma once

#include "app/editor/editor_groups_dnd.hpp"
#include "app/editor/editor_session_bloc.hpp"
#include "app/views/agent_file_marks.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class SemanticTokenSink;
namespace engine {
class FocusNode;
}

enum class EditorGutterSeverity { error, warning };

/// One mark in the editor's gutter.
struct EditorGutterMark {
  EditorGutterSeverity severity = EditorGutterSeverity::error;
  std::string message{};
  bool operator==(const EditorGutterMark&) const = default;
};

/// Per zero-based line.
using EditorGutterMarks = std::map<int, EditorGutterMark>;

/// What the page knows about a ready tab, for the view that edits it.
struct EditorBodyRequest {
  EditorTabId tabId;
  CodeLineEditingController* controller = nullptr;
  engine::ValueNotifier<std::optional<int>>* revealedLine = nullptr;
  /// "plaintext" when the document has none.
  std::string languageId{};
  /// Only on the active group's page.
  engine::FocusNode* focusNode = nullptr;
  SemanticTokenSink* semanticTokenSink = nullptr;
  /// File tabs, when the workbench gives addresses.
  std::optional<std::string> documentAddress{};
  EditorGutterMarks gutterMarks{};
};

/// Makes the editor view of a ready tab; the page keys what it returns "tarvik.editor.body".
using EditorBodyBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const EditorBodyRequest&)>;

/// One ready file tab offered to the web editor body.
struct WebEditorDocument {
  std::string pathKey{};
  /// The file path the web editor names its model after.
  std::string path{};
  CodeLineEditingController* controller = nullptr;
};

/// What the page gives the web editor body of its group.
struct WebEditorBodyRequest {
  /// The group's ready file tabs, in tab order.
  std::vector<WebEditorDocument> documents{};
  /// The active tab's path key when it is a ready file tab.
  std::optional<std::string> activePath{};
  engine::FocusNode* focusNode = nullptr;
  std::map<std::string, EditorGutterMarks> gutterDiagnostics{};
};

/// Makes the web editor body of a group; it stays built (off stage) while the active tab
/// is not a ready file tab.
using WebEditorBodyBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const WebEditorBodyRequest&)>;

/// A mark after a file tab's title.
struct EditorTabBadge {
  std::string glyph{};
  std::string label{};
  std::string key{};
  bool operator==(const EditorTabBadge&) const = default;
};

/// Unsaved first, then changed on disk; none for tool tabs.
std::vector<EditorTabBadge> editorTabBadgesOf(const EditorTabData& tab);

struct EditorBannerText {
  std::string title{};
  std::string message{};
  bool operator==(const EditorBannerText&) const = default;
};

/// The external-change banner of a file tab changed on disk.
std::optional<EditorBannerText> editorExternalChangeBannerOf(const EditorTabData& tab);
/// Whether a save error says that writing was not allowed (blanks, letter case and a final
/// period aside).
bool isPermissionSaveFailure(std::string_view error);
/// The save-failure banner of a file tab whose last save failed.
std::optional<EditorBannerText> editorSaveFailureBannerOf(const EditorTabData& tab);

/// What one editor group shows: its tab strip, the banners of the active tab and the
/// active tab's body, or an empty state without tabs. Holds no state: every action is a
/// callback (a missing one disables its control) that the workbench turns into a session
/// event.
class TarvikEditorStackPage final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<EditorTabData> tabs{};
    /// Outside the list counts as 0.
    int activeIndex = 0;
    engine::FocusNode* editorFocusNode = nullptr;
    SemanticTokenSink* semanticTokenSink = nullptr;
    /// Per path key.
    std::map<std::string, EditorGutterMarks> gutterDiagnostics{};
    std::function<std::optional<std::string>(const std::string& pathKey)> documentAddressOf{};
    std::function<std::vector<views::TarvikTaskFileMark>(const std::string& pathKey)> taskFileMarksOf{};
    std::function<void(const views::TarvikTaskFileMark&)> onShowTask{};
    std::function<void(const std::string& pathKey)> onDismissTaskMarks{};
    /// Placed under the strip.
    engine::WidgetRef activityStrip{};
    /// Without it tabs cannot be dragged and nothing drops here.
    std::optional<EditorTabDnd> dnd{};
    /// The editor view of ready tabs; an empty surface until one is given.
    EditorBodyBuilder editorBody{};
    /// Path key to the file path the web editor names its model after; with it (and
    /// `webEditorBody`) ready file tabs are edited in the web editor instead.
    std::function<std::optional<std::string>(const std::string& pathKey)> webDocumentPathOf{};
    WebEditorBodyBuilder webEditorBody{};
    std::function<void(int index)> onSelectTab{};
    std::function<void(const EditorTabId&)> onCloseTab{};
    std::function<void()> onOpenFile{};
    std::function<void(const std::string& pathKey)> onRetrySave{};
    std::function<void(const std::string& pathKey)> onReload{};
    std::function<void(const std::string& pathKey)> onKeepMyEdits{};
  };
  explicit TarvikEditorStackPage(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
