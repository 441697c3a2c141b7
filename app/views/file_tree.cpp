#include "app/views/file_tree.hpp"

#include "app/views/pellant/drop_target.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/layout/tree.hpp"
#include "app/design/components/layout/tree_style.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/tree/core_tree_controller.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace tarvik::views {

namespace {

using engine::BuildContext;
using engine::KeyEventResult;
using engine::WidgetRef;
using K = engine::LogicalKeyboardKey;

constexpr const char* kFileTreeKeyPrefix = "tarvik.tree.node";

bool fileTreeRenamable(const TarvikTreeNode& node) { return !node.path.empty() && node.kind != TarvikNodeKind::unreadable; }

/// The base look of the explorer's rows; every field the caller sets wins.
CoreTreeStyle fileTreeBaseStyle() {
  const CoreTextStyle label{.token = CoreTextStyleToken::labelMedium};
  return CoreTreeStyle{.selectedRowColor = CoreColor(CoreColorToken::surfaceContainerHigh),
                       .rowPadding = CoreEdgeInsets{.left = 4, .right = 4},
                       .labelTextStyle = label,
                       .selectedLabelTextStyle = label};
}

/// The model of a kit node: the root for the empty id, else the outline's row.
std::optional<TarvikTreeNode> fileTreeModelOf(const TarvikTreeOutline* outline, const CoreTreeNode& node) {
  if (node.id.empty()) return tarvikTreeRootNode();
  const int index = outline ? outline->indexOf(node.id) : -1;
  if (index < 0) return std::nullopt;
  return outline->rowsView()[index].node;
}

class TarvikFileTreeState final : public engine::State<TarvikFileTree> {
 public:
  void initState() override {
    tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.tree");
    cursor_ = cursorFromSelection();
  }

  void didUpdateWidget(const TarvikFileTree& old) override {
    if (old.props.outline != widget().props.outline) {
      nodes_.reset();
      children_.clear();
      cursor_ = cursorFromSelection();
    } else if (old.props.rootLabel != widget().props.rootLabel) {
      nodes_.reset();
    }
  }

  void dispose() override {
    weak_.invalidate();
    tasks_.reset();
    controller_.dispose();
  }

  WidgetRef build(BuildContext& context) override {
    const auto& p = widget().props;
    const CoreTreeStyle style = fileTreeBaseStyle().merge(p.style);
    const kit::ResolvedTree resolved = kit::resolveTree(context, style);
    rowHeight_ = resolved.rowHeight;
    rowGap_ = resolved.rowGap;
    WidgetRef tree = engine::LayoutBuilder(
        {.builder = [this, style, rowHeight = resolved.rowHeight](BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          return kit::Tree(treeProps(style, rowHeight, c.maxHeight));
        }});
    tree = engine::Focus({.focusNode = p.focusNode,
                          .onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) { return onKey(e); },
                          .debugLabel = "TarvikFileTree",
                          .child = tree});
    if (p.outline && p.outline->rowsView().empty()) {
      tree = pellant::DropTarget({.child = tree,
                                  .onDragDropped =
                                      [this](const pellant::DropCompleteDetails& d) {
                                        const CoreTreeNode& root = (*nodesForOutline())[0];
                                        onFilesPlaced(tarvikDroppedFiles(d.files),
                                                      CoreTreeDropTarget{.node = &root, .parent = &root});
                                      },
                                  .acceptedKinds = {pellant::DropItemKind::file}});
    }
    return tree;
  }

 private:
  const TarvikTreeOutline* outline() const { return widget().props.outline; }

  int cursorFromSelection() const {
    const auto& p = widget().props;
    if (!p.outline || !p.selectedPath) return 0;
    return std::max(0, p.outline->indexOf(*p.selectedPath));
  }

