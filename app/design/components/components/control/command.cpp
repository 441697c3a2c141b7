#include "app/design/components/components/control/command.hpp"

#include "app/design/components/components/control/command_style.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/display/divider.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/kbd.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/render_viewport.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

namespace tarvik::kit {

namespace command_detail {

using engine::WidgetRef;

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

class CommandState final : public engine::State<Command> {
 public:
  void initState() override { controller_.setText(widget().props.query); }

  void didUpdateWidget(const Command&) override {
    if (widget().props.query != controller_.text()) controller_.setText(widget().props.query);
  }

  void dispose() override { weak_.invalidate(); }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    resolved_ = resolveCommand(context, p.style, p.presentation, p.size);
    const ResolvedCommand& r = resolved_;
    collectEntries();

    engine::WidgetList column;
    column.push_back(buildHeader(r));
    column.push_back(Divider({}));
    column.push_back(engine::Flexible({.child = entries_.empty() ? buildEmpty(r) : buildResults(r)}));
    if (p.showFooter) {
      column.push_back(Divider({}));
      column.push_back(buildFooter(context, r));
    }
    WidgetRef body = OutlinedContainer({.style = r.containerStyle,
                                        .role = CoreSurfaceRole::content,
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .children = std::move(column)})});
    body = engine::ConstrainedBox({.constraints = {.minWidth = r.minWidth, .maxWidth = r.maxWidth}, .child = body});
    return engine::Focus({.onKeyEvent = [this](engine::FocusNode&, const engine::KeyEvent& e) { return handleKeyEvent(e); },
                          .canRequestFocus = false,
                          .skipTraversal = true,
                          .includeSemantics = false,
                          .debugLabel = "Command",
                          .child = body});
  }

 private:
  /// One line of the results: a divider between groups, a group's heading or an item's
  /// row. Items are referred to by place in the current configuration's groups.
  struct Entry {
    enum class Kind { divider, heading, row };
    Kind kind = Kind::row;
    std::size_t group = 0;
    std::size_t item = 0;
    /// The row's navigable index: that of the first equal enabled item, -1 for none.
    int index = -1;
    /// The first row of its navigable index, which carries the index's key.
    bool keyed = false;
  };

  using ItemKey = std::pair<std::string_view, std::string_view>;
  struct ItemKeyHash {
    std::size_t operator()(const ItemKey& k) const {
      const std::size_t a = std::hash<std::string_view>{}(k.first);
      return a ^ (std::hash<std::string_view>{}(k.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
  };

  /// Filters the groups by the query into the lines of the results and the values of the
  /// navigable items (the enabled matching items in display order).
  void collectEntries() {
    const auto& p = widget().props;
    const bool emptyQuery = trimmed(p.query).empty();
    entries_.clear();
    navigable_.clear();
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    // Items compare by value and label; a row takes the index of the first equal item.
    std::unordered_map<ItemKey, int, ItemKeyHash> firstIndex;
    for (std::size_t g = 0; g < p.groups.size(); ++g) {
      const std::vector<CommandItem>& items = p.groups[g].items;
      for (std::size_t k = 0; k < items.size(); ++k) {
        const CommandItem& item = items[k];
        if (!item.matchesQuery(p.query)) continue;
        matches.emplace_back(g, k);
        if (!item.enabled) continue;
        firstIndex.try_emplace({item.value, item.label}, int(navigable_.size()));
        navigable_.push_back(item.value);
      }
    }
    std::vector<bool> keyed(navigable_.size(), false);
    std::size_t lastGroup = p.groups.size();
    for (const auto& [g, k] : matches) {
      if (g != lastGroup) {
        if (lastGroup != p.groups.size() && emptyQuery) entries_.push_back({.kind = Entry::Kind::divider, .group = g});
        entries_.push_back({.kind = Entry::Kind::heading, .group = g});
        lastGroup = g;
      }
      const CommandItem& item = p.groups[g].items[k];
      Entry row{.kind = Entry::Kind::row, .group = g, .item = k};
      if (const auto at = firstIndex.find({item.value, item.label}); at != firstIndex.end()) {
        row.index = at->second;
        // Equal items share an index and highlight together; only the first of them
        // carries the index's key (a key may appear once in the tree).
        row.keyed = !keyed[std::size_t(row.index)];
        keyed[std::size_t(row.index)] = true;
      }
      entries_.push_back(row);
    }
  }

  WidgetRef buildHeader(const ResolvedCommand& r) {
    const auto& p = widget().props;
    WidgetRef field = TextField({.controller = &controller_,
                                 .focusNode = &fieldFocus_,
                                 .autofocus = true,
                                 .hintText = p.placeholder,
                                 .size = CoreComponentSize::md,
                                 .variant = CoreTextFieldVariant::plain,
                                 .textFieldStyle = r.fieldStyle,
                                 .onChanged = [this](const std::string& text) { handleQueryChanged(text); }});
    return engine::SizedBox(
        {.height = r.headerHeight,
         .child = engine::Padding({.padding = r.headerPadding,
                                   .child = engine::Row({.spacing = r.headerGap,
                                                         .children = {Icon({.name = {"lucide", "search"}, .style = r.headerIconStyle}),
                                                                      engine::Expanded({.child = FormFieldHandle::isolate(field)})}})})});
  }

  /// The results scroll as a lazy list: a keystroke builds and lays out the lines in and
  /// near the viewport, not every match. Each line carries its share of the padding and
  /// spacing, so the lines sit where a padded column with that spacing would put them.
  /// The viewport fills its height bounds either way.
  WidgetRef buildResults(const ResolvedCommand& r) {
    return engine::ConstrainedBox(
        {.constraints = {.minHeight = r.resultsMinHeight, .maxHeight = r.resultsMaxHeight},
         .child = engine::ListView({.controller = &scroll_,
                                    .itemCount = int(entries_.size()),
                                    .itemBuilder = [this](engine::BuildContext&, int i) { return buildEntry(std::size_t(i)); },
                                    .clipBehavior = engine::Clip::hardEdge})});
  }

  WidgetRef buildEntry(std::size_t at) {
    const ResolvedCommand& r = resolved_;
    const Entry& entry = entries_[at];
    const CommandGroup& group = widget().props.groups[entry.group];
    WidgetRef line;
    switch (entry.kind) {
      case Entry::Kind::divider: line = Divider({}); break;
      case Entry::Kind::heading:
        line = engine::Padding(
            {.padding = r.headingPadding, .child = engine::Text({.text = group.heading, .style = r.headingTextStyle})});
        break;
      case Entry::Kind::row: line = buildItem(r, group.items[entry.item], entry.index, entry.keyed); break;
    }
    engine::EdgeInsets padding = r.resultsPadding;
    padding.top = at == 0 ? r.resultsPadding.top : r.resultsSpacing;
    padding.bottom = at + 1 == entries_.size() ? r.resultsPadding.bottom : 0;
    return engine::Padding({.padding = padding, .child = std::move(line)});
  }

  WidgetRef buildItem(const ResolvedCommand& r, const CommandItem& item, int i, bool keyed) {
    const bool highlighted = i >= 0 && i == highlightIndex_;
    // The hover and press washes follow the row's corners, so the row needs no clip.
    std::optional<engine::Color> wash;
    if (i >= 0 && pressedIndex_ == i) {
      wash = r.pressedOverlayColor;
    } else if (i >= 0 && hoveredIndex_ == i) {
      wash = r.hoverOverlayColor;
    }
    WidgetRef label = engine::Padding(
        {.padding = r.rowPadding,
         .child = engine::SizedBox({.width = engine::kInfinity, .child = engine::Text({.text = item.label, .style = r.rowTextStyle})})});
    WidgetRef row = engine::AnimatedContainer(
        {.alignment = engine::Alignment::centerStart(),
         .decoration = engine::BoxDecoration{.color = highlighted ? r.highlightColor : r.highlightColor.withAlpha(0),
                                             .borderRadius = r.rowRadius},
         .duration = r.duration,
         .curve = r.curve,
         .child = label});
    row = engine::ConstrainedBox({.constraints = {.minHeight = r.rowMinHeight}, .child = row});
    if (wash) {
      row = engine::DecoratedBox({.decoration = {.color = *wash, .borderRadius = r.rowRadius},
                                  .position = engine::DecorationPosition::foreground,
                                  .child = row});
    }
    // A disabled item is shown but cannot be chosen, by the keyboard or the pointer.
    if (i < 0) return row;
    const std::string value = item.value;
    return Clickable({.key = keyed ? engine::Key(rowKey(i)) : engine::Key(),
                      .child = row,
                      .onPressed = [this, value] {
                        if (widget().props.onSelect) widget().props.onSelect(value);
                      },
                      .onHover =
                          [this, i](bool inside) {
                            if (inside) {
                              setState([&] {
                                hoveredIndex_ = i;
                                highlightIndex_ = i;
                              });
                            } else if (hoveredIndex_ == i) {
                              setState([&] { hoveredIndex_.reset(); });
                            }
                          },
                      .onTapDown = [this, i](const engine::TapDownDetails&) { setState([&] { pressedIndex_ = i; }); },
                      .onTapUp = [this](const engine::TapUpDetails&) { setState([&] { pressedIndex_.reset(); }); },
                      .onTapCancel = [this] { setState([&] { pressedIndex_.reset(); }); },
                      .enabled = true,
                      .focusOutline = false,
                      .isButton = true,
                      .selected = highlighted,
                      .enableFeedback = true,
                      .hoverLift = false,
                      .style = CoreClickableStyle{.pressedScale = 1.0}});
  }

  WidgetRef buildEmpty(const ResolvedCommand& r) {
    const auto& p = widget().props;
    return engine::ConstrainedBox(
        {.constraints = {.minHeight = r.resultsMinHeight},
         .child = engine::Center({.child = EmptyState({.title = engine::Text(p.emptyTitle),
                                                       .description = engine::Text(p.emptyDescription),
                                                       .variant = CoreEmptyStateVariant::compact,
                                                       .tone = CoreEmptyStateTone::neutral,
                                                       .showIcon = false,
                                                       .style = CoreEmptyStateStyle{.padding = CoreEdgeInsets{},
                                                                                    .maxWidth = 240}})})});
  }

  WidgetRef buildFooter(engine::BuildContext& context, const ResolvedCommand& r) {
    const KuvoLocalizations& texts = KuvoLocalizations::of(context);
    const auto cap = [](const char* icon) {
      return Kbd({.icon = Icon({.name = {"lucide", icon}, .style = CoreIconStyle{.size = 12}})});
    };
    const auto label = [&](std::string_view text) {
      return engine::Flexible({.child = engine::Text({.text = std::string(text), .style = r.footerTextStyle, .maxLines = 1})});
    };
    return engine::ColoredBox(
        {.color = r.footerColor,
         .child = engine::Padding({.padding = r.footerPadding,
                                   .child = engine::Row({.spacing = r.footerSpacing,
                                                         .children = {cap("arrow-up"), cap("arrow-down"),
                                                                      label(texts.commandMove()), cap("corner-down-left"),
                                                                      label(texts.commandActivate()), engine::Spacer(),
                                                                      Kbd({.keys = {"esc"}}), label(texts.commandDismiss())}})})});
  }

  engine::KeyEventResult handleKeyEvent(const engine::KeyEvent& e) {
    using K = engine::LogicalKeyboardKey;
    if (e.type == engine::KeyEventType::up) return engine::KeyEventResult::ignored;
    const int n = int(navigable_.size());
    const K& key = e.logicalKey;
    if (key == K::arrowDown) {
      moveHighlight(1, n);
    } else if (key == K::arrowUp) {
      moveHighlight(-1, n);
    } else if (key == K::home) {
      jumpHighlight(0, n);
    } else if (key == K::end) {
      jumpHighlight(n - 1, n);
    } else if (key == K::enter || key == K::numpadEnter) {
      activateHighlighted();
    } else if (key == K::escape) {
      if (widget().props.onDismiss) widget().props.onDismiss();
    } else {
      return engine::KeyEventResult::ignored;
    }
    return engine::KeyEventResult::handled;
  }

  void moveHighlight(int delta, int n) { jumpHighlight(highlightIndex_ + delta, n); }

  void jumpHighlight(int target, int n) {
    if (n == 0) return;
    setState([&] { highlightIndex_ = std::clamp(target, 0, n - 1); });
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (alive && mounted()) scrollHighlightedIntoView();
    });
  }

  void activateHighlighted() {
    // The highlight is not clamped when the list shrinks: out of range, Enter does nothing.
    if (highlightIndex_ < 0 || highlightIndex_ >= int(navigable_.size())) return;
    if (widget().props.onSelect) widget().props.onSelect(navigable_[std::size_t(highlightIndex_)]);
  }

  void scrollHighlightedIntoView() {
    if (engine::Element* row = highlightedRow()) {
      engine::Scrollable::ensureVisible(*row, 0);
      return;
    }
    // The row lies beyond the lines the lazy list has built: move the list to where the
    // row is estimated to be, and bring it into view exactly once it is built there.
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.keyed && e.index == highlightIndex_; });
    engine::RenderLazyList* list = resultsList();
    if (entry == entries_.end() || !list || !scroll_.hasClients()) return;
    scroll_.jumpTo(list->offsetOf(int(entry - entries_.begin())));
    auto alive = weak_.weak();
    context().binding().scheduler().addPostFrameCallback([this, alive] {
      if (!alive || !mounted()) return;
      if (engine::Element* row = highlightedRow()) engine::Scrollable::ensureVisible(*row, 0);
    });
  }

  engine::Element* highlightedRow() {
    const auto at = rowKeys_.find(highlightIndex_);
    return at == rowKeys_.end() ? nullptr : at->second.currentContext();
  }

  engine::RenderLazyList* resultsList() const {
    const std::function<engine::RenderLazyList*(engine::RenderObject&)> find = [&](engine::RenderObject& r) {
      if (auto* list = dynamic_cast<engine::RenderLazyList*>(&r)) return list;
      engine::RenderLazyList* found = nullptr;
      r.visitChildren([&](engine::RenderObject& c) {
        if (!found) found = find(c);
      });
      return found;
    };
    engine::RenderObject* root = context().findRenderObject();
    return root ? find(*root) : nullptr;
  }

  void handleQueryChanged(const std::string& text) {
    setState([&] { highlightIndex_ = 0; });
    if (widget().props.onQueryChanged) widget().props.onQueryChanged(text);
  }

  const engine::GlobalKey& rowKey(int index) {
    auto at = rowKeys_.find(index);
    if (at == rowKeys_.end()) at = rowKeys_.emplace(index, engine::GlobalKey("command row " + std::to_string(index))).first;
    return at->second;
  }

  engine::TextEditingController controller_;
  engine::FocusNode fieldFocus_{"Command query"};
  int highlightIndex_ = 0;
  std::optional<int> hoveredIndex_;
  std::optional<int> pressedIndex_;
  std::map<int, engine::GlobalKey> rowKeys_;
  engine::ScrollController scroll_;
  ResolvedCommand resolved_;
  std::vector<Entry> entries_;
  /// Values of the navigable items, in display order.
  std::vector<std::string> navigable_;
  platform::WeakPtrFactory<CommandState> weak_{this};
};

}  // namespace command_detail

std::unique_ptr<engine::StateBase> Command::createState() const {
  return std::make_unique<command_detail::CommandState>();
}

}  // namespace tarvik::kit
