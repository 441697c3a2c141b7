#include "engine/window/semantics_publisher.hpp"

#include "engine/services/clipboard.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/atspi/atspi_bridge.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvik::engine {
namespace {

using platform::AccessibleNode;
using platform::AtspiRole;
using platform::AtspiState;
using platform::stateBit;

/// Actions in the order readers see them, with the names they know.
constexpr std::pair<SemanticsAction, const char*> kActions[] = {
    {SemanticsAction::tap, "click"},           {SemanticsAction::longPress, "long-press"},
    {SemanticsAction::increase, "increment"},  {SemanticsAction::decrease, "decrement"},
    {SemanticsAction::dismiss, "dismiss"},     {SemanticsAction::scrollUp, "scroll-up"},
    {SemanticsAction::scrollDown, "scroll-down"}, {SemanticsAction::scrollLeft, "scroll-left"},
    {SemanticsAction::scrollRight, "scroll-right"}, {SemanticsAction::copy, "copy"},
};

AtspiRole fieldRole(const SemanticsProperties& p) {
  if (p.obscured.value_or(false)) return AtspiRole::passwordText;
  return p.multiline.value_or(false) ? AtspiRole::text : AtspiRole::entry;
}

AtspiRole roleOf(const SemanticsNode& node) {
  const SemanticsProperties& p = node.properties;
  switch (p.role) {
    case SemanticsRole::button: return p.toggled ? AtspiRole::toggleButton : AtspiRole::pushButton;
    case SemanticsRole::link: return AtspiRole::link;
    case SemanticsRole::image: return AtspiRole::image;
    case SemanticsRole::header: return AtspiRole::heading;
    case SemanticsRole::textField: return fieldRole(p);
    case SemanticsRole::slider: return AtspiRole::slider;
    case SemanticsRole::checkbox: return AtspiRole::checkBox;
    case SemanticsRole::radio: return AtspiRole::radioButton;
    case SemanticsRole::toggle: return AtspiRole::toggleButton;
    case SemanticsRole::tab: return AtspiRole::pageTab;
    case SemanticsRole::tabList: return AtspiRole::pageTabList;
    case SemanticsRole::list: return AtspiRole::list;
    case SemanticsRole::listItem:
    case SemanticsRole::option: return AtspiRole::listItem;
    case SemanticsRole::menu: return AtspiRole::menu;
    case SemanticsRole::menuItem: return AtspiRole::menuItem;
    case SemanticsRole::dialog: return AtspiRole::dialog;
    case SemanticsRole::alert: return AtspiRole::notification;
    case SemanticsRole::status: return AtspiRole::statusBar;
    case SemanticsRole::progressBar: return AtspiRole::progressBar;
    case SemanticsRole::scrollView: return AtspiRole::scrollPane;
    case SemanticsRole::tree: return AtspiRole::tree;
    case SemanticsRole::treeItem: return AtspiRole::treeItem;
    case SemanticsRole::main:
    case SemanticsRole::navigation:
    case SemanticsRole::region:
    case SemanticsRole::contentInfo: return AtspiRole::landmark;
    case SemanticsRole::group:
    case SemanticsRole::tabPanel: return AtspiRole::panel;
    case SemanticsRole::text: return AtspiRole::label;
    case SemanticsRole::menuBar: return AtspiRole::menuBar;
    case SemanticsRole::menuItemCheckbox: return AtspiRole::checkMenuItem;
    case SemanticsRole::menuItemRadio: return AtspiRole::radioMenuItem;
    case SemanticsRole::radioGroup: return AtspiRole::grouping;
    case SemanticsRole::table: return AtspiRole::table;
    case SemanticsRole::row: return AtspiRole::tableRow;
    case SemanticsRole::cell: return AtspiRole::tableCell;
    // A table's header row: each of its cells heads a column.
    case SemanticsRole::columnHeader: return AtspiRole::columnHeader;
    case SemanticsRole::none: break;
  }
  if (p.textField) return fieldRole(p);
  if (p.button) return p.toggled ? AtspiRole::toggleButton : AtspiRole::pushButton;
  if (p.link) return AtspiRole::link;
  if (p.header) return AtspiRole::heading;
  if (p.image) return AtspiRole::image;
  if (p.slider) return AtspiRole::slider;
  // One choice of several (a view switch's segments) is a radio button.
  if (p.checked) return p.inMutuallyExclusiveGroup ? AtspiRole::radioButton : AtspiRole::checkBox;
  if (p.toggled) return AtspiRole::toggleButton;
  if (node.children.empty() && p.label) return AtspiRole::label;
  return AtspiRole::panel;
}

/// `text` without lines that repeat the line before: a control that stacks copies of its
/// label (to fade between looks) says it once.
std::string withoutRepeatedLines(const std::string& text) {
  if (text.find('\n') == std::string::npos) return text;
  std::string out;
  std::string_view last;
  bool first = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    if (first || line != last) {
      if (!first) out += '\n';
      out += line;
    }
    last = line;
    first = false;
    start = end + 1;
  }
  return out;
}

