#pragma once

#include "app/run/preview/editor_preview_tab.hpp"
#include "app/run/preview/preview_workspace_pane.hpp"
#include "app/run/run_targets.hpp"
#include "app/settings/preview_settings_store.hpp"
#include "app/terminal/sessions/preview_run_state.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
}  // namespace tarvik::platform

namespace tarvik {

class EditorSessionBloc;
class PreviewInspectController;
class PreviewInspectRequests;
class PreviewInspector;
class ProcessLauncher;
class TerminalSessionManager;
class WorkbenchLayoutState;
struct PreviewSourceLocation;
struct TerminalShellProfile;

/// Runs the open folder's targets and places the live preview of the app that runs: the
/// primary target and what each kind of run starts, the notices when a run cannot start,
/// where the preview shows (hidden, docked beside the work area, or as the "preview" tool
/// tab of an editor group), the first preview start after a folder opens, and the preview
/// display preferences. Loop thread only.
///
/// The first preview start runs the project's tool (and its build hooks) without the user
/// asking, so it happens only when the folder's repository is trusted; in any other folder
/// the preview is docked and waits for the user's run.
///
/// Every asynchronous step checks after each wait that the object still lives, and a
/// run failure that arrives after the folder's terminal sessions changed is not reported.
class WorkbenchRunPreview {
 public:
  static constexpr const char* kNoTargets = "실행할 대상을 찾지 못했습니다 (pubspec.yaml)";
  static constexpr const char* kRunFailed = "실행할 수 없습니다: ";
  static constexpr const char* kPreviewFailed = "프리뷰를 실행할 수 없습니다: ";
  static constexpr const char* kChatNeedsFolder = "작업 공간을 열어야 채팅에 담을 수 있어요.";
  static constexpr std::chrono::seconds kPrerequisiteLimit{10};

  using InspectorFactory = std::function<std::unique_ptr<PreviewInspector>(const std::string& vmServiceUri)>;

  struct Options {
    boost::asio::any_io_executor executor;
    /// Must outlive the object, as must `launcher`, `layout` and `preferences`.
    platform::Clock* clock = nullptr;
    std::optional<std::filesystem::path> folder;
    /// Starts the prerequisite checks' look-ups.
    ProcessLauncher* launcher = nullptr;
    WorkbenchLayoutState* layout = nullptr;
    /// Holds the preview display preferences and the trust decisions.
    platform::PreferencesStore* preferences = nullptr;
    /// The folder's services as they are now (each may be absent).
    std::function<TerminalSessionManager*()> terminals;
    std::function<const TerminalShellProfile*()> shellProfile;
    std::function<EditorSessionBloc*()> session;
    /// Whether the folder's repository is trusted; by default the trust store over
    /// `preferences` is asked.
    std::function<awaitable<bool>(std::filesystem::path)> isTrusted;
    /// Opens a source file at a line and column in the editor.
    std::function<void(std::string path, int line, int column)> openAtLocation;
    /// Puts the annotations on the clipboard as feedback text; without it the panel
    /// offers no copy.
    std::function<void(const std::vector<PreviewAnnotation>&, const PreviewScreenInfo&)> copyAnnotations;
    /// Hands the annotations to the folder's chat: none once the chat took them, else the
    /// reason it did not. Without it the panel offers no hand-over.
    std::function<std::optional<std::string>(const std::filesystem::path& folder,
                                             const std::vector<PreviewAnnotation>&, const PreviewScreenInfo&)>
        addFeedbackToChat;
    /// The view should rebuild.
    std::function<void()> changed;
  };

  explicit WorkbenchRunPreview(Options options);
  ~WorkbenchRunPreview();
  WorkbenchRunPreview(const WorkbenchRunPreview&) = delete;
  WorkbenchRunPreview& operator=(const WorkbenchRunPreview&) = delete;

  const std::vector<RunTarget>& runTargets() const { return runTargets_; }
  /// Why a folder with a Flutter package has nothing to preview (what it lacks, the
  /// `flutter` tool among it); none when it has a previewable target or no such package.
  const std::optional<std::string>& noPreviewReason() const { return noPreviewReason_; }
  const std::optional<std::string>& previewTargetId() const { return previewTargetId_; }
  PreviewPlacement previewPlacement() const { return placement_; }
  const PreviewDisplayPreferences& previewDisplay() const { return display_; }
  bool chatPreviewStarted() const { return chatPreviewStarted_; }

