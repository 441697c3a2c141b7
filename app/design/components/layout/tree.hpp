#pragma once

#include "app/design/components/menu/menu.hpp"
#include "app/design/core/styles/core_tree_style.hpp"
#include "app/design/core/tree/core_tree_node.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {
class CoreTreeController;
}
namespace tarvik::engine {
class ScrollController;
}

namespace tarvik::kit {

/// A hierarchical list: indented rows with a chevron for branches, a leading view, the
/// label and an optional trailing view. It keeps (or follows) expansion, reports taps,
/// marks the selected row, renames in place (a second click within 300 ms, F2, or a
/// controller request), offers a context menu per row, and with `onPlace` lets rows be
/// dragged to a new place; with `onFilesPlaced` rows with a folder take files dragged in
/// from other programs. The tree never changes its nodes: the caller delivers new ones.
///
/// Rows are built all at once in a column, or lazily in a scroll view when `rowExtent`
/// is set. Row state (expansion, hover, rename) is keyed by node id. The visible rows are
/// cached per `nodes` list object: hand a new list to show changed nodes.
class Tree final : public engine::StatefulWidget {
 public:
  using NodeBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const CoreTreeNode&, bool expanded)>;
  struct Props {
    engine::Key key{};
    std::shared_ptr<const std::vector<CoreTreeNode>> nodes{};
    /// False: top-level nodes get no row and their descendants stand one level shallower.
    bool showRoots = true;
    std::function<void(const CoreTreeNode&)> onSelect{};
    /// After every expand or collapse.
    std::function<void(const CoreTreeNode&)> onToggle{};
    /// A committed rename: the trimmed new label. Without it no row can be renamed.
    std::function<void(const CoreTreeNode&, const std::string&)> onRename{};
    /// False refuses renaming a node.
    std::function<bool(const CoreTreeNode&)> canRename{};
    CoreTreeController* controller = nullptr;
    std::function<std::vector<MenuEntry>(const CoreTreeNode&)> contextMenuBuilder{};
    /// Branches select on a tap like leaves and get a chevron of their own to toggle.
    bool selectableBranches = false;
    /// With `selectableBranches`, a tap on a branch selects and then toggles it.
    bool branchTapToggles = false;
    /// A node is expanded exactly when its own flag says so; the caller answers `onToggle`.
    bool expansionFromNodes = false;
    NodeBuilder leadingBuilder{};
    NodeBuilder trailingBuilder{};
    /// Fixed row extent; set, rows are built lazily in a scroll view.
    std::optional<double> rowExtent{};
    std::optional<double> height{};
    std::string keyPrefix = "tree";
    std::optional<std::string> selectedId{};
    engine::ScrollController* scrollController = nullptr;
    /// A row dragged and released over an acceptable place. Turns row dragging on.
    std::function<void(const CoreTreeNode&, const CoreTreeDropTarget&)> onPlace{};
    /// False refuses a place.
    std::function<bool(const CoreTreeNode&, const CoreTreeDropTarget&)> canPlace{};
    /// False keeps a row from being dragged; it still takes drops.
    std::function<bool(const CoreTreeNode&)> canDrag{};
    /// Files (never folders) dropped from another program on a row with a folder.
    std::function<void(const std::vector<std::string>&, const CoreTreeDropTarget&)> onFilesPlaced{};
    std::optional<CoreTreeStyle> style{};
  };
  explicit Tree(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

struct TreeLoadState;

/// For tests of the status rows, which nothing in this program makes (no loader of children
/// exists): the tree whose element is `treeElement` shows the given nodes' children as
/// loading or failed, as if a loader had reported so.
void debugSetTreeLoadState(engine::BuildContext& treeElement, TreeLoadState load);

}  // namespace tarvik::kit