bool isTextField(const SemanticsNode& n) { return n.properties.textField || n.properties.role == SemanticsRole::textField; }

/// A value such as "42%" or "3" as a number; none for other text.
std::optional<double> leadingNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return std::nullopt;
  return v;
}

int characterOffset(const std::string& text, int byteOffset) {
  return int(platform::codePointOffsetOfByte(text, std::size_t(std::clamp(byteOffset, 0, int(text.size())))));
}

int byteOffset(const std::string& text, int characterOffset) {
  return int(platform::byteOffsetOfCodePoint(text, std::size_t(std::max(0, characterOffset))));
}

/// A node's place: each ancestor below the root with the index of the child on the way.
using Ancestry = std::vector<std::pair<const SemanticsNode*, std::size_t>>;

bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/// What names an unnamed field as a reader would take it: the text right before the field
/// (or before the group the field begins, a label above a boxed field). Text drawn over
/// the field itself is its placeholder, which describes it.
struct InferredLabel {
  std::optional<std::string> label;
  std::optional<std::string> placeholder;
  /// The node whose text is `label`.
  int labelId = 0;
};

InferredLabel labelBefore(const Ancestry& ancestry, const Rect& field) {
  constexpr std::size_t kLevels = 3;
  InferredLabel out;
  for (std::size_t level = 0; level < kLevels && level < ancestry.size(); ++level) {
    const auto& [parent, index] = ancestry[ancestry.size() - 1 - level];
    std::size_t i = index;
    while (i > 0) {
      const SemanticsNode& before = parent->children[i - 1];
      if (before.properties.role != SemanticsRole::text || !before.properties.label) return out;
      if (!overlaps(before.rect, field)) {
        out.label = before.properties.label;
        out.labelId = before.id;
        return out;
      }
      if (!out.placeholder) out.placeholder = before.properties.label;
      --i;
    }
  }
  return out;
}

struct Converter {
  const WindowPlacement& placement;
  platform::AccessibleTree& tree;
  PublishedActions* actions;
  Ancestry ancestry{};
  // The tree items passed in the tree being read, by level (1 first).
  std::vector<int> treePath{};

  /// The nearest tree around the node being read; 0 for none.
  int treeOf() const {
    for (auto it = ancestry.rbegin(); it != ancestry.rend(); ++it)
      if (it->first->properties.role == SemanticsRole::tree) return it->first->id;
    return 0;
  }

  platform::AccessibleRect onScreen(const Rect& r) const {
    const double s = placement.scale;
    const int left = int(std::floor(placement.origin.dx + r.left * s));
    const int top = int(std::floor(placement.origin.dy + r.top * s));
    const int right = int(std::ceil(placement.origin.dx + r.right * s));
    const int bottom = int(std::ceil(placement.origin.dy + r.bottom * s));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
  }