  kit::Tree::Props treeProps(const CoreTreeStyle& style, double rowHeight, double height) {
    const auto& p = widget().props;
    return {
        .nodes = nodesForOutline(),
        .showRoots = false,
        .onSelect = [this](const CoreTreeNode& n) { onSelect(n); },
        .onToggle = [this](const CoreTreeNode& n) { onToggle(n); },
        .onRename = [this](const CoreTreeNode& n, const std::string& label) { onRename(n, label); },
        .canRename = [this](const CoreTreeNode& n) { return canRename(n); },
        .controller = &controller_,
        .contextMenuBuilder = [this](const CoreTreeNode& n) { return contextMenuFor(n); },
        .selectableBranches = true,
        .branchTapToggles = true,
        .expansionFromNodes = true,
        .leadingBuilder = [this](BuildContext& c, const CoreTreeNode& n, bool) { return leading(c, n); },
        .trailingBuilder = [this](BuildContext& c, const CoreTreeNode& n, bool) { return trailing(c, n); },
        .rowExtent = rowHeight,
        .height = std::isfinite(height) ? std::optional<double>(height) : std::nullopt,
        .keyPrefix = kFileTreeKeyPrefix,
        .selectedId = p.selectedPath,
        .scrollController = &scroll_,
        .onPlace = [this](const CoreTreeNode& n, const CoreTreeDropTarget& t) { onPlace(n, t); },
        .canPlace = [this](const CoreTreeNode& n, const CoreTreeDropTarget& t) { return canPlace(n, t); },
        .canDrag = [](const CoreTreeNode& n) { return !n.id.empty(); },
        .onFilesPlaced =
            [this](const std::vector<std::string>& paths, const CoreTreeDropTarget& t) {
              std::vector<pellant::PellantItemRef> files;
              for (const std::string& path : paths) files.push_back(pellant::PellantItem::fileSystem(path));
              onFilesPlaced(files, t);
            },
        .style = style,
    };
  }

  // --- the kit's nodes ---

  std::shared_ptr<const std::vector<CoreTreeNode>> nodesForOutline() {
    const TarvikTreeOutline* o = outline();
    const std::uint64_t revision = o ? o->revision() : 0;
    if (nodes_ && cachedOutline_ == o && cachedRevision_ == revision) return nodes_;
    CoreTreeNode root{.label = widget().props.rootLabel, .expanded = true, .id = "", .isFolder = true};
    if (o) {
      std::size_t at = 0;
      root.children = level(o->rowsView(), at, 0);
    }
    nodes_ = std::make_shared<const std::vector<CoreTreeNode>>(std::vector<CoreTreeNode>{std::move(root)});
    cachedOutline_ = o;
    cachedRevision_ = revision;
    return nodes_;
  }

