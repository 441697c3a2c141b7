#include "engine/rendering/render_semantics.hpp"

#include "engine/rendering/paragraph.hpp"
#include "engine/rendering/render_view.hpp"

namespace tarvik::engine {

namespace {

bool saysSomething(const SemanticsProperties& p) {
  return p.role != SemanticsRole::none || p.label || p.value || p.hint || p.tooltip || p.enabled || p.checked ||
         p.selected || p.expanded || p.toggled || p.focusable || p.focused || p.readOnly || p.obscured || p.button ||
         p.link || p.header || p.image || p.slider || p.textField || p.liveRegion || p.inMutuallyExclusiveGroup;
}

void appendLabel(SemanticsProperties& p, const std::string& text) {
  if (text.empty()) return;
  p.label = p.label && !p.label->empty() ? *p.label + "\n" + text : text;
}

/// Fills what `into` leaves unset from `from` (a merged annotation).
void merge(SemanticsProperties& into, const SemanticsProperties& from) {
  if (into.role == SemanticsRole::none) into.role = from.role;
  if (from.label) appendLabel(into, *from.label);
  auto fill = [](auto& a, const auto& b) {
    if (!a && b) a = b;
  };
  fill(into.value, from.value);
  fill(into.increasedValue, from.increasedValue);
  fill(into.decreasedValue, from.decreasedValue);
  fill(into.hint, from.hint);
  fill(into.tooltip, from.tooltip);
  fill(into.enabled, from.enabled);
  fill(into.checked, from.checked);
  fill(into.selected, from.selected);
  fill(into.expanded, from.expanded);
  fill(into.toggled, from.toggled);
  fill(into.focusable, from.focusable);
  fill(into.focused, from.focused);
  fill(into.readOnly, from.readOnly);
  fill(into.obscured, from.obscured);
  fill(into.textSelection, from.textSelection);
  into.button |= from.button;
  into.link |= from.link;
  into.header |= from.header;
  into.image |= from.image;
  into.slider |= from.slider;
  into.textField |= from.textField;
  into.liveRegion |= from.liveRegion;
  into.inMutuallyExclusiveGroup |= from.inMutuallyExclusiveGroup;
  into.hidden |= from.hidden;
}

Rect globalRect(const RenderObject& r) { return r.getTransformTo(nullptr).transformRect(r.paintBounds()); }

}  // namespace

struct SemanticsBuilder {
  SemanticsOwner& owner;
  std::map<const SemanticsNode*, bool> explicitNodes;

  int idFor(const RenderObject& r) {
    auto [it, inserted] = owner.ids_.try_emplace(&r, 0);
    if (inserted) it->second = owner.nextId_++;
    return it->second;
  }

  void children(RenderObject& r, SemanticsNode& node) {
    if (auto* off = dynamic_cast<RenderOffstage*>(&r)) {
      off->visitChildrenForSemantics([&](RenderObject& c) { walk(c, node); });
      return;
    }
    r.visitChildren([&](RenderObject& c) { walk(c, node); });
  }

  void walk(RenderObject& r, SemanticsNode& node) {
    if (auto* ex = dynamic_cast<RenderExcludeSemantics*>(&r); ex && ex->excluding) return;
    if (auto* block = dynamic_cast<RenderBlockSemantics*>(&r); block && block->blocking) node.children.clear();
    if (auto* a = dynamic_cast<RenderSemanticsAnnotations*>(&r)) {
      const bool says = saysSomething(a->properties) || !a->actions.empty();
      const bool intoParent = a->mergeOnly && node.id != 0;
      const bool own = !intoParent && (a->container || a->explicitChildNodes || says);
      if (!own) {
        merge(node.properties, a->properties);
        for (const auto& [action, handler] : a->actions) {
          if (!handler || node.actions.count(action)) continue;
          node.actions.insert(action);
          owner.handlers_[node.id][action] = handler;
        }
        if (a->onEditText && !node.actions.count(SemanticsAction::setText)) {
          node.actions.insert(SemanticsAction::setText);
          owner.textEditors_[node.id] = a->onEditText;
        }
        children(r, node);
        return;
      }
      SemanticsNode child;
      child.id = idFor(r);
      child.rect = globalRect(r);
      child.properties = a->properties;
      for (const auto& [action, handler] : a->actions)
        if (handler) child.actions.insert(action);
      owner.handlers_[child.id] = a->actions;
      if (a->onEditText) {
        child.actions.insert(SemanticsAction::setText);
        owner.textEditors_[child.id] = a->onEditText;
      }
      if (!a->excludeSemantics) {
        explicitNodes[&child] = a->explicitChildNodes;
        children(r, child);
        explicitNodes.erase(&child);
      }
      if (!child.properties.hidden) node.children.push_back(std::move(child));
      return;
    }
    if (auto* p = dynamic_cast<RenderParagraph*>(&r)) {
      const std::string text = p->config().text.toPlainText();
      const bool explicitParent = explicitNodes.count(&node) ? explicitNodes[&node] : true;
      if (!explicitParent) {
        appendLabel(node.properties, text);
      } else if (!text.empty()) {
        SemanticsNode leaf;
        leaf.id = idFor(r);
        leaf.rect = globalRect(r);
        leaf.properties.role = SemanticsRole::text;
        leaf.properties.label = text;
        node.children.push_back(std::move(leaf));
      }
      return;
    }
    children(r, node);
  }
};

SemanticsNode SemanticsOwner::tree() {
  handlers_.clear();
  textEditors_.clear();
  // Ids of render objects that are gone are forgotten; the rest stay stable.
  std::map<const RenderObject*, int> live;
  std::function<void(RenderObject&)> collect = [&](RenderObject& r) {
    if (auto it = ids_.find(&r); it != ids_.end()) live.insert(*it);
    r.visitChildren(collect);
  };
  RenderView& view = view_;
  collect(view);
  ids_ = std::move(live);
  SemanticsBuilder builder{*this, {}};
  SemanticsNode root;
  root.id = 0;
  root.rect = Rect::fromOffsetSize({}, view.configuration().size);
  builder.explicitNodes[&root] = true;
  builder.children(view, root);
  return root;
}

std::vector<SemanticsNode> SemanticsOwner::findByLabel(const std::string& text) {
  std::vector<SemanticsNode> out;
  tree().visit([&](const SemanticsNode& n) {
    if ((n.properties.label && *n.properties.label == text) || (n.properties.value && *n.properties.value == text))
      out.push_back(n);
  });
  return out;
}

bool SemanticsOwner::performAction(int id, SemanticsAction action) {
  auto it = handlers_.find(id);
  if (it == handlers_.end()) return false;
  auto a = it->second.find(action);
  if (a == it->second.end() || !a->second) return false;
  auto handler = a->second;
  handler();
  return true;
}

bool SemanticsOwner::editText(int id, const SemanticsTextEdit& edit) {
  auto it = textEditors_.find(id);
  if (it == textEditors_.end() || !it->second) return false;
  auto handler = it->second;
  handler(edit);
  return true;
}

void SemanticsOwner::announce(const std::string& message, TextDirection direction) {
  announcements_.push_back(message);
  if (onAnnounce) onAnnounce(message, direction);
}

void SemanticsOwner::sendTapEvent(const RenderObject& source) {
  ++tapEvents_;
  if (onTapEvent) onTapEvent(source);
}

}  // namespace tarvik::engine