  void add(const SemanticsNode& n) {
    const SemanticsProperties& p = n.properties;
    AccessibleNode out;
    out.id = n.id;
    out.role = roleOf(n);
    // The group that holds a table's cells is the table.
    if (out.role == AtspiRole::panel && std::any_of(n.children.begin(), n.children.end(), [](const SemanticsNode& c) {
          return c.properties.role == SemanticsRole::cell || c.properties.role == SemanticsRole::columnHeader;
        }))
      out.role = AtspiRole::table;
    out.bounds = onScreen(n.rect);
    const bool field = isTextField(n);
    out.name = withoutRepeatedLines(p.label ? *p.label : p.tooltip.value_or(""));
    if (out.name.empty() && field) {
      auto inferred = labelBefore(ancestry, n.rect);
      out.name = inferred.label.value_or(inferred.placeholder.value_or(""));
      if (inferred.label && inferred.placeholder && out.description.empty()) out.description = *inferred.placeholder;
      if (auto label = inferred.label ? tree.nodes.find(inferred.labelId) : tree.nodes.end(); label != tree.nodes.end()) {
        out.relations.push_back({platform::AtspiRelation::labelledBy, {label->first}});
        label->second.relations.push_back({platform::AtspiRelation::labelFor, {n.id}});
      }
    }
    if (p.hint) {
      out.description = *p.hint;
    } else if (p.tooltip && p.label) {
      out.description = *p.tooltip;
    }
    std::uint64_t s = stateBit(AtspiState::visible);
    const Rect window = Rect::fromOffsetSize({}, placement.size);
    if (!n.rect.isEmpty() && n.rect.right > window.left && n.rect.left < window.right && n.rect.bottom > window.top &&
        n.rect.top < window.bottom)
      s |= stateBit(AtspiState::showing);
    if (p.enabled.value_or(true)) s |= stateBit(AtspiState::enabled) | stateBit(AtspiState::sensitive);
    if (p.focusable.value_or(false) || p.focused.value_or(false) || field || n.hasAction(SemanticsAction::focus))
      s |= stateBit(AtspiState::focusable);
    if (p.focused.value_or(false)) s |= stateBit(AtspiState::focused);
    if (p.selected) s |= stateBit(AtspiState::selectable) | (*p.selected ? stateBit(AtspiState::selected) : 0);
    if (const auto checked = p.checked ? p.checked : p.toggled)
      s |= stateBit(AtspiState::checkable) | (*checked ? stateBit(AtspiState::checked) : 0);
    if (p.expanded)
      s |= stateBit(AtspiState::expandable) | stateBit(*p.expanded ? AtspiState::expanded : AtspiState::collapsed);
    if (field) {
      s |= stateBit(p.multiline.value_or(false) ? AtspiState::multiLine : AtspiState::singleLine);
      s |= p.readOnly.value_or(false) ? stateBit(AtspiState::readOnly) : stateBit(AtspiState::editable);
      const std::string text = p.obscured.value_or(false) ? std::string() : p.value.value_or("");
      platform::AccessibleText t{.text = text, .editable = n.hasAction(SemanticsAction::setText) && !p.readOnly.value_or(false)};
      if (p.textSelection) {
        t.selectionStart = characterOffset(text, p.textSelection->base);
        t.selectionEnd = characterOffset(text, p.textSelection->extent);
      }
      out.text = std::move(t);
    } else if (p.value) {
      const auto number = (p.slider || p.role == SemanticsRole::slider || p.role == SemanticsRole::progressBar)
                              ? leadingNumber(*p.value)
                              : std::nullopt;
      if (number) {
        out.value = platform::AccessibleValue{.current = *number, .minimum = 0, .maximum = 100, .step = 1, .text = *p.value};
      } else if (out.description.empty()) {
        out.description = *p.value;
      }
    }
    out.states = s;
    if (out.role == AtspiRole::tree) treePath.clear();
    if (out.role == AtspiRole::treeItem && p.level && *p.level > 0) {
      // The item a tree item belongs to is the last one before it a level up (in reading
      // order), the tree itself at the top.
      const std::size_t level = std::size_t(*p.level);
      out.level = *p.level;
      treePath.resize(level - 1, 0);
      const int owner = level >= 2 ? treePath[level - 2] : treeOf();
      if (owner) out.relations.push_back({platform::AtspiRelation::nodeChildOf, {owner}});
      treePath.push_back(n.id);
    }
    std::vector<SemanticsActionTarget> offered;
    for (const auto& [action, name] : kActions) {
      if (!n.hasAction(action)) continue;
      offered.push_back({n.id, action});
      out.actions.push_back({name, {}});
    }
    for (std::size_t i = 0; i < n.children.size(); ++i) {
      out.children.push_back(n.children[i].id);
      ancestry.emplace_back(&n, i);
      add(n.children[i]);
      ancestry.pop_back();
    }
    if (out.role == AtspiRole::panel && out.name.empty() && n.children.size() == 1 && !out.actions.empty()) {
      AccessibleNode& child = tree.nodes[n.children[0].id];
      if (child.actions.empty()) {
        child.actions = out.actions;
        if (actions) (*actions)[child.id] = offered;
      }
    }
    if (actions) (*actions)[n.id] = std::move(offered);
    tree.nodes[n.id] = std::move(out);
  }
};

}  // namespace

