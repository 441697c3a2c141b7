#pragma once

#include "app/views/file_tree_outline.hpp"
#include "app/views/pellant/pellant_item.hpp"

#include "app/design/core/styles/core_tree_style.hpp"

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::views {

/// The explorer's tree of the open folder, drawn from a `TarvikTreeOutline` that the
/// workbench owns. Opening a folder loads its children once through `onLoadChildren`
/// (later openings reuse them until another outline is given); the view keeps a keyboard
/// cursor, renames in place, and reports moves, dropped files and renames through its
/// callbacks: it never touches the disk itself.
///
/// Keys: rows "tarvik.tree.node." + path.
class TarvikFileTree final : public engine::StatefulWidget {
 public:
  using NodeViewBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const TarvikTreeNode&)>;
  struct Props {
    engine::Key key{};
    /// Not owned; the view expands and collapses it.
    TarvikTreeOutline* outline = nullptr;
    std::string rootLabel{};
    std::optional<std::string> selectedPath{};
    engine::FocusNode* focusNode = nullptr;
    std::optional<CoreTreeStyle> style{};
    std::function<awaitable<std::vector<TarvikTreeNode>>(std::string path)> onLoadChildren{};
    std::function<void(const TarvikTreeNode&)> onNodeSelected{};
    /// A file opened from the keyboard.
    std::function<void(const TarvikTreeNode&)> onOpenNode{};
    NodeViewBuilder iconBuilder{};
    /// A null answer shows no badge.
    NodeViewBuilder badgeBuilder{};
    std::function<bool(const TarvikTreeNode&, const TarvikTreePlacement&)> canPlaceNode{};
    std::function<void(const TarvikTreeNode&, const TarvikTreePlacement&)> onPlaceNode{};
    /// Files dropped from other programs; each offers its name and bytes.
    std::function<void(const std::vector<pellant::PellantItemRef>&, const TarvikTreePlacement&)> onFilesPlaced{};
    std::function<void(const TarvikTreeNode&, const std::string& newName)> onRenameNode{};
  };
  explicit TarvikFileTree(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The root node every placement into the folder root names.
const TarvikTreeNode& tarvikTreeRootNode();

/// Where a drop at `target` of the kit's tree lands: none unless both its row and its
/// folder are known and the folder is a directory.
std::optional<TarvikTreePlacement> tarvikTreePlacement(const TarvikTreeOutline* outline, const CoreTreeDropTarget& target);

/// Dropped files on an empty tree, as the folder root's import takes them: files only,
/// each named after the last segment of its path in either separator form.
std::vector<pellant::PellantItemRef> tarvikDroppedFiles(const std::vector<pellant::PellantItemRef>& dropped);

}  // namespace tarvik::views
