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

#include "engine/animation/implicit_animations.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <map>
#include <set>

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
    const ResolvedCommand r = resolveCommand(context, p.style, p.presentation, p.size);
    const std::vector<CommandGroup> groups = visibleGroups();
    navigable_ = navigableItems(groups);
    keyedRows_.clear();

    engine::WidgetList column;
    column.push_back(buildHeader(r));
    column.push_back(Divider({}));
    column.push_back(engine::Flexible({.child = groups.empty() ? buildEmpty(r) : buildResults(r, groups)}));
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
  std::vector<CommandGroup> visibleGroups() const {
    std::vector<CommandGroup> out;
    for (const CommandGroup& g : widget().props.groups) {
      CommandGroup kept{.heading = g.heading, .leading = g.leading};
      for (const CommandItem& item : g.items)
        if (item.matchesQuery(widget().props.query)) kept.items.push_back(item);
      if (!kept.items.empty()) out.push_back(std::move(kept));
    }
    return out;
  }

  static std::vector<CommandItem> navigableItems(const std::vector<CommandGroup>& groups) {
    std::vector<CommandItem> out;
    for (const CommandGroup& g : groups)
      for (const CommandItem& item : g.items)
        if (item.enabled) out.push_back(item);
    return out;
  }

  /// A row's place among the navigable items: that of the first equal item, -1 for none.
  int navigableIndex(const CommandItem& item) const {
    const auto at = std::find(navigable_.begin(), navigable_.end(), item);
    return at == navigable_.end() ? -1 : int(at - navigable_.begin());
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

  WidgetRef buildResults(const ResolvedCommand& r, const std::vector<CommandGroup>& groups) {
    const bool emptyQuery = trimmed(widget().props.query).empty();
    engine::WidgetList children;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (g > 0 && emptyQuery) children.push_back(Divider({}));
      children.push_back(engine::Padding(
          {.padding = r.headingPadding, .child = engine::Text({.text = groups[g].heading, .style = r.headingTextStyle})}));
      for (const CommandItem& item : groups[g].items) children.push_back(buildItem(r, item));
    }
    return engine::ConstrainedBox(
        {.constraints = {.minHeight = r.resultsMinHeight, .maxHeight = r.resultsMaxHeight},
         .child = engine::SingleChildScrollView(
             {.clipBehavior = engine::Clip::hardEdge,
              .child = engine::Padding({.padding = r.resultsPadding,
                                        .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                 .spacing = r.resultsSpacing,
                                                                 .children = std::move(children)})})})});
  }

  WidgetRef buildItem(const ResolvedCommand& r, const CommandItem& item) {
    const int i = navigableIndex(item);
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
    // Equal items share an index and highlight together; only the first of them carries
    // the index's key (a key may appear once in the tree), so it is the one scrolled to.
    const bool first = keyedRows_.insert(i).second;
    return Clickable({.key = first ? engine::Key(rowKey(i)) : engine::Key(),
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
    if (widget().props.onSelect) widget().props.onSelect(navigable_[std::size_t(highlightIndex_)].value);
  }

  void scrollHighlightedIntoView() {
    const auto at = rowKeys_.find(highlightIndex_);
    if (at == rowKeys_.end()) return;
    if (engine::Element* row = at->second.currentContext()) engine::Scrollable::ensureVisible(*row, 0);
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
  std::vector<CommandItem> navigable_;
  std::set<int> keyedRows_;
  platform::WeakPtrFactory<CommandState> weak_{this};
};

}  // namespace command_detail

std::unique_ptr<engine::StateBase> Command::createState() const {
  return std::make_unique<command_detail::CommandState>();
}

}  // namespace tarvik::kit