platform::AccessibleTree accessibleTree(const SemanticsNode& root, const WindowPlacement& placement,
                                        PublishedActions* actions) {
  platform::AccessibleTree tree;
  tree.root = root.id;
  if (actions) actions->clear();
  Converter convert{placement, tree, actions};
  for (std::size_t i = 0; i < root.children.size(); ++i) {
    convert.ancestry = {{&root, i}};
    convert.add(root.children[i]);
  }
  AccessibleNode frame;
  frame.id = root.id;
  frame.role = AtspiRole::frame;
  frame.name = placement.title;
  frame.bounds = convert.onScreen(Rect::fromOffsetSize({}, placement.size));
  frame.states = stateBit(AtspiState::visible) | stateBit(AtspiState::showing) | stateBit(AtspiState::enabled) |
                 stateBit(AtspiState::sensitive) | (placement.focused ? stateBit(AtspiState::active) : 0);
  for (const auto& c : root.children) frame.children.push_back(c.id);
  tree.nodes[root.id] = std::move(frame);
  return tree;
}

SemanticsPublisher::SemanticsPublisher(WidgetsBinding& binding, boost::asio::any_io_executor executor,
                                       std::function<WindowPlacement()> placement,
                                       std::function<void(bool)> onPublishing)
    : binding_(binding),
      placement_(std::move(placement)),
      onPublishing_(std::move(onPublishing)),
      pastes_(executor, "tarvik.semantics"),
      keys_(executor, "tarvik.semantics.keys") {
  bridge_ = std::make_unique<platform::AtspiBridge>(
      executor, placement_().title,
      platform::AccessibleRequests{
          .doAction = [this](int id, int index) { doAction(id, index); },
          .grabFocus = [this](int id) { grabFocus(id); },
          .setText = [this](int id, const std::string& text, int start, int end) { setText(id, text, start, end); },
          .setSelection = [this](int id, int start, int end) { setSelection(id, start, end); },
          .copyText = [this](int id, int start, int end, bool cut) { copyText(id, start, end, cut); },
          .pasteText = [this](int id, int position) { pasteText(id, position); },
          .published =
              [this] {
                publishedGeneration_.reset();
                publish();
                if (onPublishing_) onPublishing_(true);
              },
          .withdrawn =
              [this] {
                if (onPublishing_) onPublishing_(false);
              },
      });
  binding_.semanticsOwner().onAnnounce = [this](const std::string& message, TextDirection) {
    bridge_->announce(message);
  };
}

SemanticsPublisher::~SemanticsPublisher() { binding_.semanticsOwner().onAnnounce = nullptr; }

void SemanticsPublisher::start() { bridge_->start(); }

bool SemanticsPublisher::publishing() const { return bridge_->publishing(); }

void SemanticsPublisher::offerKey(const platform::AccessibleKeyEvent& key, std::function<void(bool consumed)> then) {
  keys_.spawn([](platform::AtspiBridge& bridge, platform::AccessibleKeyEvent key,
                 std::function<void(bool)> then) -> awaitable<void> {
    const bool consumed = co_await bridge.notifyKey(std::move(key));
    then(consumed);
  }(*bridge_, key, std::move(then)));
}

