#include "app/design/components/layout/tree.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/drag_item.hpp"
#include "app/design/components/components/infra/drag_overlay.hpp"
#include "app/design/components/components/infra/drag_scope.hpp"
#include "app/design/components/components/infra/drop_zone.hpp"
#include "app/design/components/components/infra/kuvo_semantics.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/layout/tree_rows.hpp"
#include "app/design/components/layout/tree_style.hpp"
#include "app/design/components/menu/context_menu.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/tree/core_tree_controller.hpp"
#include "app/design/core/tree/core_tree_rules.hpp"

#include "engine/animation/curves.hpp"
#include "engine/dnd/drop_region.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <cstdint>
#include <map>
#include <numbers>
#include <set>

namespace tarvik::kit {

namespace tree_detail {

constexpr double kDefaultRowExtent = 32;

class TreeState final : public engine::State<Tree> {
  // Its own activate (of a row) beside the lifecycle one.
  using engine::State<Tree>::activate;

 public:
  void initState() override {
    initExpanded(nodes());
    scheduleInitialLoads();
    attachController(widget().props.controller);
  }

  void didUpdateWidget(const Tree& old) override {
    const auto& p = widget().props;
    if (old.props.showRoots != p.showRoots) rowsValid_ = false;
    if (old.props.controller != p.controller) {
      detachController(old.props.controller);
      attachController(p.controller);
    }
    if (old.props.nodes != p.nodes) {
      rowsValid_ = false;
      scheduleInitialLoads();
    }
    if (!p.onRename && renamingKey_) {
      renameHadFocus_ = false;
      focusBeforeRename_ = nullptr;
      renamingKey_.reset();
      renamingNode_.reset();
    }
  }