  static std::vector<CoreTreeNode> level(const std::vector<TarvikTreeRow>& rows, std::size_t& at, int depth) {
    std::vector<CoreTreeNode> nodes;
    while (at < rows.size() && rows[at].depth == depth) {
      const TarvikTreeRow& row = rows[at++];
      CoreTreeNode node{.label = row.node.name(),
                        .expanded = row.expanded,
                        .id = row.node.path,
                        .isFolder = row.node.kind == TarvikNodeKind::directory};
      node.children = level(rows, at, depth + 1);
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  std::optional<TarvikTreeNode> modelOf(const CoreTreeNode& node) const { return fileTreeModelOf(outline(), node); }

  // --- selection, toggles, keyboard ---

  /// The keyboard comes to the tree, unless one of its rows already has it (a screen
  /// reader, or the arrow keys, put it there): it stays on that row.
  void requestFocus() {
    engine::FocusNode* node = widget().props.focusNode;
    if (node && !node->hasFocus()) node->requestFocus();
  }

  void onSelect(const CoreTreeNode& node) {
    requestFocus();
    const auto model = modelOf(node);
    if (!model) return;
    if (const int index = outline()->indexOf(model->path); index >= 0) cursor_ = index;
    if (widget().props.onNodeSelected) widget().props.onNodeSelected(*model);
  }

  void onToggle(const CoreTreeNode& node) {
    requestFocus();
    if (node.id.empty()) {
      setState([this] { nodes_.reset(); });
      return;
    }
    const int index = outline() ? outline()->indexOf(node.id) : -1;
    if (index < 0) return;
    cursor_ = index;
    toggle(outline()->rowsView()[index]);
  }

  void toggle(const TarvikTreeRow& row) {
    if (row.node.kind != TarvikNodeKind::directory) return;
    TarvikTreeOutline* o = widget().props.outline;
    const std::string path = row.node.path;
    if (row.expanded) {
      if (o->collapse(path)) setState();
      return;
    }
    if (const auto cached = children_.find(path); cached != children_.end()) {
      if (o->expand(path, cached->second)) setState();
      return;
    }
    if (!widget().props.onLoadChildren) return;
    tasks_->spawn(loadAndExpand(weak_.weak(), path, widget().props.onLoadChildren(path)));
  }

  static awaitable<void> loadAndExpand(platform::WeakPtr<TarvikFileTreeState> alive, std::string path,
                                       awaitable<std::vector<TarvikTreeNode>> load) {
    std::vector<TarvikTreeNode> children = co_await std::move(load);
    if (!alive || !alive->mounted()) co_return;
    TarvikFileTreeState& self = *alive;
    self.children_[path] = children;
    // A folder opened meanwhile (a second toggle's load) is left as it is.
    if (self.widget().props.outline->expand(path, children)) self.setState();
  }

  KeyEventResult onKey(const engine::KeyEvent& e) {
    if (e.type == engine::KeyEventType::up) return KeyEventResult::ignored;
    const TarvikTreeOutline* o = outline();
    if (!o || cursor_ < 0 || cursor_ >= static_cast<int>(o->rowsView().size())) return KeyEventResult::ignored;
    const TarvikTreeRow row = o->rowsView()[cursor_];
    const bool down = e.type == engine::KeyEventType::down;
    const auto& p = widget().props;
    const K key = e.logicalKey;
    if (key == K::arrowDown && e.modifiers.meta) {
      if (down) openFromKeyboard(row);
    } else if (key == K::arrowDown) {
      moveCursor(1);
    } else if (key == K::arrowUp) {
      moveCursor(-1);
    } else if (key == K::arrowRight) {
      if (row.node.kind == TarvikNodeKind::directory && !row.expanded) {
        toggle(row);
      } else {
        moveCursor(1);
      }
    } else if (key == K::arrowLeft) {
      if (row.expanded) {
        toggle(row);
      } else {
        moveToParent(row.node);
      }
    } else if (key == K::enter) {
      if (down && p.selectedPath == row.node.path && requestRename(row.node)) return KeyEventResult::handled;
      if (p.onNodeSelected) p.onNodeSelected(row.node);
    } else if (key == K::space) {
      if (p.onNodeSelected) p.onNodeSelected(row.node);
    } else if (key == K::f2) {
      if (!down) return KeyEventResult::ignored;
      return requestRename(row.node) ? KeyEventResult::handled : KeyEventResult::ignored;
    } else {
      return KeyEventResult::ignored;
    }
    return KeyEventResult::handled;
  }

  void openFromKeyboard(const TarvikTreeRow& row) {
    switch (row.node.kind) {
      case TarvikNodeKind::directory:
        if (!row.expanded) toggle(row);
        break;
      case TarvikNodeKind::file:
        if (widget().props.onOpenNode) widget().props.onOpenNode(row.node);
        break;
      case TarvikNodeKind::unreadable: break;
    }
  }

  void moveCursor(int step) {
    const int last = static_cast<int>(outline()->rowsView().size()) - 1;
    const int next = std::clamp(cursor_ + step, 0, std::max(last, 0));
    if (next == cursor_) return;
    cursor_ = next;
    revealCursor();
  }

  void moveToParent(const TarvikTreeNode& node) {
    const auto parent = node.parentPath();
    if (!parent) return;
    const int index = outline()->indexOf(*parent);
    if (index < 0) return;
    cursor_ = index;
    revealCursor();
  }

  void revealCursor() {
    if (!scroll_.hasClients()) return;
    const double top = (rowHeight_ + rowGap_) * cursor_;
    const double offset = scroll_.offset();
    const double viewport = scroll_.position().viewportDimension();
    if (top < offset) {
      scroll_.jumpTo(top);
    } else if (top + rowHeight_ > offset + viewport) {
      scroll_.jumpTo(top + rowHeight_ - viewport);
    }
  }

  // --- rename ---

  bool canRename(const CoreTreeNode& node) const {
    const auto model = modelOf(node);
    return model && fileTreeRenamable(*model);
  }

  bool requestRename(const TarvikTreeNode& node) {
    if (!fileTreeRenamable(node)) return false;
    revealCursor();
    controller_.startRename(node.path);
    return true;
  }

  std::vector<kit::MenuEntry> contextMenuFor(const CoreTreeNode& node) {
    const auto model = modelOf(node);
    kit::MenuEntry rename{.label = "이름 바꾸기",
                          .icon = WidgetRef(kit::Icon({.key = engine::ValueKey("tarvik.tree.menu.rename"),
                                                       .name = {"lucide", "pencil"},
                                                       .style = CoreIconStyle{.size = 15}})),
                          .disabled = !model || !fileTreeRenamable(*model)};
    rename.tone = CoreMenuItemTone::neutral;
    rename.onSelected = std::make_shared<const std::function<void()>>([this, id = node.id] { renameFromMenu(id); });
    return {std::move(rename)};
  }

  void renameFromMenu(const std::string& id) {
    if (id.empty() || !modelOf(CoreTreeNode{.label = {}, .id = id})) return;
    if (const int index = outline()->indexOf(id); index >= 0) cursor_ = index;
    requestFocus();
    context().binding().scheduler().addPostFrameCallback([alive = weak_.weak(), id] {
      if (alive && alive->mounted()) alive->controller_.startRename(id);
    });
    context().binding().scheduler().scheduleFrame();
  }

  void onRename(const CoreTreeNode& node, const std::string& label) {
    const auto model = modelOf(node);
    if (model && fileTreeRenamable(*model) && widget().props.onRenameNode) widget().props.onRenameNode(*model, label);
  }

  // --- moves and dropped files ---

  std::optional<TarvikTreePlacement> placement(const CoreTreeDropTarget& target) const {
    return tarvikTreePlacement(outline(), target);
  }

  bool canPlace(const CoreTreeNode& dragged, const CoreTreeDropTarget& target) const {
    const auto model = modelOf(dragged);
    const auto place = placement(target);
    if (!model || !place || model->path.empty() || model->kind == TarvikNodeKind::unreadable) return false;
    return widget().props.canPlaceNode && widget().props.canPlaceNode(*model, *place);
  }

  void onPlace(const CoreTreeNode& dragged, const CoreTreeDropTarget& target) {
    const auto model = modelOf(dragged);
    const auto place = placement(target);
    if (model && place && canPlace(dragged, target) && widget().props.onPlaceNode)
      widget().props.onPlaceNode(*model, *place);
  }

  void onFilesPlaced(const std::vector<pellant::PellantItemRef>& files, const CoreTreeDropTarget& target) {
    const auto place = placement(target);
    if (place && !files.empty() && widget().props.onFilesPlaced) widget().props.onFilesPlaced(files, *place);
  }

  // --- row decorations ---

  WidgetRef leading(BuildContext& c, const CoreTreeNode& node) {
    const auto model = modelOf(node);
    if (node.id.empty() || !model || !widget().props.iconBuilder) return engine::SizedBox::shrink();
    return widget().props.iconBuilder(c, *model);
  }

  WidgetRef trailing(BuildContext& c, const CoreTreeNode& node) {
    const auto model = modelOf(node);
    if (!model) return engine::SizedBox::shrink();
    engine::WidgetList parts;
    if (model->reason) {
      const kit::ThemeData& theme = kit::Theme::of(c);
      const engine::TextStyle style = kit::CoreTextStyleToToolkit::toValue(
          CoreTextStyle{.token = CoreTextStyleToken::labelMedium}, theme,
          kit::CoreColorToToolkit::toValue(theme.colorScheme().onErrorContainer()));
      parts.push_back(engine::ConstrainedBox(
          {.constraints = engine::BoxConstraints{.maxWidth = 180},
           .child = engine::Text({.text = *model->reason, .style = style, .overflow = engine::TextOverflow::ellipsis, .maxLines = 1})}));
    }
    if (widget().props.badgeBuilder) {
      if (WidgetRef badge = widget().props.badgeBuilder(c, *model)) parts.push_back(badge);
    }
    if (parts.empty()) return engine::SizedBox::shrink();
    return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 6, .children = std::move(parts)});
  }