  /// Detects the open folder's targets (nothing without a folder). A failing detection
  /// keeps the targets it had.
  awaitable<void> refreshRunTargets();
  /// Replaces the targets; the chosen preview target survives and falls back to the
  /// first previewable target when it is gone.
  void setRunTargets(std::vector<RunTarget> targets);
  /// The run command: detects first when nothing was found yet, then runs the first
  /// target, or shows the no-target notice.
  awaitable<void> runPrimary();
  /// A Flutter app or Jaspr site docks the preview and starts it; any other target runs
  /// in a terminal tab (a stack first docks the preview of its front end).
  awaitable<void> run(RunTarget target);
  /// Starts the target's preview; a Flutter app whose stack already runs starts as that
  /// stack's front end, with the stack's arguments.
  awaitable<void> runPreview(RunTarget target);
  awaitable<void> stopPreview(RunTarget target);
  /// Activates the target's last preview session and shows the bottom pane on it.
  void showPreviewOutput(const RunTarget& target);
  /// The preview target's state; idle without a target or a state.
  PreviewRunState previewState() const;
  /// The chosen previewable target, else the first previewable one.
  std::optional<RunTarget> previewTarget() const;
  void selectPreviewTarget(std::string id);

  PreviewPlacement effectivePreviewPlacement() const;
  /// The group whose active tab is the preview tool tab: the active group first, then
  /// the others in layout order. None outside code mode or without an editor session.
  std::optional<int> previewHostGroupId() const;
  void openPreview();
  void hidePreview();
  void showPreviewTab();
  /// The user selected the preview tool tab in a group.
  void previewTabSelected();
  /// A tool tab closed while the preview was shown as one.
  void previewTabClosed();

  /// The first preview start, tried after each frame until a folder with a previewable
  /// target and its terminal sessions exist; it then happens at most once.
  void maybeStartChatPreview();
  awaitable<void> loadPreviewDisplaySettings();

  /// The preview-inspect command: docks a hidden preview, then asks the panel to start
  /// element picking (the panel takes the request also when it is built later).
  void togglePreviewInspect();
  PreviewInspectRequests& inspectRequests() { return *inspectRequests_; }
  /// The target's inspect controller, made on first use and kept with this object.
  PreviewInspectController* previewInspectFor(const std::optional<std::string>& targetId);
  /// None without a folder.
  InspectorFactory previewInspectorFactory() const;

  /// What the one preview panel is given now: the targets, the preview target and its
  /// state, and the controls that call back here (run, stop and output only with a
  /// target; "show in dock" only while shown as a tab, "show as tab" only while docked).
  /// The host adds the key, the web view factory and the surface.
  EditorPreviewTab::Props previewPanelProps();
  void openPreviewSource(const PreviewSourceLocation& location);
  /// None once the chat took the annotations (the workbench then switches to the chat),
  /// else the reason shown in the panel; the annotations stay in the panel then.
  std::optional<std::string> sendAnnotationsToChat(const std::vector<PreviewAnnotation>& annotations,
                                                   const PreviewScreenInfo& screen);
  void showChatForFeedback();

  /// Work started by the synchronous entry points, for tests and orderly shutdown.
  awaitable<void> drain() { return tasks_.drain(); }

 private:
  TerminalSessionManager* terminals() const;
  /// The shell profile's reason why nothing can run, as the notice; true when set.
  bool refuseForShell();
  void setStatusNotice(std::optional<std::string> notice);
  void setPlacement(PreviewPlacement placement);
  void notifyChanged();

  /// Finds what keeps the folder's Flutter package from being previewed.
  awaitable<void> explainNoPreview(std::uint64_t detection);

  Options options_;
  std::vector<RunTarget> runTargets_;
  std::optional<std::string> noPreviewReason_;
  std::uint64_t detections_ = 0;
  std::optional<std::string> previewTargetId_;
  PreviewPlacement placement_ = PreviewPlacement::hidden;
  PreviewDisplayPreferences display_;
  platform::Generation displayLoads_;
  bool chatPreviewStarted_ = false;
  std::unique_ptr<PreviewInspectRequests> inspectRequests_;
  std::map<std::string, std::unique_ptr<PreviewInspectController>> inspectControllers_;
  platform::TaskSet tasks_;
  // Last member: weak pointers are null before the state above is destroyed.
  platform::WeakPtrFactory<WorkbenchRunPreview> weak_{this};
};

}  // namespace tarvik
