#pragma once

#include "app/contracts/document_use_cases.hpp"
#include "app/editor/document_buffer_registry.hpp"
#include "app/editor/editor_layout.hpp"
#include "app/editor/external_change.hpp"
#include "engine/widgets/widget.hpp"
#include "platform/async/broadcast.hpp"
#include "platform/async/generation.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// What the session knows of one open document beside the registry.
struct EditorDocumentSummary {
  std::string pathKey{};
  std::string displayName{};
  /// A failed read at open (such a document is not registered).
  std::optional<std::string> openFailure{};
  /// The last failed save, until a save succeeds.
  std::optional<std::string> saveFailure{};
  /// The last failed reload, until one succeeds or the person keeps their edits.
  std::optional<std::string> reloadFailure{};
  /// An image (not registered).
  std::optional<std::string> imagePath{};
  bool operator==(const EditorDocumentSummary&) const = default;
};

struct EditorSessionState {
  std::vector<EditorDocumentSummary> openDocuments{};
  EditorLayout layout = EditorLayout::single();
  std::set<std::string> dirtyPathKeys{};
  std::set<std::string> externalChangePending{};

  const std::optional<EditorTabId>& activeTab() const { return layout.activeTab(); }
  /// The distinct tabs of all groups in tree order.
  std::vector<EditorTabId> tabIds() const;
  bool isTabOpen(const EditorTabId& tab) const { return layout.groupOf(tab).has_value(); }
  const EditorDocumentSummary* summaryOf(const std::string& pathKey) const;
  bool operator==(const EditorSessionState&) const = default;
};

struct OpenDocumentRequested {
  std::string pathKey;
  std::string displayName;
};
struct CloseDocumentRequested {
  std::string pathKey;
  bool discardEdits = false;
  /// The group whose tab was closed.
  std::optional<int> groupId{};
};
struct ReloadDocumentRequested {
  std::string pathKey;
};
struct KeepMyEditsRequested {
  std::string pathKey;
};
struct ExternalChangeDetected {
  FileChange change;
};
struct ActivateTabRequested {
  EditorTabId tab;
  int groupId = 0;
};
struct ActivateGroupRequested {
  int groupId = 0;
};
struct MoveTabRequested {
  EditorTabId tab;
  int toGroupId = 0;
  int fromGroupId = 0;
  std::optional<int> index{};
  bool copy = false;
};
struct SplitTabRequested {
  EditorTabId tab;
  int toGroupId = 0;
  EditorSplitDirection direction = EditorSplitDirection::right;
  int fromGroupId = 0;
  bool copy = false;
};
struct OpenToolTabRequested {
  EditorToolTabId tab{};
};
struct CloseToolTabRequested {
  EditorToolTabId tab{};
  int groupId = 0;
};

using EditorSessionEvent =
    std::variant<OpenDocumentRequested, CloseDocumentRequested, ReloadDocumentRequested, KeepMyEditsRequested,
                 ExternalChangeDetected, ActivateTabRequested, ActivateGroupRequested, MoveTabRequested,
                 SplitTabRequested, OpenToolTabRequested, CloseToolTabRequested>;

/// The body of a tab: the document's editor, a spinner while opening, a read failure, or a
/// ready-made view (images and tool tabs).
struct EditorTabReady {
  CodeLineEditingController* controller = nullptr;
  engine::ValueNotifier<std::optional<int>>* revealedLine = nullptr;
};
struct EditorTabLoading {};
struct EditorTabUnreadable {
  std::string message;
};
struct EditorTabWidget {
  engine::WidgetRef view{};
  /// The image shown, for an image tab.
  std::optional<std::string> imagePath{};
};
using EditorTabBody = std::variant<EditorTabReady, EditorTabLoading, EditorTabUnreadable, EditorTabWidget>;

/// One tab of a tab strip.
struct EditorTabData {
  EditorTabId id;
  std::string title;
  EditorTabBody body;
  bool isDirty = false;
  std::optional<std::string> saveFailure{};
  DocumentExternalChange externalChange = DocumentExternalChange::none;
  std::optional<std::string> languageId{};
  std::optional<std::string> reloadFailure{};
};

