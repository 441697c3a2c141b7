#pragma once

#include "app/views/file_tree_outline.hpp"
#include "app/views/pellant/pellant_item.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/weak_ptr.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class DocumentBufferRegistry;
class EditorSessionBloc;
class ExplorerLoads;
class ExplorerTree;
class HumanEditWriter;
class TarvikMonacoHistoryHandoff;

/// The name a file chosen in the dialog is imported under: the text after the last "/"
/// of its path (a backslash is an ordinary character of a name here).
std::string pickedFileName(std::string_view path);

/// The explorer's file actions on the open folder: importing files chosen in the dialog
/// or dropped from other programs, renaming an entry, and moving an entry to another
/// folder or another place in its folder's manual order.
///
/// Files change only through the folder's human writer, so a refused action leaves the
/// disk as it was; the editor and the manual order are told only after the writer
/// succeeded. At most one action runs (the tree's busy flag); another one started
/// meanwhile returns at once. Each action ends with a one-line notice in the explorer.
/// Loop thread only; after `dispose` (or destruction) a running action stops at its next
/// wait without touching anything.
class ExplorerFileActions {
 public:
  static constexpr const char* kWorkspaceName = "워크스페이스";
  static constexpr const char* kPickerFailed = "파일 선택기를 열지 못했습니다";
  static constexpr const char* kNotAFolder = "이 폴더에는 파일을 추가할 수 없습니다";
  static constexpr const char* kUnreadableFile = ": 파일을 읽지 못했습니다";
  static constexpr const char* kOrderNotSaved = "파일 순서를 저장하지 못했습니다";
  static constexpr const char* kRefreshFailed = "파일 목록을 갱신하지 못했습니다. 워크스페이스를 다시 열어 주세요";
  static constexpr const char* kRenameRefused = "이름을 바꾸지 못했습니다: ";
  static constexpr const char* kRenamedOrderNotSaved = "이름은 바뀌었지만 파일 순서를 저장하지 못했습니다";
  static constexpr const char* kNoOrderStore = "파일 순서를 저장할 수 없습니다";
  static constexpr const char* kTreeChanged = "파일 목록이 변경됐습니다. 다시 시도해 주세요";
  static constexpr const char* kMoveRefused = "이동하지 못했습니다: ";
  static constexpr const char* kMovedOrderNotSaved = "파일 이동은 완료됐지만 순서를 저장하지 못했습니다";

  /// The system's dialog for choosing several files, opened in `initialDirectory`; an
  /// empty list when the user cancelled. May throw when the dialog cannot be shown.
  using PickFiles = std::function<awaitable<std::vector<pellant::PlatformPickedFileData>>(std::filesystem::path)>;

  struct Options {
    /// None while no folder is open.
    std::optional<std::filesystem::path> folder{};
    /// Must outlive the actions, as must `loads` and `history`.
    ExplorerTree* tree = nullptr;
    /// Holds the explorer's notice.
    ExplorerLoads* loads = nullptr;
    /// The folder's writer, the editor session and the open documents as they are now
    /// (each may be absent).
    std::function<HumanEditWriter*()> writer{};
    std::function<EditorSessionBloc*()> session{};
    std::function<DocumentBufferRegistry*()> registry{};
    /// Keeps the web editor's undo history of renamed documents; optional.
    TarvikMonacoHistoryHandoff* history = nullptr;
    PickFiles pickFiles{};
  };

  explicit ExplorerFileActions(Options options);
  ~ExplorerFileActions();
  ExplorerFileActions(const ExplorerFileActions&) = delete;
  ExplorerFileActions& operator=(const ExplorerFileActions&) = delete;

  /// Asks for files and adds them next to the selection: after a selected file, at the
  /// start of a selected folder, else at the start of the folder root.
  awaitable<void> pickExplorerFiles();
  /// Imports `items` into the placement's folder; a name already taken there fails for
  /// that item alone.
  awaitable<void> addFiles(std::vector<pellant::PellantItemRef> items, views::TarvikTreePlacement placement);
  /// Renames the node's file or folder in place; open documents below it follow.
  awaitable<void> renameTreeNode(views::TarvikTreeNode node, std::string newName);
  /// The node's parent path, "/" and `newName`; `newName` alone at the top level.
  static std::string renamedPathOf(const views::TarvikTreeNode& node, const std::string& newName);
  /// Keeps the web editor's undo history of every open document at or below `oldPath`
  /// for its path below `newPath`; the captures run together.
  awaitable<void> captureHistoryForRename(std::string oldPath, std::string newPath);
  /// Whether dropping `node` at `placement` is allowed now. A folder dropped into its own
  /// subtree passes here; the writer refuses it.
  bool canPlaceNode(const views::TarvikTreeNode& node, const views::TarvikTreePlacement& placement) const;
  /// Moves the node into the placement's folder (or only reorders it within its own
  /// folder) and stores its position in the manual order.
  awaitable<void> placeTreeNode(views::TarvikTreeNode node, views::TarvikTreePlacement placement);

  void dispose() { weak_.invalidate(); }

 private:
  HumanEditWriter* writer() const;
  void setNotice(std::string notice, bool isError);
  /// After a failure while listing, writing or rebuilding: the outline cannot be trusted.
  void failRebuild();

  Options options_;
  platform::WeakPtrFactory<ExplorerFileActions> weak_{this};
};

}  // namespace tarvik
