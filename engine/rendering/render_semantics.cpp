#include "engine/rendering/render_semantics.hpp"

#include "engine/rendering/paragraph.hpp"
#include "engine/rendering/render_view.hpp"

namespace tarvik::engine {

namespace {

bool saysSomething(const SemanticsProperties& p) {
  return p.role != SemanticsRole::none || p.label || p.value || p.hint || p.tooltip || p.enabled || p.checked ||
         p.selected || p.expanded || p.toggled || p.focusable || p.focused || p.readOnly || p.obscured || p.multiline || p.level || p.button ||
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
  fill(into.multiline, from.multiline);
  fill(into.level, from.level);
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

/// Whether `a` says what `b` said, its children taken by id (they are compared on their own).
bool sameNode(const SemanticsNode& a, const SemanticsNode& b) {
  if (a.id != b.id || a.rect != b.rect || a.properties != b.properties || a.actions != b.actions ||
      a.children.size() != b.children.size())
    return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (a.children[i].id != b.children[i].id) return false;
  return true;
}

}  // namespace

/// One build of the tree. It walks the render objects that need a semantics update and
/// the children of the nodes they change. What a clean render object gave its node in the
/// build before (its child nodes, when it merged nothing into the node) is moved over from
/// the tree before, and so is a clean node that is still where it was.
struct SemanticsBuilder {
  SemanticsOwner& owner;
  std::uint32_t serial;
  bool changed = false;

  /// The node being filled and what it was.
  struct Context {
    SemanticsNode& node;
    /// The node as the build before left it, when what it holds may be moved over.
    SemanticsNode* before;
    /// The build that filled `before`.
    std::uint32_t beforeBuilt;
    bool explicitNode;
    /// Merges into `node` and barriers met so far.
    int merges = 0;
    int blocks = 0;
  };

  void walkRoot(RenderObject& view, SemanticsNode& root, SemanticsNode* before, std::uint32_t beforeBuilt) {
    view.needsSemanticsUpdate_ = false;
    Context context{root, before, beforeBuilt, true};
    children(view, Matrix4(), context);
    owner.rootBuilt_ = serial;
    owner.rootBlocked_ = context.blocks > 0;
  }

  /// Points each kept record at its node in `n`'s subtree.
  static void index(SemanticsOwner& owner, SemanticsNode& n) {
    if (auto it = owner.kept_.find(n.id); it != owner.kept_.end()) it->second.node = &n;
    for (auto& c : n.children) index(owner, c);
  }

  int idFor(RenderObject& r) {
    if (r.semanticsId_ == 0) r.semanticsId_ = owner.nextId_++;
    return r.semanticsId_;
  }

  /// `transform` takes `r`'s coordinates to the window's.
  void children(RenderObject& r, const Matrix4& transform, Context& context) {
    const auto visit = [&](RenderObject& c) {
      Matrix4 m = transform;
      r.applyPaintTransform(c, m);
      walk(c, m, context);
    };
    r.visitChildrenForSemantics(visit);
  }

  /// Moves over what clean `r` gave the node in the build before; false when it cannot.
  bool reuse(RenderObject& r, const Matrix4& transform, Context& context) {
    RenderObject::SemanticsContribution& c = r.semanticsContribution_;
    if (!c.reusable || !context.before || c.build != context.beforeBuilt || c.parent != context.node.id ||
        c.explicitNode != context.explicitNode)
      return false;
    const auto origin = transform.asTranslation();
    if (!origin || *origin != c.origin) return false;
    auto& from = context.before->children;
    if (std::size_t(c.first) + std::size_t(c.count) > from.size()) return false;
    auto& to = context.node.children;
    const int first = int(to.size());
    for (int i = 0; i < c.count; ++i) to.push_back(std::move(from[std::size_t(c.first + i)]));
    c.first = first;
    c.build = serial;
    return true;
  }

  /// Keeps what `r` gave the node, from its children's `first` on, for the next build.
  void note(RenderObject& r, const Matrix4& transform, const Context& context, std::size_t first, int merges, int blocks) {
    RenderObject::SemanticsContribution& c = r.semanticsContribution_;
    const auto origin = transform.asTranslation();
    c.reusable = origin && context.merges == merges && context.blocks == blocks;
    if (!c.reusable) return;
    c.build = serial;
    c.parent = context.node.id;
    c.explicitNode = context.explicitNode;
    c.origin = *origin;
    c.first = int(first);
    c.count = int(context.node.children.size() - first);
  }

  /// The node of `id` from the tree before, when it may stand as it is.
  SemanticsNode* keptNode(int id, const Matrix4& transform) {
    auto it = owner.kept_.find(id);
    if (it == owner.kept_.end() || !it->second.node || it->second.transform != transform) return nullptr;
    return it->second.node;
  }

  void noteChange(const SemanticsNode* before, const SemanticsNode& built) {
    if (!changed && (!before || !sameNode(*before, built))) changed = true;
  }

  void walk(RenderObject& r, const Matrix4& transform, Context& context) {
    const bool dirty = r.needsSemanticsUpdate_;
    r.needsSemanticsUpdate_ = false;
    if (!dirty && reuse(r, transform, context)) return;
    const std::size_t first = context.node.children.size();
    const int merges = context.merges;
    const int blocks = context.blocks;
    build(r, dirty, transform, context);
    note(r, transform, context, first, merges, blocks);
  }