/// The editor session of one open folder: which documents are open, how their tabs are
/// arranged in groups, which are dirty and which have an outside change waiting. Events
/// are handled when added, up to their first wait; results that arrive after the session
/// closed, the document was replaced or the request went stale are dropped. Loop thread
/// only.
class EditorSessionBloc {
 public:
  struct Reveal {
    int line = 1;
    int column = 1;
  };

  EditorSessionBloc(boost::asio::any_io_executor executor, DocumentBufferRegistry& registry, HumanEditStore& writer);
  ~EditorSessionBloc();
  EditorSessionBloc(const EditorSessionBloc&) = delete;
  EditorSessionBloc& operator=(const EditorSessionBloc&) = delete;

  const EditorSessionState& state() const { return state_; }
  /// Called with every new state.
  platform::Subscription listen(std::function<void(const EditorSessionState&)> listener);

  void add(EditorSessionEvent event);

  /// True when a text or image document ended up open.
  awaitable<bool> openDocument(std::string displayName, std::string pathKey, std::optional<Reveal> reveal = std::nullopt,
                               bool preferExisting = false, std::function<bool()> isCurrent = nullptr);
  awaitable<HumanWriteResult> saveDocument(std::string pathKey);
  /// Re-keys open documents and tabs after the explorer renamed or moved `oldPath`.
  awaitable<void> followRename(std::string oldPath, std::string newPath);

  void close();
  bool isClosed() const { return closed_; }

  using ToolTabBuilder = std::function<EditorTabData(const EditorToolTabId&)>;
  using ImagePreviewBuilder = std::function<engine::WidgetRef(const std::string& imagePath)>;
  static std::vector<EditorTabData> editorTabsOfGroup(const EditorSessionState& state,
                                                      const DocumentBufferRegistry& registry,
                                                      const EditorGroup& group, const ToolTabBuilder& toolTab,
                                                      const ImagePreviewBuilder& imagePreview = nullptr);
  static int activeIndexOfGroup(const EditorGroup& group);

 private:
  struct SummariseOptions {
    std::optional<std::string> clearReloadFailureOf{};
    std::optional<std::string> clearSaveFailureOf{};
    std::optional<std::string> dropped{};
    std::optional<EditorDocumentSummary> extra{};
    std::optional<EditorLayout> layout{};
    std::optional<std::pair<std::string, std::string>> reloadFailure{};
    std::optional<std::pair<std::string, std::string>> saveFailure{};
    std::map<std::string, EditorDocumentSummary> renamedPreviews{};
  };
  EditorSessionState summarise(SummariseOptions options) const;
  void emit(EditorSessionState state);
  void emitLayout(EditorLayout layout);
  EditorLayout opened(const EditorLayout& layout, const EditorTabId& tab, bool preferExisting) const;

  void onClose(const CloseDocumentRequested& event);
  awaitable<bool> openDocumentAsync(std::string displayName, std::string pathKey, std::optional<Reveal> reveal,
                                    bool preferExisting, std::function<bool()> current);
  awaitable<void> onExternalChange(FileChange change);
  awaitable<void> onReload(std::string pathKey);
  void keepMyEdits(const std::string& pathKey);
  awaitable<void> keepOverDiskNow(std::string pathKey, std::shared_ptr<EditorDocument> document);
  void applyOutcome(const std::string& pathKey, const ExternalChangeOutcome& outcome);

  boost::asio::any_io_executor executor_;
  DocumentBufferRegistry& registry_;
  OpenDocumentUseCase openUseCase_;
  SaveDocumentUseCase saveUseCase_;
  ReloadDocumentUseCase reloadUseCase_;
  EditorTabMru mru_;
  platform::Generation openGeneration_;
  EditorSessionState state_;
  platform::Broadcast<EditorSessionState> states_;
  platform::Subscription registryListener_;
  bool closed_ = false;
  /// The disk hash of a file that changed outside under unsaved edits, as the editor read
  /// it when it asked the person: keeping the edits makes it the base of the next save.
  std::map<std::string, std::string> changedOnDisk_;
  // While a rename re-keys documents, registry notifications do not publish states.
  bool suppressSync_ = false;
  /// Opens and reloads; the bloc's end cancels them.
  platform::TaskSet tasks_{executor_, "tarvik.editor"};
  /// Work that waits checks it after every wait. Last, so it is cleared first.
  platform::WeakPtrFactory<EditorSessionBloc> weak_{this};
};

}  // namespace tarvik