  int cursor_ = 0;
  double rowHeight_ = 28;
  double rowGap_ = 0;
  std::shared_ptr<const std::vector<CoreTreeNode>> nodes_;
  const TarvikTreeOutline* cachedOutline_ = nullptr;
  std::uint64_t cachedRevision_ = 0;
  std::map<std::string, std::vector<TarvikTreeNode>> children_;
  engine::ScrollController scroll_;
  CoreTreeController controller_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<TarvikFileTreeState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> TarvikFileTree::createState() const {
  return std::make_unique<TarvikFileTreeState>();
}

const TarvikTreeNode& tarvikTreeRootNode() {
  static const TarvikTreeNode root{.path = "", .kind = TarvikNodeKind::directory};
  return root;
}

std::optional<TarvikTreePlacement> tarvikTreePlacement(const TarvikTreeOutline* outline, const CoreTreeDropTarget& target) {
  if (!target.node || !target.parent) return std::nullopt;
  const auto node = fileTreeModelOf(outline, *target.node);
  const auto parent = fileTreeModelOf(outline, *target.parent);
  if (!node || !parent || parent->kind != TarvikNodeKind::directory) return std::nullopt;
  return TarvikTreePlacement{*node, *parent, target.position};
}

std::vector<pellant::PellantItemRef> tarvikDroppedFiles(const std::vector<pellant::PellantItemRef>& dropped) {
  std::vector<pellant::PellantItemRef> files;
  for (const pellant::PellantItemRef& item : dropped) {
    if (dynamic_cast<const pellant::DropStringItem*>(item.get()) || item->isDirectory()) continue;
    const std::string path = item->path();
    files.push_back(pellant::PellantItem::fromPlatformData(
        {.path = path, .name = pellant::extractPathBasename(path), .mimeType = item->mimeType()}, false));
  }
  return files;
}

}  // namespace tarvik::views