  void build(RenderObject& r, bool dirty, const Matrix4& transform, Context& context) {
    SemanticsNode& node = context.node;
    switch (r.semanticsPart()) {
      case RenderObject::SemanticsPart::exclude:
        if (static_cast<RenderExcludeSemantics&>(r).excluding) return;
        break;
      case RenderObject::SemanticsPart::block:
        if (static_cast<RenderBlockSemantics&>(r).blocking) {
          node.children.clear();
          ++context.blocks;
        }
        break;
      case RenderObject::SemanticsPart::annotations:
        annotation(static_cast<RenderSemanticsAnnotations&>(r), dirty, transform, context);
        return;
      case RenderObject::SemanticsPart::paragraph: {
        const std::string text = static_cast<RenderParagraph&>(r).config().text.toPlainText();
        if (!context.explicitNode) {
          appendLabel(node.properties, text);
          ++context.merges;
        } else if (!text.empty()) {
          SemanticsNode leaf;
          leaf.id = idFor(r);
          leaf.rect = transform.transformRect(r.paintBounds());
          leaf.properties.role = SemanticsRole::text;
          leaf.properties.label = text;
          node.children.push_back(std::move(leaf));
        }
        return;
      }
      case RenderObject::SemanticsPart::plain:
      case RenderObject::SemanticsPart::offstage: break;
    }
    children(r, transform, context);
  }

  void annotation(RenderSemanticsAnnotations& a, bool dirty, const Matrix4& transform, Context& context) {
    SemanticsNode& node = context.node;
    const bool says = saysSomething(a.properties) || !a.actions.empty();
    const bool intoParent = a.mergeOnly && node.id != 0;
    const bool own = !intoParent && (a.container || a.explicitChildNodes || says);
    if (!own) {
      merge(node.properties, a.properties);
      ++context.merges;
      for (const auto& [action, handler] : a.actions) {
        if (!handler || node.actions.count(action)) continue;
        node.actions.insert(action);
        owner.kept_[node.id].actions[action] = &a;
      }
      if (a.onEditText && !node.actions.count(SemanticsAction::setText)) {
        node.actions.insert(SemanticsAction::setText);
        owner.kept_[node.id].editor = &a;
      }
      children(a, transform, context);
      return;
    }
    const int id = idFor(a);
    if (!dirty) {
      if (SemanticsNode* before = keptNode(id, transform)) {
        node.children.push_back(std::move(*before));
        return;
      }
    }
    SemanticsNode child;
    child.id = id;
    child.rect = transform.transformRect(a.paintBounds());
    child.properties = a.properties;
    for (const auto& [action, handler] : a.actions)
      if (handler) child.actions.insert(action);
    SemanticsOwner::Kept& kept = owner.kept_[id];
    SemanticsNode* before = kept.node;
    Context inner{child, kept.blocked ? nullptr : before, kept.built, a.explicitChildNodes};
    kept.transform = transform;
    kept.built = serial;
    kept.actions.clear();
    for (const auto& entry : a.actions) kept.actions[entry.first] = &a;
    kept.editor = nullptr;
    if (a.onEditText) {
      child.actions.insert(SemanticsAction::setText);
      kept.editor = &a;
    }
    if (!a.excludeSemantics) children(a, transform, inner);
    kept.blocked = inner.blocks > 0;
    if (!child.properties.hidden) {
      noteChange(before, child);
      node.children.push_back(std::move(child));
    }
  }
};

const SemanticsNode& SemanticsOwner::currentTree() {
  RenderView& view = view_;
  if (built_ && !view.needsSemanticsUpdate()) return root_;
  SemanticsBuilder builder{*this, ++builds_};
  SemanticsNode root;
  root.id = 0;
  root.rect = Rect::fromOffsetSize({}, view.configuration().size);
  kept_[0] = Kept{};
  builder.walkRoot(view, root, built_ && !rootBlocked_ ? &root_ : nullptr, rootBuilt_);
  if (!built_ || builder.changed || !sameNode(root, root_)) ++generation_;
  built_ = true;
  // The tree before is left with the husks of the nodes moved out of it.
  root_ = std::move(root);
  for (auto& [id, k] : kept_) k.node = nullptr;
  SemanticsBuilder::index(*this, root_);
  std::erase_if(kept_, [](const auto& entry) { return entry.second.node == nullptr; });
  return root_;
}

SemanticsNode SemanticsOwner::tree() { return currentTree(); }

std::vector<SemanticsNode> SemanticsOwner::findByLabel(const std::string& text) {
  std::vector<SemanticsNode> out;
  currentTree().visit([&](const SemanticsNode& n) {
    if ((n.properties.label && *n.properties.label == text) || (n.properties.value && *n.properties.value == text))
      out.push_back(n);
  });
  return out;
}

bool SemanticsOwner::performAction(int id, SemanticsAction action) {
  // Brought up to date first: an annotation gone since the last build is never called.
  currentTree();
  auto it = kept_.find(id);
  if (it == kept_.end()) return false;
  auto source = it->second.actions.find(action);
  if (source == it->second.actions.end()) return false;
  auto a = source->second->actions.find(action);
  if (a == source->second->actions.end() || !a->second) return false;
  auto handler = a->second;
  handler();
  return true;
}

bool SemanticsOwner::editText(int id, const SemanticsTextEdit& edit) {
  currentTree();
  auto it = kept_.find(id);
  if (it == kept_.end() || !it->second.editor || !it->second.editor->onEditText) return false;
  auto handler = it->second.editor->onEditText;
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