  void dispose() override {
    weak_.invalidate();
    detachController(widget().props.controller);
    placementListening_ = {};
    if (dragController_) dragController_->dispose();
    renameFocusListening_ = {};
    if (renameFocusNode_) renameFocusNode_->dispose();
    if (renameController_) renameController_->dispose();
    for (auto& [id, node] : rowFocusNodes_) node->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const ResolvedTree r = resolveTree(context, widget().props.style);
    const TreeRows& rows = visibleRows();
    const auto& p = widget().props;
    const std::optional<std::size_t> insertion = activeTarget() ? treeInsertionIndex(rows, *activeTarget()) : std::nullopt;
    const double previewHeight = insertion ? currentPreviewHeight(r) : 0;
    const int lineDepth = activeTarget() ? activeTarget()->depth : 0;

    const auto rowAt = [this, r, insertion, previewHeight, lineDepth](engine::BuildContext& inner, std::size_t i) {
      return buildRow(inner, r, visibleRows().rows()[i], i, insertion, previewHeight, lineDepth);
    };
    // The spacer marks the place only when the gap opens after the last row; otherwise
    // the row at the gap carries the line.
    const bool lineAtEnd = insertion && *insertion == rows.rows().size();
    const engine::WidgetRef spacer = previewSpacer(r, previewHeight, lineDepth, lineAtEnd);

    engine::WidgetRef body;
    if (!p.rowExtent) {
      engine::WidgetList children;
      for (std::size_t i = 0; i < rows.rows().size(); ++i) {
        if (i > 0 && r.rowGap > 0) children.push_back(engine::SizedBox({.height = r.rowGap}));
        children.push_back(rowAt(context, i));
      }
      if (spacer) children.push_back(spacer);
      body = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                             .children = std::move(children)});
    } else {
      body = lazyList(r, rowAt, spacer);
    }
    // The rows are the items of one tree (their levels count from it), walked with the
    // arrow keys as trees are.
    body = engine::Semantics({.properties = {.role = engine::SemanticsRole::tree}, .container = true, .child = body});
    body = engine::Focus({.onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) { return handleRowKey(e); },
                          .canRequestFocus = false,
                          .skipTraversal = true,
                          .includeSemantics = false,
                          .debugLabel = "Tree keys",
                          .child = body});
    if (!p.onPlace) return body;
    engine::WidgetRef proxy = DragOverlay(
        {.builder = [this, r, &context](engine::BuildContext&, const CoreDragSession& session) {
          return buildDragProxy(context, session, r);
        }});
    return DragScope({.controller = &dragController(),
                      .child = engine::Stack({.fit = p.rowExtent ? engine::StackFit::loose : engine::StackFit::passthrough,
                                              .clipBehavior = engine::Clip::none,
                                              .children = {body, proxy}})});
  }

  void debugSetLoadState(TreeLoadState load) {
    setState([&] {
      load_ = std::move(load);
      rowsValid_ = false;
    });
  }

 private:
  using Rows = std::vector<TreeRow>;

  const std::vector<CoreTreeNode>& nodes() const {
    static const std::vector<CoreTreeNode> kNone;
    return widget().props.nodes ? *widget().props.nodes : kNone;
  }

  // --- model ---

  bool isExpanded(const CoreTreeNode& node) const {
    return widget().props.expansionFromNodes ? node.expanded : expanded_.contains(node.id);
  }

  void initExpanded(std::span<const CoreTreeNode> list) {
    for (const CoreTreeNode& node : list) {
      if (node.expanded && TreeRows::isBranch(node)) expanded_.insert(node.id);
      initExpanded(node.children);
    }
  }

  const TreeRows& visibleRows() {
    if (rowsValid_ && rowsSource_ == widget().props.nodes) return rows_;
    rows_.rebuild(nodes(), widget().props.showRoots, [this](const CoreTreeNode& n) { return isExpanded(n); }, load_);
    rowsSource_ = widget().props.nodes;
    rowsValid_ = true;
    return rows_;
  }

  void scheduleInitialLoads() {
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive || !mounted()) return;
      walkForLoads(nodes());
    });
  }

  void walkForLoads(std::span<const CoreTreeNode> list) {
    for (const CoreTreeNode& node : list) {
      if (!isExpanded(node)) continue;
      if (node.children.empty() && !load_.loadedChildren.contains(node.id)) loadNode(node.id);
      walkForLoads(rows_.childrenOf(node));
    }
  }

  // No loader of children exists here: a request completes at once and changes nothing.
  void loadNode(const std::string&) {}

  void toggle(const CoreTreeNode& node) {
    rowsValid_ = false;
    if (!widget().props.expansionFromNodes) {
      std::set<std::string> next = expanded_;
      if (!next.erase(node.id)) next.insert(node.id);
      setState([&] { expanded_ = std::move(next); });
      if (expanded_.contains(node.id) && node.children.empty() && !load_.loadedChildren.contains(node.id)) {
        loadNode(node.id);
      }
    } else {
      setState();
    }
    if (widget().props.onToggle) widget().props.onToggle(node);
  }

  // --- rename ---

  void attachController(CoreTreeController* controller) {
    if (!controller) return;
    renameListener_ = std::make_shared<const std::function<void(const std::string&)>>(
        [this](const std::string& id) { handleRenameRequest(id); });
    controller->addRenameListener(renameListener_);
  }

  void detachController(CoreTreeController* controller) {
    if (controller && renameListener_) controller->removeRenameListener(renameListener_);
    renameListener_.reset();
  }

  void handleRenameRequest(const std::string& id) {
    const TreeRows& rows = visibleRows();
    const std::optional<std::size_t> index = rows.rowIndexOf(id);
    if (!index) return;
    const TreeRow& row = rows.rows()[*index];
    if (row.node) startRename(*row.node);
  }

  bool canRename(const CoreTreeNode& node) const {
    const auto& p = widget().props;
    if (!p.onRename) return false;
    return !p.canRename || p.canRename(node);
  }

  engine::TextEditingController& renameController() {
    if (!renameController_) renameController_ = std::make_unique<engine::TextEditingController>();
    return *renameController_;
  }

  engine::FocusNode& renameFocusNode() {
    if (!renameFocusNode_) {
      renameFocusNode_ = std::make_unique<engine::FocusNode>("Tree rename");
      renameFocusListening_ = renameFocusNode_->addListener([this] { handleRenameFocusChange(); });
    }
    return *renameFocusNode_;
  }

  void startRename(const CoreTreeNode& node) {
    if (!canRename(node)) return;
    if (renamingKey_ == node.id) return;
    // Committing the rename in progress may hand the caller a new node list; the node
    // stays valid because the old list is still the one this build shows.
    const std::string id = node.id;
    const std::string label = node.label;
    const bool branch = TreeRows::isBranch(node);
    if (renamingKey_) handleRenameCommit();
    const std::size_t end = CoreTreeRenameRules::selectionEnd(label, branch);
    renameController().setValue({.text = label,
                                 .selection = {0, static_cast<int>(end), engine::TextAffinity::downstream}});
    renameHadFocus_ = false;
    focusBeforeRename_ = context().binding().focusManager().primaryFocus();
    CoreTreeNode shallow = node;
    shallow.children.clear();
    shallow.isFolder = branch;
    setState([&] {
      renamingKey_ = id;
      renamingNode_ = std::move(shallow);
      hoveredKey_.reset();
    });
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive, id] {
      if (!alive || !mounted() || renamingKey_ != id) return;
      renameFocusNode().requestFocus();
    });
  }

  void handleRenameFocusChange() {
    if (!renamingKey_) return;
    engine::FocusNode& node = renameFocusNode();
    if (node.hasFocus() && !renameHadFocus_) {
      renameHadFocus_ = true;
      const engine::TextSelection selection = renameController().selection();
      auto alive = weak_.weak();
      const std::string id = *renamingKey_;
      context().binding().scheduler().addPostFrameCallback([this, alive, selection, id] {
        if (!alive || !mounted() || renamingKey_ != id || !renameFocusNode().hasFocus()) return;
        renameController().setSelection(selection);
      });
      context().binding().scheduler().scheduleFrame();
    } else if (!node.hasFocus() && renameHadFocus_) {
      handleRenameCommit();
    }
  }

  void handleRenameCommit() {
    if (!renamingNode_) return;
    // The caller may have handed over new nodes since the rename began: report the node
    // as it stands now when it still has a row.
    const CoreTreeNode* current = nodeById(renamingNode_->id);
    const CoreTreeNode node = current ? *current : *renamingNode_;
    const std::optional<std::string> label = CoreTreeRenameRules::committedLabel(node, renameController().text());
    endRename();
    if (label && widget().props.onRename) widget().props.onRename(node, *label);
  }

  void endRename() {
    if (!renamingKey_) return;
    renameHadFocus_ = false;
    engine::FocusNode* restore = renameFocusNode().hasFocus() ? focusBeforeRename_ : nullptr;
    focusBeforeRename_ = nullptr;
    setState([&] {
      renamingKey_.reset();
      renamingNode_.reset();
    });
    if (!restore) return;
    // The row's own node comes back with the row in the next frame.
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive, restore] {
      if (!alive || !mounted() || !restore->context()) return;
      restore->requestFocus();
    });
    context().binding().scheduler().scheduleFrame();
  }

  engine::WidgetRef renameField(const ResolvedTree& r) {
    engine::WidgetRef field = TextField({.controller = &renameController(),
                                         .focusNode = &renameFocusNode(),
                                         .textFieldStyle = r.renameFieldStyle,
                                         .onSubmitted = [this](const std::string&) { handleRenameCommit(); },
                                         .onTapOutside = [this](const engine::PointerEvent&) { handleRenameCommit(); }});
    field = engine::DefaultTextEditingShortcuts({.child = field});
    field = engine::Actions(
        {.actions = {engine::makeAction<engine::DismissIntent>([this](const engine::DismissIntent&) { endRename(); })},
         .child = field});
    // Keys typed into the field stay away from the rows' own shortcuts; a composition in
    // progress has already taken Enter and Escape in the field itself.
    return engine::Focus({.onKeyEvent =
                              [this](engine::FocusNode&, const engine::KeyEvent& e) {
                                if (e.type == engine::KeyEventType::down &&
                                    e.logicalKey == engine::LogicalKeyboardKey::escape) {
                                  endRename();
                                  return engine::KeyEventResult::handled;
                                }
                                return engine::KeyEventResult::skipRemainingHandlers;
                              },
                          .canRequestFocus = false,
                          .skipTraversal = true,
                          .child = field});
  }

  // --- drag and drop ---

  const std::string& dragPrefix() {
    if (dragPrefix_.empty()) dragPrefix_ = "kv-tree-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    return dragPrefix_;
  }
  CoreDragId itemId(const CoreTreeNode& node) { return {dragPrefix() + ":item:" + node.id}; }
  CoreDragId zoneId(const CoreTreeNode& node) { return {dragPrefix() + ":zone:" + node.id}; }

  const CoreTreeNode* nodeForDragId(const std::optional<CoreDragId>& id, std::string_view kind) {
    if (!id) return nullptr;
    const std::string prefix = dragPrefix() + ":" + std::string(kind) + ":";
    if (!id->value.starts_with(prefix)) return nullptr;
    const TreeRows& rows = visibleRows();
    const auto index = rows.rowIndexOf(id->value.substr(prefix.size()));
    return index ? rows.rows()[*index].node : nullptr;
  }

  DragScopeController& dragController() {
    if (!dragController_) {
      dragController_ = std::make_unique<DragScopeController>();
      placementListening_ = dragController_->addListener([this] { handlePlacementChange(); });
    }
    return *dragController_;
  }

  std::optional<CoreTreeDropTarget> placementFor(const CoreDragSession& session, const std::optional<CoreDragId>& overId) {
    const CoreTreeNode* zone = nodeForDragId(overId, "zone");
    const CoreTreeNode* dragged = nodeForDragId(session.activeId, "item");
    if (!zone || !dragged || !overId) return std::nullopt;
    const auto rects = dragController().registry().dropZoneRects();
    const CoreDragRect* rect = rects.find(*overId);
    if (!rect) return std::nullopt;
    const auto target = treeTargetAt(visibleRows(), *zone, session.pointer.y, rect->top, rect->height);
    if (!target || !treeAcceptsPlacement(visibleRows(), *dragged, *target)) return std::nullopt;
    if (widget().props.canPlace && !widget().props.canPlace(*dragged, *target)) return std::nullopt;
    return target;
  }

  void handlePlacementChange() {
    if (!mounted() || !widget().props.onPlace) return;
    std::optional<CoreTreeDropTarget> target;
    if (std::holds_alternative<CoreDragging>(dragController_->state())) {
      if (const auto session = dragController_->session()) target = placementFor(*session, dragController_->overId());
    }
    if (target != placementTarget_) setState([&] { placementTarget_ = target; });
  }

  void handleDrop(const CoreTreeNode& node, const CoreDragEndEvent& event) {
    const auto target = placementFor(event.session, event.overId);
    if (target && widget().props.onPlace) widget().props.onPlace(node, *target);
  }

  const CoreTreeNode* dropDirectory(const CoreTreeNode& node) {
    if (TreeRows::isBranch(node)) return &node;
    return visibleRows().parentOf(node.id);
  }

  std::optional<CoreTreeDropTarget> externalTargetAt(const CoreTreeNode& node, double y) {
    if (!widget().props.onFilesPlaced) return std::nullopt;
    return treeTargetAt(visibleRows(), node, y, 0, widget().props.rowExtent.value_or(kDefaultRowExtent));
  }

  const std::optional<CoreTreeDropTarget>& activeTarget() const {
    return placementTarget_ ? placementTarget_ : externalDropTarget_;
  }

  double currentPreviewHeight(const ResolvedTree& r) {
    const double h = widget().props.rowExtent.value_or(kDefaultRowExtent);
    const CoreTreeNode* dragged = nullptr;
    if (placementTarget_ && dragController_) dragged = nodeForDragId(dragController_->activeId(), "item");
    return treePreviewHeight(visibleRows(), dragged, h, r.rowGap);
  }

  engine::WidgetRef insertionLine(const ResolvedTree& r, int depth) {
    return engine::Positioned({.left = r.indent * depth,
                               .top = 0,
                               .right = 0,
                               .height = 2,
                               .child = engine::ColoredBox({.color = r.dropLineColor})});
  }

  engine::WidgetRef previewSpacer(const ResolvedTree& r, double height, int depth, bool withLine) {
    if (height <= 0) return {};
    if (!withLine) return engine::SizedBox({.height = height});
    return engine::SizedBox(
        {.height = height,
         .child = engine::Stack({.fit = engine::StackFit::expand, .children = {insertionLine(r, depth)}})});
  }

  engine::WidgetRef lazyList(const ResolvedTree& r,
                             const std::function<engine::WidgetRef(engine::BuildContext&, std::size_t)>& rowAt,
                             const engine::WidgetRef& spacer) {
    const auto& p = widget().props;
    const int count = static_cast<int>(visibleRows().rows().size());
    const double extent = *p.rowExtent;
    const double gap = r.rowGap;
    const int total = count + (spacer ? 1 : 0);
    const double spacerHeight = spacer ? currentPreviewHeight(r) : 0;
    engine::ListView::Props list{.controller = p.scrollController,
                                 .itemCount = total,
                                 .itemBuilder = [rowAt, count, gap, spacer](engine::BuildContext& c, int i) {
                                   if (i >= count) return spacer;
                                   engine::WidgetRef row = rowAt(c, static_cast<std::size_t>(i));
                                   if (gap > 0 && i + 1 < count) {
                                     row = engine::Padding({.padding = {0, 0, 0, gap}, .child = row});
                                   }
                                   return row;
                                 }};
    if (gap == 0 && !spacer) {
      list.itemExtent = extent;
    } else {
      list.itemExtentBuilder = [count, extent, gap, spacerHeight](int i) {
        if (i >= count) return spacerHeight;
        return i + 1 < count ? extent + gap : extent;
      };
    }
    if (p.onPlace) list.dragDevices = std::set{engine::PointerDeviceKind::touch, engine::PointerDeviceKind::stylus};
    engine::WidgetRef view = engine::ListView(std::move(list));
    if (p.height) view = engine::SizedBox({.height = *p.height, .child = view});
    return view;
  }

  // --- rows ---

  engine::WidgetRef chevron(const ResolvedTree& r, const CoreTreeNode& node, bool expanded) {
    const double turns = expanded ? 0.25 : 0.0;
    engine::WidgetRef icon = engine::TweenAnimationBuilder<double>(
        {.value = turns,
         .duration = r.duration,
         .curve = engine::Curves::easeInOut,
         .builder = [](engine::BuildContext&, const double& t, const engine::WidgetRef& child) -> engine::WidgetRef {
           return engine::Transform::rotate(t * 2 * std::numbers::pi, child);
         },
         .child = Icon({.name = {"lucide", "chevron-right"}, .style = r.chevronIconStyle})});
    icon = engine::SizedBox({.width = r.chevronSlotWidth, .child = engine::Center({.child = icon})});
    if (!widget().props.selectableBranches) return icon;
    return Clickable({.key = engine::ValueKey(widget().props.keyPrefix + ".toggle." + node.id),
                      .child = icon,
                      .onPressed = [this, id = node.id] { toggleById(id); },
                      .style = r.clickableStyle});
  }

  // Rows keep their focus node across a rename, so focus can go back to the row.
  engine::FocusNode& rowFocusNode(const std::string& id) {
    auto& node = rowFocusNodes_[id];
    if (!node) node = std::make_unique<engine::FocusNode>("Tree row");
    return *node;
  }

  /// Up and Down move to the row before and after, Home and End to the first and last;
  /// Right opens a closed branch or goes to its first child, Left closes an open one or
  /// goes to the row's parent.
  engine::KeyEventResult handleRowKey(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    const K key = e.logicalKey;
    const bool arrow = key == K::arrowUp || key == K::arrowDown || key == K::arrowLeft || key == K::arrowRight ||
                       key == K::home || key == K::end;
    if (!arrow || !e.isDownOrRepeat() || e.modifiers.any() || renamingKey_) return engine::KeyEventResult::ignored;
    const TreeRows& rows = visibleRows();
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < rows.rows().size() && !at; ++i) {
      const CoreTreeNode* node = rows.rows()[i].node;
      if (!node) continue;
      const auto found = rowFocusNodes_.find(node->id);
      if (found != rowFocusNodes_.end() && found->second->hasFocus()) at = i;
    }
    if (!at) return engine::KeyEventResult::ignored;
    const auto& list = rows.rows();
    const CoreTreeNode& node = *list[*at].node;
    const auto step = [&](std::size_t from, int by) -> std::optional<std::size_t> {
      for (auto i = std::ptrdiff_t(from) + by; i >= 0 && i < std::ptrdiff_t(list.size()); i += by)
        if (list[std::size_t(i)].node) return std::size_t(i);
      return std::nullopt;
    };
    std::optional<std::size_t> to;
    if (key == K::arrowDown) {
      to = step(*at, 1);
    } else if (key == K::arrowUp) {
      to = step(*at, -1);
    } else if (key == K::home) {
      to = list[0].node ? std::optional<std::size_t>(0) : step(0, 1);
    } else if (key == K::end) {
      to = list.back().node ? std::optional<std::size_t>(list.size() - 1) : step(list.size() - 1, -1);
    } else if (key == K::arrowRight) {
      if (!TreeRows::isBranch(node)) return engine::KeyEventResult::handled;
      if (!isExpanded(node)) {
        toggle(node);
        return engine::KeyEventResult::handled;
      }
      if (const auto next = step(*at, 1); next && list[*next].depth > list[*at].depth) to = next;
    } else if (TreeRows::isBranch(node) && isExpanded(node)) {
      toggle(node);
      return engine::KeyEventResult::handled;
    } else if (list[*at].parent) {
      to = rows.rowIndexOf(list[*at].parent->id);
    }
    if (to && list[*to].node) focusRow(list[*to].node->id, *to > *at);
    return engine::KeyEventResult::handled;
  }

  /// Focuses a row and scrolls it into view at the edge it was past.
  void focusRow(const std::string& id, bool downwards) {
    engine::FocusNode& row = rowFocusNode(id);
    row.requestFocus();
    if (engine::Element* built = row.context())
      engine::Scrollable::ensureVisible(*built, 0, std::chrono::milliseconds(0),
                                        downwards ? engine::Scrollable::AlignmentPolicy::keepVisibleAtEnd
                                                  : engine::Scrollable::AlignmentPolicy::keepVisibleAtStart);
  }

  void toggleById(const std::string& id) {
    const TreeRows& rows = visibleRows();
    if (const auto index = rows.rowIndexOf(id)) toggle(*rows.rows()[*index].node);
  }

  void activate(const std::string& id) {
    const TreeRows& rows = visibleRows();
    const auto index = rows.rowIndexOf(id);
    if (!index) return;
    const CoreTreeNode& node = *rows.rows()[*index].node;
    const auto& p = widget().props;
    if (!TreeRows::isBranch(node)) {
      if (p.onSelect) p.onSelect(node);
      return;
    }
    if (!p.selectableBranches) return toggle(node);
    if (p.onSelect) p.onSelect(node);
    if (p.branchTapToggles) toggleById(id);
  }

  engine::WidgetRef statusRow(engine::BuildContext& context, const ResolvedTree& r, const TreeRow& row) {
    const auto error = load_.errors.find(row.key);
    const std::string text =
        error != load_.errors.end() ? error->second : std::string(KuvoLocalizations::of(context).loadingLabel());
    return engine::ConstrainedBox(
        {.constraints = {.minHeight = r.rowHeight},
         .child = engine::Padding(
             {.padding = r.rowPadding + engine::EdgeInsets{r.indent * (row.depth + 1) + r.chevronSlotWidth + r.gap, 0, 0, 0},
              .child = engine::Align({.alignment = engine::Alignment::centerStart(),
                                      .child = engine::Text({.text = text,
                                                             .style = r.labelStyle,
                                                             .softWrap = false,
                                                             .overflow = engine::TextOverflow::ellipsis,
                                                             .maxLines = 1})})})});
  }

  engine::WidgetRef buildRow(engine::BuildContext& context, const ResolvedTree& r, const TreeRow& row, std::size_t index,
                             std::optional<std::size_t> insertion, double previewHeight, int lineDepth) {
    const auto& p = widget().props;
    const bool dnd = p.onPlace || p.onFilesPlaced;
    engine::WidgetRef view;
    if (!row.node) {
      view = statusRow(context, r, row);
      return dnd ? shifted(r, view, index, insertion, previewHeight, lineDepth) : view;
    }
    const CoreTreeNode& node = *row.node;
    const bool branch = TreeRows::isBranch(node);
    const bool expanded = isExpanded(node);
    const bool selected = p.selectedId && *p.selectedId == node.id;
    const bool renaming = renamingKey_ == node.id;
    const bool renameable = canRename(node);

    engine::WidgetList line;
    line.push_back(branch ? chevron(r, node, expanded) : engine::SizedBox({.width = r.chevronSlotWidth}));
    line.push_back(engine::SizedBox({.width = r.gap}));
    if (p.leadingBuilder) {
      line.push_back(p.leadingBuilder(context, node, expanded));
      line.push_back(engine::SizedBox({.width = r.gap}));
    }
    if (renaming) {
      line.push_back(engine::Expanded({.child = renameField(r)}));
    } else {
      engine::WidgetRef label = engine::Text({.text = node.label,
                                              .style = selected ? r.selectedLabelStyle : r.labelStyle,
                                              .softWrap = false,
                                              .overflow = engine::TextOverflow::ellipsis,
                                              .maxLines = 1});
      line.push_back(p.trailingBuilder ? engine::WidgetRef(engine::Expanded({.child = label}))
                                       : engine::WidgetRef(engine::Flexible({.child = label})));
    }
    if (p.trailingBuilder) {
      line.push_back(engine::SizedBox({.width = r.gap}));
      line.push_back(p.trailingBuilder(context, node, expanded));
    }

    std::optional<engine::Color> fill;
    if (selected) {
      fill = r.selectedColor;
    } else if (r.hoverColor && hoveredKey_ == node.id) {
      fill = r.hoverColor;
    }
    view = engine::ConstrainedBox(
        {.constraints = {.minHeight = r.rowHeight},
         .child = engine::DecoratedBox(
             {.decoration = {.color = fill, .borderRadius = r.radius},
              .child = engine::Padding(
                  {.padding = r.rowPadding + engine::EdgeInsets{r.indent * row.depth, 0, 0, 0},
                   .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                         .children = std::move(line)})})})});
    if (dnd) view = shifted(r, view, index, insertion, previewHeight, lineDepth);

    if (!renaming) {
      Clickable::Props click{.child = view,
                             .onPressed = [this, id = node.id] { activate(id); },
                             .selected = selected,
                             .style = r.clickableStyle};
      click.semanticsRole = engine::SemanticsRole::treeItem;
      click.semanticsLabel = node.label;
      if (branch) click.semanticsExpanded = expanded;
      click.semanticsLevel = row.depth + 1;
      click.focusNode = &rowFocusNode(node.id);
      if (renameable) click.onDoublePressed = [this, id = node.id] { handleRenameRequest(id); };
      if (r.hoverColor) {
        click.onHover = [this, id = node.id](bool hovering) {
          if (hovering) {
            setState([&] { hoveredKey_ = id; });
          } else if (hoveredKey_ == id) {
            setState([&] { hoveredKey_.reset(); });
          }
        };
      }
      view = Clickable(std::move(click));
      if (renameable) {
        view = engine::CallbackShortcuts(
            {.bindings = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::f2},
                           [this, id = node.id] { handleRenameRequest(id); }}},
             .child = view});
      }
    }
    view = engine::KeyedSubtree({.key = engine::ValueKey(p.keyPrefix + "." + node.id), .child = view});
    if (selected && renaming) view = KuvoSemantics({.selected = true, .child = view});
    if (p.contextMenuBuilder) {
      std::vector<MenuEntry> items = renaming ? std::vector<MenuEntry>{} : p.contextMenuBuilder(node);
      const bool enabled = !items.empty();
      view = ContextMenu({.child = view, .items = std::move(items), .enabled = enabled});
    }
    if (renaming) return view;
    if (p.onPlace) view = placementWrap(node, view);
    if (p.onFilesPlaced) {
      if (const CoreTreeNode* folder = dropDirectory(node)) view = fileDropWrap(r, node, *folder, branch, view);
    }
    return view;
  }

  engine::WidgetRef shifted(const ResolvedTree& r, engine::WidgetRef view, std::size_t index,
                            std::optional<std::size_t> insertion, double previewHeight, int lineDepth) {
    const double shift = insertion && index >= *insertion ? previewHeight : 0;
    view = engine::TweenAnimationBuilder<double>(
        {.value = shift,
         .duration = std::chrono::milliseconds(150),
         .curve = engine::Curves::easeInOut,
         .builder = [](engine::BuildContext&, const double& dy, const engine::WidgetRef& child) -> engine::WidgetRef {
           return engine::Transform::translate({0, dy}, child);
         },
         .child = view});
    if (insertion && index == *insertion) {
      view = engine::Stack({.clipBehavior = engine::Clip::none, .children = {view, insertionLine(r, lineDepth)}});
    }
    return view;
  }

  engine::WidgetRef placementWrap(const CoreTreeNode& node, engine::WidgetRef view) {
    const auto& p = widget().props;
    const CoreDragId item = itemId(node);
    view = DropZone({.id = zoneId(node),
                     .data = std::string(node.id),
                     .builder = [this, item](engine::BuildContext&, const CoreDropZoneDetails&,
                                             const engine::WidgetRef& child) -> engine::WidgetRef {
                       const bool active = dragController_ && dragController_->activeId() == item &&
                                           std::holds_alternative<CoreDragging>(dragController_->state());
                       return active ? engine::WidgetRef(engine::Opacity({.opacity = 0, .child = child})) : child;
                     },
                     .child = view});
    if (p.canDrag && !p.canDrag(node)) return view;
    return DragItem({.id = item,
                     .data = std::string(node.id),
                     .activation = {.distance = 0},
                     .keyboardStep = 25,
                     .semanticLabel = node.label,
                     .onDragEnd = [this, id = node.id](const CoreDragEndEvent& e) {
                       const TreeRows& rows = visibleRows();
                       if (const auto index = rows.rowIndexOf(id)) handleDrop(*rows.rows()[*index].node, e);
                     },
                     .child = view});
  }

  engine::WidgetRef fileDropWrap(const ResolvedTree& r, const CoreTreeNode& node, const CoreTreeNode&, bool branch,
                                 engine::WidgetRef view) {
    if (externalDropRowId_ == node.id) {
      if (branch) {
        view = engine::DecoratedBox(
            {.decoration = {.color = r.dropHighlightColor, .borderRadius = r.radius}, .child = view});
      } else {
        view = engine::Stack({.clipBehavior = engine::Clip::none,
                              .children = {view, engine::Positioned({.left = 0,
                                                                      .top = 0,
                                                                      .right = 0,
                                                                      .height = 2,
                                                                      .child = engine::ColoredBox({.color = r.dropLineColor})})}});
      }
    }
    const std::string id = node.id;
    return engine::DropRegion(
        {.onDropOver =
             [this, id](const engine::DropRegionEvent& e) {
               if (const CoreTreeNode* n = nodeById(id)) {
                 const auto target = externalTargetAt(*n, e.localPosition.dy);
                 if (target != externalDropTarget_) setState([&] { externalDropTarget_ = target; });
               }
               return engine::DropOperation::copy;
             },
         .onDropEnter =
             [this, id](const engine::DropRegionEvent& e) {
               const CoreTreeNode* n = nodeById(id);
               if (!n) return;
               const auto target = externalTargetAt(*n, e.localPosition.dy);
               setState([&] {
                 externalDropRowId_ = id;
                 externalDropTarget_ = target;
               });
             },
         .onDropLeave =
             [this, id](const engine::DropRegionEvent&) {
               if (externalDropRowId_ != id) return;
               setState([&] {
                 externalDropRowId_.reset();
                 externalDropTarget_.reset();
               });
             },
         .onPerformDrop =
             [this, id](const engine::DropRegionEvent& e) {
               const CoreTreeNode* n = nodeById(id);
               const auto target = n ? externalTargetAt(*n, e.localPosition.dy) : std::nullopt;
               if (externalDropRowId_ == id) {
                 setState([&] {
                   externalDropRowId_.reset();
                   externalDropTarget_.reset();
                 });
               }
               std::vector<std::string> files;
               for (const engine::DropItem& item : e.items) {
                 if (item.kind == engine::DropItem::Kind::file) files.push_back(item.value);
               }
               if (!files.empty() && widget().props.onFilesPlaced && target) widget().props.onFilesPlaced(files, *target);
             },
         .child = view});
  }

  const CoreTreeNode* nodeById(const std::string& id) {
    const TreeRows& rows = visibleRows();
    const auto index = rows.rowIndexOf(id);
    return index ? rows.rows()[*index].node : nullptr;
  }

  engine::WidgetRef buildDragProxy(engine::BuildContext& treeContext, const CoreDragSession& session,
                                   const ResolvedTree& r) {
    const CoreTreeNode* node = nodeForDragId(session.activeId, "item");
    if (!node) return engine::SizedBox::shrink();
    const auto rects = dragController().registry().itemRects();
    const CoreDragRect* rect = rects.find(session.activeId);
    const auto index = visibleRows().rowIndexOf(node->id);
    if (!rect || !index) return engine::SizedBox::shrink();
    const int depth = visibleRows().rows()[*index].depth;
    const bool branch = TreeRows::isBranch(*node);
    const bool expanded = isExpanded(*node);
    const char* icon = branch ? (expanded ? "folder-open" : "folder-closed") : "file";
    engine::WidgetRef content = engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::center,
         .children = {Icon({.name = {"lucide", icon}, .style = branch ? r.branchIconStyle : r.leafIconStyle}),
                      engine::SizedBox({.width = r.gap}),
                      engine::Flexible({.child = engine::Text({.text = node->label,
                                                               .style = r.labelStyle,
                                                               .softWrap = false,
                                                               .overflow = engine::TextOverflow::ellipsis,
                                                               .maxLines = 1})})}});
    engine::WidgetRef box = engine::SizedBox(
        {.width = rect->width,
         .height = rect->height,
         .child = engine::ConstrainedBox(
             {.constraints = {.minHeight = r.rowHeight},
              .child = engine::DecoratedBox(
                  {.decoration = {.color = r.surfaceColor,
                                  .borderRadius = r.radius,
                                  .boxShadow = {engine::BoxShadow{.color = r.shadowColor, .blurRadius = 8}}},
                   .child = engine::Padding(
                       {.padding = r.rowPadding + engine::EdgeInsets{r.indent * depth, 0, 0, 0}, .child = content})})})});
    return Theme({.data = Theme::of(treeContext), .child = box});
  }

  TreeRows rows_;
  std::shared_ptr<const std::vector<CoreTreeNode>> rowsSource_;
  bool rowsValid_ = false;
  TreeLoadState load_;
  std::set<std::string> expanded_;
  std::optional<std::string> hoveredKey_;

  std::optional<std::string> renamingKey_;
  std::optional<CoreTreeNode> renamingNode_;
  bool renameHadFocus_ = false;
  engine::FocusNode* focusBeforeRename_ = nullptr;
  std::unique_ptr<engine::TextEditingController> renameController_;
  std::unique_ptr<engine::FocusNode> renameFocusNode_;
  std::map<std::string, std::unique_ptr<engine::FocusNode>> rowFocusNodes_;
  platform::Subscription renameFocusListening_;
  CoreTreeController::RenameListener renameListener_;

  std::string dragPrefix_;
  std::unique_ptr<DragScopeController> dragController_;
  platform::Subscription placementListening_;
  std::optional<CoreTreeDropTarget> placementTarget_;
  std::optional<std::string> externalDropRowId_;
  std::optional<CoreTreeDropTarget> externalDropTarget_;

  platform::WeakPtrFactory<TreeState> weak_{this};
};

}  // namespace tree_detail

std::unique_ptr<engine::StateBase> Tree::createState() const { return std::make_unique<tree_detail::TreeState>(); }

void debugSetTreeLoadState(engine::BuildContext& treeElement, TreeLoadState load) {
  auto& element = dynamic_cast<engine::StatefulElement&>(treeElement);
  dynamic_cast<tree_detail::TreeState&>(element.state()).debugSetLoadState(std::move(load));
}

}  // namespace tarvik::kit
