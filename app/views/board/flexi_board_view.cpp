#include "app/views/board/flexi_board_view.hpp"

#include "app/views/board/board_drag_controller.hpp"
#include "app/views/board/edge_auto_scroller.hpp"
#include "app/views/board/flexi_board_scope.hpp"

#include "app/design/components/components/infra/scrollbar.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace tarvik {

namespace flexi_board_view_detail {

using engine::Offset;
using engine::WidgetRef;

constexpr double kCanvasPadding = 12;
constexpr double kPageGap = 12;
/// How long a dragged card rests on another board's tab before that board is shown.
constexpr std::chrono::milliseconds kTabHoverDelay{500};
constexpr double kListPadding = 8;
constexpr double kDefaultSlotHeight = 56;
constexpr double kDefaultFeedbackWidth = 260;
constexpr int kSlotItem = -1;
constexpr int kEmptyItem = -2;
constexpr int kBottomPadding = -3;

/// The laid-out box the key finds, or none (as `globalRectOf`, without mapping it).
engine::RenderBox* boxOf(const engine::GlobalKey& key) {
  const auto* context = key.currentContext();
  if (!context) return nullptr;
  auto* box = dynamic_cast<engine::RenderBox*>(context->findRenderObject());
  return box && box->attached() && box->hasSize() ? box : nullptr;
}

std::optional<engine::Rect> rectOf(const engine::GlobalKey& key) { return globalRectOf(key.currentContext()); }

bool rectContains(const engine::Rect& r, Offset p) {
  return r.left <= p.dx && p.dx < r.right && r.top <= p.dy && p.dy < r.bottom;
}

class FlexiBoardViewState final : public engine::State<FlexiBoardView> {
 public:
  void initState() override {
    sessionSub_ = session_.addListener([this] {
      if (!session_.active()) forgetTabHover();
      if (mounted()) setState();
    });
    if (widget().props.onSession) widget().props.onSession(session_);
    // The owner's latest configuration decides at release time.
    controller_ = std::make_unique<BoardDragController>(
        session_, registry_, [this](const DragSession& session) -> std::function<void()> {
          const auto& commit = widget().props.commit;
          return commit ? commit(session) : nullptr;
        },
        [this](CoreDragAnnouncement announcement) { announce(announcement); });
    registry_.registerBoard(
        "", this, [this](Offset p) { handlePointer(p); }, [this] { stopScrolling(); });
  }

  void didChangeDependencies() override {
    ++generation_;
    // A new scroller over the canvas's controller with the current tuning.
    for (auto& [id, canvas] : canvases_) {
      canvas->scroller = std::make_unique<EdgeAutoScroller>(canvas->controller, clock(), widget().props.physics,
                                                            engine::Axis::horizontal);
    }
    for (auto& [id, column] : columns_) {
      column->scroller = std::make_unique<EdgeAutoScroller>(column->controller, clock(), widget().props.physics,
                                                            engine::Axis::vertical);
    }
  }

  void didUpdateWidget(const FlexiBoardView&) override {
    ++generation_;
    // A shorter column list moves the paged canvas onto what is now its last page.
    if (!paged_ || widget().props.layout != FlexiBoardLayout::paged || widget().props.boards.empty()) return;
    const int count = static_cast<int>(shownBoard().columns.size());
    if (count > 0 && paged_->currentPage >= count) {
      paged_->currentPage = count - 1;
      paged_->controller->setValue(paged_->currentPage);
    }
  }