void SemanticsPublisher::frameDrawn() {
  if (!bridge_->publishing()) return;
  publish();
}

void SemanticsPublisher::publish() {
  SemanticsOwner& owner = binding_.semanticsOwner();
  const SemanticsNode& tree = owner.currentTree();
  WindowPlacement placement = placement_();
  if (publishedGeneration_ == owner.generation() && placement == publishedPlacement_) return;
  publishedGeneration_ = owner.generation();
  bridge_->update(accessibleTree(tree, placement, &actions_));
  publishedPlacement_ = std::move(placement);
}

void SemanticsPublisher::doAction(int id, int index) {
  auto it = actions_.find(id);
  if (it == actions_.end() || index < 0 || std::size_t(index) >= it->second.size()) return;
  const SemanticsActionTarget& target = it->second[std::size_t(index)];
  binding_.semanticsOwner().performAction(target.node, target.action);
}

void SemanticsPublisher::grabFocus(int id) {
  SemanticsOwner& owner = binding_.semanticsOwner();
  if (owner.performAction(id, SemanticsAction::focus)) return;
  // A text field takes the focus when tapped.
  auto node = bridge_->tree().nodes.find(id);
  if (node != bridge_->tree().nodes.end() && node->second.text) owner.performAction(id, SemanticsAction::tap);
}

void SemanticsPublisher::setText(int id, const std::string& text, int selectionStart, int selectionEnd) {
  binding_.semanticsOwner().editText(id, {text, {byteOffset(text, selectionStart), byteOffset(text, selectionEnd)}});
}

void SemanticsPublisher::setSelection(int id, int selectionStart, int selectionEnd) {
  auto node = bridge_->tree().nodes.find(id);
  if (node == bridge_->tree().nodes.end() || !node->second.text || !node->second.text->editable) return;
  // A hidden text is not known here; moving in it would replace it.
  if (node->second.role == platform::AtspiRole::passwordText) return;
  const std::string& text = node->second.text->text;
  binding_.semanticsOwner().editText(id, {text, {byteOffset(text, selectionStart), byteOffset(text, selectionEnd)}});
}

void SemanticsPublisher::copyText(int id, int start, int end, bool cut) {
  auto node = bridge_->tree().nodes.find(id);
  if (node == bridge_->tree().nodes.end() || !node->second.text || node->second.role == platform::AtspiRole::passwordText)
    return;
  const std::string text = node->second.text->text;
  const int from = byteOffset(text, start);
  const int to = byteOffset(text, end);
  if (from >= to) return;
  binding_.writeClipboard(text.substr(std::size_t(from), std::size_t(to - from)));
  if (cut && node->second.text->editable)
    binding_.semanticsOwner().editText(id, {text.substr(0, std::size_t(from)) + text.substr(std::size_t(to)), {from, from}});
}

void SemanticsPublisher::pasteText(int id, int position) {
  pastes_.spawn([](Clipboard& clipboard, platform::WeakPtr<SemanticsPublisher> weak, int id, int position) -> awaitable<void> {
    std::optional<std::string> pasted = co_await clipboard.getText();
    SemanticsPublisher* self = weak.get();
    if (!self || !pasted || pasted->empty()) co_return;
    // The field as it is now: it may have changed while the clipboard answered.
    auto node = self->bridge_->tree().nodes.find(id);
    if (node == self->bridge_->tree().nodes.end() || !node->second.text || !node->second.text->editable ||
        node->second.role == platform::AtspiRole::passwordText)
      co_return;
    const std::string inserted = platform::decodeUtf8Tolerant(*pasted);
    const std::string& text = node->second.text->text;
    const int at = byteOffset(text, position);
    const int caret = at + int(inserted.size());
    self->binding_.semanticsOwner().editText(
        id, {text.substr(0, std::size_t(at)) + inserted + text.substr(std::size_t(at)), {caret, caret}});
  }(binding_.platformDispatcher().clipboard(), weak_.weak(), id, position));
}

}  // namespace tarvik::engine
