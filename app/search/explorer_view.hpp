#pragma once

#include "app/search/file_name_filter.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/views/file_tree.hpp"
#include "platform/base/enum_names.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tarvik::engine {
class FocusNode;
class TextEditingController;
}  // namespace tarvik::engine

namespace tarvik {

/// What the explorer's find field looks for: file names (the tree while the text is
/// blank) or file contents.
enum class ExplorerFindMode { name, content };
/// The mode switch's caption.
std::string_view explorerFindModeCaption(ExplorerFindMode mode);

/// The "explore" page of the code side panel: a header with hover actions, the find area
/// with its mode switch, notices, and the tree, the name matches or content search. Owns
/// no data: the workbench hands it everything and rebuilds it on change.
class TarvikExplorerView final : public engine::StatefulWidget {
 public:
  using NodeViewBuilder = views::TarvikFileTree::NodeViewBuilder;
  struct Props {
    engine::Key key{};
    ExplorerFindMode mode = ExplorerFindMode::name;
    std::function<void(ExplorerFindMode)> onModeChanged{};
    /// The same text object as the content-search query field.
    engine::TextEditingController* findController = nullptr;
    engine::FocusNode* findFocusNode = nullptr;
    std::function<void(const std::string&)> onFindChanged{};
    std::optional<std::filesystem::path> root{};
    std::function<void()> onOpenFolder{};
    /// Not owned; none while the file list is not loaded.
    views::TarvikTreeOutline* outline = nullptr;
    std::optional<std::string> treeLoadError{};
    std::function<void()> onRetryTreeLoad{};
    std::function<awaitable<std::vector<views::TarvikTreeNode>>(std::string path)> loadChildren{};
    std::function<void(const views::TarvikTreeNode&)> onNodeSelected{};
    std::function<void(const views::TarvikTreeNode&, const views::TarvikTreePlacement&)> onPlaceNode{};
    std::function<bool(const views::TarvikTreeNode&, const views::TarvikTreePlacement&)> canPlaceNode{};
    std::function<void(const std::vector<pellant::PellantItemRef>&, const views::TarvikTreePlacement&)> onAddDroppedFiles{};
    std::function<void(const views::TarvikTreeNode&, const std::string&)> onRenameNode{};
    std::function<void(const views::TarvikTreeNode&)> onOpenInEditor{};
    NodeViewBuilder badgeBuilder{};
    std::function<void()> onAddFiles{};
    std::optional<std::string> treeNotice{};
    bool treeNoticeIsError = false;
    /// A file operation of the tree is under way.
    bool busy = false;
    std::optional<std::string> selectedPath{};
    engine::FocusNode* treeFocusNode = nullptr;
    /// The ignore rules run without git.
    bool gitUnavailable = false;
    std::function<void()> onCollapseAll{};
    std::function<void()> onRefresh{};
    /// None while it is being built.
    std::shared_ptr<const FileNameIndex> fileIndex{};
    engine::WidgetRef queryField{};
    engine::WidgetRef searchPane{};
    std::function<void(NavigationTab)> onSelectTab{};
  };
  explicit TarvikExplorerView(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::ExplorerFindMode> {
  static constexpr std::string_view type = "ExplorerFindMode";
  static constexpr std::array<std::string_view, 2> values{"name", "content"};
};