  void dispose() override {
    if (paged_) {
      paged_->valueSub = {};
      paged_->statusSub = {};
      paged_->controller->dispose();
      paged_.reset();
    }
    tabTimer_ = {};
    registry_.clear();
    canvases_.clear();
    columns_.clear();
    presses_.clear();
    sessionSub_ = {};
    session_.dispose();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    WidgetRef content;
    if (p.boards.empty()) {
      engine::TextStyle style = themeText(context, CoreTextStyleToken::bodyMedium);
      style.color = kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).onSurfaceVariant());
      content = engine::Center({.child = engine::Text({.text = "No boards", .style = style})});
    } else {
      content = buildLayout(context);
    }
    WidgetRef board = engine::Stack({.key = engine::GlobalKey(boardKey_),
                                     .fit = engine::StackFit::expand,
                                     .children = {content, engine::Builder({.builder = [this](engine::BuildContext& c) {
                                                    return buildFeedback(c);
                                                  }})}});
    board = FlexiBoardScope({.config = p.config,
                               .configType = p.configType,
                               .workspaceIdentity = p.workspaceIdentity,
                               .physics = p.physics,
                               .theme = p.theme,
                               .layout = p.layout,
                               .session = &session_,
                               .relayColumnReorder =
                                   [this](const FlexiBoardColumnReorder& r) {
                                     if (mounted() && widget().props.onColumnReorder) widget().props.onColumnReorder(r);
                                   },
                               .requestActiveBoard = [this](const std::string& id) { requestActiveBoard(id); },
                               .child = std::move(board)});
    return engine::Listener(
        {.onPointerMove = [this](const engine::PointerEvent& e) { boardPointerMove(e.pointer, e.position); },
         .onPointerUp = [this](const engine::PointerEvent& e) { boardPointerUp(e.pointer, e.position); },
         .onPointerCancel = [this](const engine::PointerEvent& e) { boardPointerCancel(e.pointer); },
         .behavior = engine::HitTestBehavior::translucent,
         .child = std::move(board)});
  }

 private:
  /// Everything a column's view is built from besides the owner's configuration and the
  /// theme (both counted by `generation_`).
  struct ColumnInputs {
    std::uint64_t generation = 0;
    bool active = false;
    bool hovered = false;
    bool target = false;
    int slotIndex = 0;
    bool rejected = false;
    std::optional<std::string> hidden;
    double slotHeight = 0;
    bool paged = false;
    bool operator==(const ColumnInputs&) const = default;
  };

  struct ColumnState {
    engine::GlobalKey key;
    engine::GlobalKey listKey;
    engine::ScrollController controller;
    std::unique_ptr<EdgeAutoScroller> scroller;
    // The last view built and what it was built from: a column whose inputs did not
    // change hands back the same view, so its subtree is neither rebuilt nor relaid.
    std::optional<ColumnInputs> builtFor;
    WidgetRef built;
  };

  platform::Clock& clock() { return context().binding().scheduler().clock(); }

  /// Says a step of the drag in the kit's words, where the platform speaks announcements.
  void announce(CoreDragAnnouncement announcement) {
    if (!mounted()) return;
    const auto* media = context().getInheritedWidgetOfExactType<engine::MediaQuery>();
    if (!media || !media->props.data.supportsAnnounce) return;
    const auto& texts = kit::KuvoLocalizations::of(context());
    std::string_view text;
    switch (announcement) {
      case CoreDragAnnouncement::pickedUp: text = texts.dragAnnouncePickedUp(); break;
      case CoreDragAnnouncement::enteredTarget: text = texts.dragAnnounceEnteredTarget(); break;
      case CoreDragAnnouncement::dropped: text = texts.dragAnnounceDropped(); break;
      case CoreDragAnnouncement::cancelled: text = texts.dragAnnounceCancelled(); break;
    }
    context().binding().semanticsOwner().announce(std::string(text), engine::Directionality::of(context()));
  }

  /// The tab the user picked, else the workspace's active id, else the first board's.
  std::string activeBoardId() const {
    const auto& p = widget().props;
    if (requestedActiveBoardId_) return *requestedActiveBoardId_;
    return p.activeBoardId ? *p.activeBoardId : p.boards.front().id;
  }

  const BoardViewShape& shownBoard() const {
    const auto& p = widget().props;
    if (p.boards.size() == 1) return p.boards.front();
    const std::string active = activeBoardId();
    for (const auto& b : p.boards) {
      if (b.id == active) return b;
    }
    return p.boards.front();
  }

  /// Looks the column up again at press time: the board may have changed since the build.
  void requestColumnReorder(const std::string& boardId, int index) {
    const auto& p = widget().props;
    const auto* shape = boardShape(boardId);
    if (!shape || !p.onColumnReorder) return;
    if (index < 0 || index >= static_cast<int>(shape->columns.size()) - 1) return;
    p.onColumnReorder({boardId, shape->columns[static_cast<std::size_t>(index)].id, index});
  }

  const BoardViewShape* boardShape(const std::string& id) const {
    for (const auto& b : widget().props.boards) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }

  /// The boards whose canvases are on screen now.
  std::vector<const BoardViewShape*> shownBoards() const {
    std::vector<const BoardViewShape*> out;
    if (widget().props.boards.empty()) return out;
    if (widget().props.layout == FlexiBoardLayout::sideBySide) {
      for (const auto& b : widget().props.boards) out.push_back(&b);
    } else {
      out.push_back(&shownBoard());
    }
    return out;
  }

  WidgetRef buildLayout(engine::BuildContext& context) {
    const auto& p = widget().props;
    switch (p.layout) {
      case FlexiBoardLayout::tabs:
        return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                               .children = {buildTabStrip(context), engine::Expanded({.child = buildCanvas(context, shownBoard())})}});
      case FlexiBoardLayout::sideBySide: {
        engine::WidgetList boards;
        const auto outline =
            kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).outlineVariant());
        for (const auto& board : p.boards) {
          if (!boards.empty()) boards.push_back(engine::Container({.width = 1, .color = outline}));
          engine::TextStyle title = themeText(context, CoreTextStyleToken::titleSmall);
          title.fontWeight = engine::FontWeight::bold;
          title.color = kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).onSurface());
          boards.push_back(engine::Expanded(
              {.child = engine::Column(
                   {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                    .children = {engine::Container({.padding = engine::EdgeInsets::symmetric(12, 10),
                                                    .color = engine::Color(p.theme.headerColor),
                                                    .child = engine::Text({.text = board.title, .style = title})}),
                                 engine::Expanded({.child = buildCanvas(context, board)})}})}));
        }
        return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(boards)});
      }
      case FlexiBoardLayout::single:
        return buildCanvas(context, shownBoard());
      case FlexiBoardLayout::paged:
        return buildPagedCanvas(context, shownBoard());
    }
    return buildCanvas(context, shownBoard());
  }

  static engine::TextStyle themeText(engine::BuildContext& context, CoreTextStyleToken token) {
    return kit::CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = token}, kit::Theme::of(context));
  }

  WidgetRef buildTabStrip(engine::BuildContext& context) {
    const auto& p = widget().props;
    const auto& scheme = kit::ThemeContext::colorScheme(context);
    auto value = [](const CoreColor& color) { return kit::CoreColorToToolkit::toValue(color); };
    const std::string active = activeBoardId();
    engine::WidgetList tabs;
    for (const auto& board : p.boards) {
      const bool isActive = board.id == active;
      const bool isDropTarget = highlightedTabId_ == board.id;
      const std::string id = board.id;
      if (p.tabBuilder) {
        tabs.push_back(engine::GestureDetector({.key = tabKeys_[board.id],
                                                .onTap = [this, id] { requestActiveBoard(id); },
                                                .child = engine::Builder({.builder = [this, id, isActive, isDropTarget](
                                                                                       engine::BuildContext& c) {
                                                  return widget().props.tabBuilder(c, id, isActive, isDropTarget);
                                                }})}));
        continue;
      }
      engine::TextStyle label = themeText(context, CoreTextStyleToken::labelLarge);
      label.fontWeight = isActive ? engine::FontWeight::w700 : engine::FontWeight::w500;
      label.color = value(isActive ? scheme.onPrimaryContainer() : scheme.onSurface());
      const engine::Color fill = isDropTarget ? value(scheme.primary()).withOpacity(0.2)
                                              : value(isActive ? scheme.primaryContainer() : scheme.surfaceContainerHigh());
      tabs.push_back(engine::Padding(
          {.padding = engine::EdgeInsets::only(0, 0, 8, 0),
           .child = engine::GestureDetector(
               {.key = tabKeys_[board.id],
                .onTap = [this, id] { requestActiveBoard(id); },
                .child = engine::Container(
                    {.padding = engine::EdgeInsets::symmetric(14, 10),
                     .decoration = engine::BoxDecoration{
                         .color = fill,
                         .borderRadius = engine::BorderRadius::circular(p.theme.cardRadius)},
                     .child = engine::Text({.text = board.title, .style = label})})})}));
    }
    return engine::SizedBox(
        {.height = 52,
         .child = engine::SingleChildScrollView(
             {.scrollDirection = engine::Axis::horizontal,
              .child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(12, 8, 12, 4),
                                        .child = engine::Row({.children = std::move(tabs)})})})});
  }

  void requestActiveBoard(const std::string& id) {
    setState([&] { requestedActiveBoardId_ = id; });
  }

  struct CanvasState {
    engine::GlobalKey key;
    engine::ScrollController controller;
    std::unique_ptr<EdgeAutoScroller> scroller;
  };

  CanvasState& canvasState(const std::string& boardId) {
    auto& slot = canvases_[boardId];
    if (!slot) {
      slot = std::make_unique<CanvasState>();
      slot->scroller = std::make_unique<EdgeAutoScroller>(slot->controller, clock(), widget().props.physics,
                                                          engine::Axis::horizontal);
    }
    return *slot;
  }

  ColumnState& columnState(const std::string& boardId, const std::string& columnId) {
    auto& slot = columns_[boardId + "\n" + columnId];
    if (!slot) {
      slot = std::make_unique<ColumnState>();
      slot->scroller = std::make_unique<EdgeAutoScroller>(slot->controller, clock(), widget().props.physics,
                                                          engine::Axis::vertical);
    }
    return *slot;
  }

  engine::GlobalKey& cardKey(const std::string& cardId) { return cardKeys_[cardId]; }

  engine::Color primary(engine::BuildContext& context) const {
    return kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).primary());
  }
  engine::Color error(engine::BuildContext& context) const {
    return kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).error());
  }

  WidgetRef buildCanvas(engine::BuildContext& context, const BoardViewShape& board) {
    engine::WidgetList columns;
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
      columns.push_back(buildColumn(context, board, static_cast<int>(i)));
    }
    CanvasState& canvas = canvasState(board.id);
    // Columns wider than the canvas go on to the right: the bar under them stays shown, so
    // the ones cut off at the edge are seen to be there and can be brought in.
    return engine::ColoredBox(
        {.color = engine::Color(widget().props.theme.canvasColor),
         .child = engine::KeyedSubtree(
             {.key = canvas.key,
              .child = kit::Scrollbar(
                  {.axis = CoreScrollbarAxis::horizontal,
                   .visibility = CoreScrollbarVisibility::always,
                   .controller = &canvas.controller,
                   .child = engine::SingleChildScrollView(
                       {.scrollDirection = engine::Axis::horizontal,
                        .controller = &canvas.controller,
                        .child = engine::Padding(
                            {.padding = engine::EdgeInsets::all(kCanvasPadding),
                             .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .children = std::move(columns)})})})})})});
  }

  bool isHoverTarget(const std::string& boardId, const std::string& columnId) const {
    return session_.active() && session_.hoverBoardId() == boardId && session_.hoverColumnId() == columnId &&
           session_.hoverIndex().has_value();
  }

  WidgetRef buildColumn(engine::BuildContext& context, const BoardViewShape& board, int index, bool paged = false) {
    const auto& p = widget().props;
    const auto& column = board.columns[static_cast<std::size_t>(index)];
    ColumnState& state = columnState(board.id, column.id);
    const bool hovered = session_.active() && session_.hoverBoardId() == board.id &&
                         session_.hoverColumnId() == column.id;
    const bool target = isHoverTarget(board.id, column.id);
    const int slotIndex = session_.hoverIndex().value_or(0);
    const bool rejected = session_.rejected();

    std::optional<std::string> hidden;
    if (session_.active() && session_.fromBoardId() == board.id && session_.fromColumnId() == column.id &&
        !p.physics.keepSourceCard) {
      hidden = session_.cardId();
    }
    const double slotHeight = session_.size() ? session_.size()->height : kDefaultSlotHeight;
    // Inputs that do not show in this column are left at their defaults, so a change
    // elsewhere on the board does not count as a change here.
    ColumnInputs inputs{.generation = generation_,
                        .active = session_.active(),
                        .hovered = hovered,
                        .target = target,
                        .slotIndex = target ? slotIndex : 0,
                        .rejected = hovered && rejected,
                        .hidden = hidden,
                        .slotHeight = target ? slotHeight : 0,
                        .paged = paged};
    if (state.builtFor == inputs) return state.built;
    // The list's items, built lazily: a card's index in the column, the drop slot, the
    // empty-column view, and the padding below the last item.
    auto items = std::make_shared<std::vector<int>>();
    int remaining = 0;
    for (const auto& id : column.cardIds) remaining += hidden != id ? 1 : 0;
    if (remaining == 0 && !target) {
      items->push_back(kEmptyItem);
    } else {
      bool slotAdded = false;
      int position = 0;
      for (std::size_t i = 0; i < column.cardIds.size(); ++i) {
        if (hidden == column.cardIds[i]) continue;
        if (target && position == slotIndex && !slotAdded) {
          items->push_back(kSlotItem);
          slotAdded = true;
        }
        items->push_back(static_cast<int>(i));
        ++position;
      }
      if (target && !slotAdded) items->push_back(kSlotItem);
    }
    items->push_back(kBottomPadding);
    const std::string boardId = board.id;
    auto buildItem = [this, items, boardId, index, slotHeight, rejected](engine::BuildContext& context,
                                                                          int i) -> WidgetRef {
      const auto& p = widget().props;
      const int item = (*items)[static_cast<std::size_t>(i)];
      if (item == kBottomPadding) return engine::SizedBox({.height = kListPadding});
      if (item == kEmptyItem) {
        WidgetRef empty = p.emptyColumnBuilder ? p.emptyColumnBuilder(context, boardId, index) : WidgetRef{};
        return empty ? empty : engine::SizedBox({});
      }
      if (item == kSlotItem) {
        return engine::Padding(
            {.padding = engine::EdgeInsets::only(0, 0, 0, p.physics.cardSpacing),
             .child = engine::Container(
                 {.height = slotHeight,
                  .decoration = engine::BoxDecoration{
                      .color = engine::Color(rejected ? p.theme.rejectedDropSlotColor : p.theme.dropSlotColor),
                      .borderRadius = engine::BorderRadius::circular(p.theme.cardRadius)}})});
      }
      const auto* shape = boardShape(boardId);
      if (!shape) return engine::SizedBox({});
      const auto& ids = shape->columns[static_cast<std::size_t>(index)].cardIds;
      return buildCardSlot(context, ids[static_cast<std::size_t>(item)]);
    };

    engine::BoxDecoration frame{.color = engine::Color(p.theme.columnColor),
                                .borderRadius = engine::BorderRadius::circular(p.theme.columnRadius)};
    if (hovered) frame.border = engine::Border::all(rejected ? error(context) : primary(context), 1.5);
    // Built below the board's scope, so the owner's header may read it.
    WidgetRef header;
    if (p.columnHeaderBuilder) {
      header = engine::Builder({.builder = [this, boardId = board.id, index](engine::BuildContext& c) -> WidgetRef {
        WidgetRef built = widget().props.columnHeaderBuilder(c, boardId, index);
        return built ? built : engine::SizedBox({});
      }});
    }
    if (header) {
      header = engine::GestureDetector(
          {.onLongPress = [this, boardId = board.id, index] { requestColumnReorder(boardId, index); }, .child = header});
    }
    engine::WidgetList parts;
    if (header) parts.push_back(header);
    parts.push_back(engine::Expanded(
        {.child = engine::KeyedSubtree(
             {.key = state.listKey,
              .child = engine::Padding(
                  {.padding = engine::EdgeInsets::symmetric(kListPadding, 0),
                   .child = engine::ListView({.controller = &state.controller,
                                              .itemCount = static_cast<int>(items->size()),
                                              .itemBuilder = std::move(buildItem)})})})}));
    // Its own layer: the feedback following the pointer repaints over columns that stay.
    state.built = engine::RepaintBoundary({.child = engine::Container(
        {.key = state.key,
         // A page's column is as wide as the page, with no gap.
         .width = paged ? std::optional<double>() : std::optional<double>(p.physics.columnWidth),
         .margin = paged ? engine::EdgeInsets{} : engine::EdgeInsets::only(0, 0, p.physics.columnSpacing, 0),
         .decoration = frame,
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(parts)})})});
    state.builtFor = std::move(inputs);
    return state.built;
  }

  WidgetRef buildCardSlot(engine::BuildContext& context, const std::string& cardId) {
    const auto& p = widget().props;
    const bool dragged = session_.active() && session_.cardId() == cardId;
    WidgetRef view = p.cardBuilder(context, cardId, {.isDragged = dragged, .sourceHidden = dragged && !p.physics.keepSourceCard});
    auto& press = presses_[cardId];
    if (!press) {
      press = std::make_unique<BoardCardPress>(
          clock(), p.physics.dragStartDelay, [this, cardId](int pointer, Offset position) {
            const auto place = placeOf(cardId);
            if (!mounted() || !place) return false;
            std::optional<engine::Size> measured;
            if (auto* box = boxOf(cardViewKeys_[cardId])) measured = box->size();
            return controller_->startDrag(cardId, place->boardId, place->columnId, place->index, measured, position,
                                          pointer);
          });
    }
    BoardCardPress* raw = press.get();
    return engine::KeyedSubtree(
        {.key = cardKey(cardId),
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::only(0, 0, 0, p.physics.cardSpacing),
              .child = engine::Listener(
                  {.onPointerDown = [raw](const engine::PointerEvent& e) { raw->pointerDown(e.pointer, e.position); },
                   .onPointerMove = [raw](const engine::PointerEvent& e) { raw->pointerMove(e.pointer, e.position); },
                   .onPointerUp = [raw](const engine::PointerEvent& e) { raw->pointerUp(e.pointer); },
                   .onPointerCancel = [raw](const engine::PointerEvent& e) { raw->pointerCancel(e.pointer); },
                   .child = engine::KeyedSubtree({.key = cardViewKeys_[cardId], .child = std::move(view)})})})});
  }

  struct Place {
    std::string boardId;
    std::string columnId;
    int index;
  };
  std::optional<Place> placeOf(const std::string& cardId) const {
    for (const auto& board : widget().props.boards) {
      for (const auto& column : board.columns) {
        for (std::size_t i = 0; i < column.cardIds.size(); ++i) {
          if (column.cardIds[i] == cardId) return Place{board.id, column.id, static_cast<int>(i)};
        }
      }
    }
    return std::nullopt;
  }

  WidgetRef buildFeedback(engine::BuildContext& context) {
    const auto& p = widget().props;
    if (!session_.position() || !session_.cardId() || !placeOf(*session_.cardId())) return engine::SizedBox({});
    WidgetRef card = p.cardBuilder(context, *session_.cardId(), {.isDragged = true, .sourceHidden = false});
    if (!card) return engine::SizedBox({});
    const double width = session_.size() ? session_.size()->width : kDefaultFeedbackWidth;
    Offset at = *session_.position();
    if (auto* board = boxOf(boardKey_)) at = board->globalToLocal(at);
    return engine::Positioned(
        {.left = at.dx - width / 2,
         .top = at.dy - 20,
         .width = width,
         .child = engine::IgnorePointer(
             {.child = engine::Opacity(
                  {.opacity = session_.rejected() ? 0.45 : 0.95,
                   .child = engine::Container(
                       {.decoration = engine::BoxDecoration{.borderRadius = engine::BorderRadius::circular(
                                                                p.theme.cardRadius),
                                                            .boxShadow = {engine::BoxShadow{
                                                                .color = engine::Color(0x66000000),
                                                                .offset = {0, 4},
                                                                .blurRadius = 8}}},
                        .child = std::move(card)})})})});
  }


  // A dragged card resting on another board's tab highlights it and, after a moment,
  // shows that board so the card can be dropped there.
  void hoverTabs(Offset position) {
    std::optional<std::string> over;
    for (const auto& board : widget().props.boards) {
      auto it = tabKeys_.find(board.id);
      if (it == tabKeys_.end()) continue;
      const auto rect = rectOf(it->second);
      if (rect && rectContains(*rect, position)) {
        over = board.id;
        break;
      }
    }
    if (over == activeBoardId()) over.reset();
    if (over == highlightedTabId_) return;
    tabTimer_ = {};
    highlightedTabId_ = over;
    if (over) {
      tabTimer_ = clock().callAfter(kTabHoverDelay, [this, id = *over] {
        tabTimer_ = {};
        if (!mounted() || !session_.active() || highlightedTabId_ != id) return;
        highlightedTabId_.reset();
        requestActiveBoard(id);
      });
    }
    setState();
  }

  void forgetTabHover() {
    tabTimer_ = {};
    highlightedTabId_.reset();
  }

  // The paged canvas ---------------------------------------------------------------------

  /// One column per page. The controller's value is the scroll offset in pages; its page
  /// reports (the nearest whole page) set `currentPage` without a rebuild.
  struct PagedState {
    engine::GlobalKey key{"paged board"};
    std::shared_ptr<engine::AnimationController> controller;
    platform::Subscription valueSub;
    platform::Subscription statusSub;
    double fraction = 1;
    double pageWidth = 0;
    int pageCount = 0;
    int currentPage = 0;
    bool animating = false;
  };

  /// Created on first use; the fraction is the window's at that time and stays.
  PagedState& pagedState(engine::BuildContext& context) {
    if (paged_) return *paged_;
    paged_ = std::make_unique<PagedState>();
    const auto* media = engine::MediaQuery::maybeOf(context);
    paged_->fraction = pagedViewportFraction(media ? media->size.width : 0);
    paged_->controller = std::make_shared<engine::AnimationController>(
        ticker_, engine::AnimationController::Options{.value = 0, .lowerBound = 0,
                                                      .upperBound = std::numeric_limits<double>::max()});
    PagedState* state = paged_.get();
    paged_->valueSub = paged_->controller->addListener([state] {
      state->currentPage = static_cast<int>(std::lround(state->controller->value()));
    });
    paged_->statusSub = paged_->controller->addStatusListener([this, state](engine::AnimationStatus status) {
      if (!mounted()) return;
      if (status == engine::AnimationStatus::completed || status == engine::AnimationStatus::dismissed) {
        state->animating = false;
      }
    });
    return *paged_;
  }

  WidgetRef buildPagedCanvas(engine::BuildContext& context, const BoardViewShape& board) {
    PagedState& paged = pagedState(context);
    paged.pageCount = static_cast<int>(board.columns.size());
    if (board.columns.empty()) {
      engine::TextStyle style = themeText(context, CoreTextStyleToken::bodyMedium);
      style.color = kit::CoreColorToToolkit::toValue(kit::ThemeContext::colorScheme(context).onSurfaceVariant());
      return engine::Center({.child = engine::Text({.text = "No columns", .style = style})});
    }
    auto pages = std::make_shared<engine::WidgetList>();
    for (std::size_t i = 0; i < board.columns.size(); ++i) {
      pages->push_back(engine::Padding({.padding = engine::EdgeInsets::symmetric(0, kPageGap),
                                        .child = buildColumn(context, board, static_cast<int>(i), true)}));
    }
    PagedState* state = &paged;
    auto controller = paged.controller;
    WidgetRef pageView = engine::LayoutBuilder(
        {.builder = [state, pages, controller](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          const double width = c.maxWidth;
          state->pageWidth = width * state->fraction;
          const double inset = (width - state->pageWidth) / 2;
          return engine::AnimatedBuilder(
              {.animation = controller,
               .builder = [state, pages, controller, inset](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
                 engine::WidgetList placed;
                 const double offset = controller->value();
                 for (std::size_t i = 0; i < pages->size(); ++i) {
                   placed.push_back(engine::Positioned({.left = inset + (static_cast<double>(i) - offset) * state->pageWidth,
                                                        .top = 0,
                                                        .bottom = 0,
                                                        .width = state->pageWidth,
                                                        .child = (*pages)[i]}));
                 }
                 return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(placed)});
               }});
        }});
    return engine::ColoredBox(
        {.color = engine::Color(widget().props.theme.canvasColor),
         .child = engine::KeyedSubtree(
             {.key = paged.key,
              .child = engine::GestureDetector(
                  {.onHorizontalDragUpdate = [this](const engine::DragUpdateDetails& d) { swipePages(d.delta.dx); },
                   .onHorizontalDragEnd = [this](const engine::DragEndDetails&) { settlePages(); },
                   .child = engine::ClipRect({.child = std::move(pageView)})})})});
  }

  /// A swipe on the paging view follows the finger; a card drag never turns pages this way.
  void swipePages(double dx) {
    if (!paged_ || session_.active() || paged_->animating || paged_->pageWidth <= 0 || paged_->pageCount == 0) return;
    const double value = paged_->controller->value() - dx / paged_->pageWidth;
    paged_->controller->setValue(std::clamp(value, 0.0, static_cast<double>(paged_->pageCount - 1)));
  }

  void settlePages() {
    if (!paged_ || session_.active() || paged_->animating) return;
    const double target = std::round(paged_->controller->value());
    if (target == paged_->controller->value()) return;
    paged_->animating = true;
    paged_->controller->animateTo(target, widget().props.physics.pageDuration, widget().props.physics.pageCurve);
  }

  void handlePagedPointer(const BoardViewShape& board, Offset position) {
    if (!paged_ || board.columns.empty()) return;
    bool routed = false;
    for (const auto& column : board.columns) {
      const auto rect = rectOf(columnState(board.id, column.id).key);
      if (rect && rectContains(*rect, position)) {
        handleHover(board, column, position, false);
        routed = true;
        break;
      }
    }
    if (!routed) {
      const auto view = rectOf(paged_->key);
      if (!view || !rectContains(*view, position)) return;
      const int last = static_cast<int>(board.columns.size()) - 1;
      handleHover(board, board.columns[static_cast<std::size_t>(std::clamp(paged_->currentPage, 0, last))], position,
                  true);
    }
    maybeEdgePage(board, position);
  }

  /// Turns one page while the pointer is in the paging view's edge strip. Tried only on
  /// pointer moves and never during a page animation, so a still pointer turns one page.
  void maybeEdgePage(const BoardViewShape& board, Offset position) {
    if (!paged_ || paged_->animating) return;
    const auto view = rectOf(paged_->key);
    if (!view) return;
    const auto target = edgePageTarget(position.dx, view->left, view->width(), widget().props.physics.pageEdgeZone,
                                       paged_->currentPage, static_cast<int>(board.columns.size()));
    if (target) animateToPage(*target);
  }

  void animateToPage(int page) {
    if (!paged_ || paged_->animating || page == paged_->currentPage || !rectOf(paged_->key)) return;
    paged_->animating = true;
    paged_->controller->animateTo(page, widget().props.physics.pageDuration, widget().props.physics.pageCurve);
  }

  // Following the pointer ------------------------------------------------------------

  void boardPointerMove(int pointer, Offset position) { controller_->pointerMove(pointer, position); }
  void boardPointerCancel(int pointer) { controller_->pointerCancel(pointer); }

  void boardPointerUp(int pointer, Offset position) { controller_->pointerUp(pointer, position); }

  void handlePointer(Offset position) {
    if (!mounted() || !session_.active() || widget().props.boards.empty()) return;
    if (widget().props.layout == FlexiBoardLayout::tabs) hoverTabs(position);
    if (widget().props.layout == FlexiBoardLayout::paged) {
      handlePagedPointer(shownBoard(), position);
      return;
    }
    for (const BoardViewShape* board : shownBoards()) {
      if (!session_.active()) return;
      handleCanvasPointer(*board, position);
    }
  }

  void handleCanvasPointer(const BoardViewShape& board, Offset position) {
    CanvasState& state = canvasState(board.id);
    const auto canvas = rectOf(state.key);
    if (canvas) state.scroller->updatePointer(position, *canvas);
    const BoardViewShape::Column* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& column : board.columns) {
      const auto rect = rectOf(columnState(board.id, column.id).key);
      if (!rect) continue;
      if (rectContains(*rect, position)) {
        handleHover(board, column, position, false);
        return;
      }
      const double d = (rect->center() - position).distance();
      if (d < best) best = d, nearest = &column;
    }
    if (!canvas || !rectContains(*canvas, position) || !nearest) return;
    handleHover(board, *nearest, position, true);
  }

  void handleHover(const BoardViewShape& board, const BoardViewShape::Column& column, Offset position,
                   bool forceInside) {
    if (!session_.active() || !session_.cardId()) return;
    const auto& p = widget().props;
    ColumnState& state = columnState(board.id, column.id);
    if (const auto rect = rectOf(state.key)) state.scroller->updatePointer(position, *rect);
    int index = 0;
    if (state.listKey.currentContext()) {
      auto* list = boxOf(state.listKey);
      if (!list) return;
      const Offset local = forceInside ? Offset{list->size().width / 2, 0} : list->globalToLocal(position);
      const bool excludes =
          session_.fromBoardId() == board.id && session_.fromColumnId() == column.id && !p.physics.keepSourceCard;
      std::vector<double> centres;
      for (const auto& cardId : column.cardIds) {
        if (excludes && session_.cardId() == cardId) continue;
        auto* box = boxOf(cardKey(cardId));
        if (!box) continue;
        const double top = list->globalToLocal(box->localToGlobal({0, 0})).dy;
        centres.push_back(top + box->size().height / 2);
      }
      const int maxIndex = std::max(0, static_cast<int>(column.cardIds.size()) - (excludes ? 1 : 0));
      index = computeInsertIndex(centres, maxIndex, local.dy);
    }
    const bool rejected = p.refuses && p.refuses(session_, board.id, column.id, index);
    session_.updateHover(board.id, column.id, index, rejected);
  }

  void stopScrolling() {
    if (!mounted()) return;
    for (auto& [id, canvas] : canvases_) canvas->scroller->stop();
    for (auto& [id, column] : columns_) column->scroller->stop();
  }

  engine::StateTickerProvider ticker_{*this};
  std::unique_ptr<PagedState> paged_;
  // Counts new configurations from the owner and dependency changes (the theme).
  std::uint64_t generation_ = 0;
  DragSession session_;
  DropRegistry registry_;
  platform::Subscription sessionSub_;
  std::unique_ptr<BoardDragController> controller_;
  engine::GlobalKey boardKey_{"flexi board"};
  std::optional<std::string> requestedActiveBoardId_;
  std::map<std::string, std::unique_ptr<CanvasState>> canvases_;
  std::map<std::string, engine::GlobalKey> tabKeys_;
  std::optional<std::string> highlightedTabId_;
  platform::Subscription tabTimer_;
  std::map<std::string, std::unique_ptr<ColumnState>> columns_;
  // Per card: its slot with the gap below it (for drop centres) and its own view (measured
  // when its drag starts).
  std::unordered_map<std::string, engine::GlobalKey> cardKeys_;
  std::unordered_map<std::string, engine::GlobalKey> cardViewKeys_;
  std::unordered_map<std::string, std::unique_ptr<BoardCardPress>> presses_;
};

}  // namespace flexi_board_view_detail

std::unique_ptr<engine::StateBase> FlexiBoardView::createState() const {
  return std::make_unique<flexi_board_view_detail::FlexiBoardViewState>();
}

std::optional<engine::Rect> globalRectOf(const engine::Element* element) {
  if (!element) return std::nullopt;
  auto* box = dynamic_cast<engine::RenderBox*>(element->findRenderObject());
  if (!box || !box->attached() || !box->hasSize()) return std::nullopt;
  return engine::Rect::fromOffsetSize(box->localToGlobal({0, 0}), box->size());
}

}  // namespace tarvik
