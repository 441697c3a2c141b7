#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvik::engine {

class WidgetsBinding;

/// What a node is, for assistive technology.
enum class SemanticsRole {
  none, button, link, image, header, textField, slider, checkbox, radio, toggle, tab, tabList, list, listItem, option,
  menu, menuItem, dialog, alert, status, progressBar, scrollView, tree, treeItem, main, navigation, group, text
};

enum class SemanticsAction { tap, longPress, increase, decrease, dismiss, focus, scrollUp, scrollDown, scrollLeft, scrollRight, copy, setText };

/// What a `Semantics` widget says about its part of the screen. Unset flags are left to
/// others (a merged child or the defaults).
struct SemanticsProperties {
  SemanticsRole role = SemanticsRole::none;
  std::optional<std::string> label{};
  std::optional<std::string> value{};
  std::optional<std::string> increasedValue{};
  std::optional<std::string> decreasedValue{};
  std::optional<std::string> hint{};
  std::optional<std::string> tooltip{};
  std::optional<bool> enabled{};
  std::optional<bool> checked{};
  std::optional<bool> selected{};
  std::optional<bool> expanded{};
  std::optional<bool> toggled{};
  std::optional<bool> focusable{};
  std::optional<bool> focused{};
  std::optional<bool> readOnly{};
  std::optional<bool> obscured{};
  bool button = false;
  bool link = false;
  bool header = false;
  bool image = false;
  bool slider = false;
  bool textField = false;
  bool liveRegion = false;
  bool inMutuallyExclusiveGroup = false;
  bool hidden = false;
  bool operator==(const SemanticsProperties&) const = default;
};

using SemanticsActionHandlers = std::map<SemanticsAction, std::function<void()>>;

/// One node of the semantics tree as built for a query: its role and flags, label and
/// value, the actions it offers, its rectangle in the window and its children.
struct SemanticsNode {
  int id = 0;
  Rect rect{};
  SemanticsProperties properties{};
  std::set<SemanticsAction> actions{};
  std::vector<SemanticsNode> children{};

  const std::string& label() const;
  bool hasAction(SemanticsAction a) const { return actions.count(a) != 0; }
  /// This node and its descendants, depth first.
  void visit(const std::function<void(const SemanticsNode&)>& visitor) const;
};

/// Annotates its subtree for assistive technology. A node is made for it when it is a
/// `container`, or says something (a role, a label, a flag or an action); otherwise what
/// it says merges into the nearest node above. Text below a node becomes that node's label
/// unless the node keeps `explicitChildNodes`.
class RenderSemanticsAnnotations final : public RenderProxyBox {
 public:
  SemanticsProperties properties{};
  SemanticsActionHandlers actions{};
  bool container = false;
  bool explicitChildNodes = false;
  /// The node stands for its whole subtree (nothing below is looked at).
  bool excludeSemantics = false;
  /// Never a node of its own: merges into the nearest node above (other than the root),
  /// as focus and gesture annotations do.
  bool mergeOnly = false;
};

class Semantics final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    SemanticsProperties properties{};
    SemanticsActionHandlers actions{};
    bool container = false;
    bool explicitChildNodes = false;
    bool excludeSemantics = false;
    bool mergeOnly = false;
    WidgetRef child{};
  };
  explicit Semantics(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Leaves its subtree out of the semantics tree.
class ExcludeSemantics final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool excluding = true;
    WidgetRef child{};
  };
  explicit ExcludeSemantics(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Hides what was painted before it (below it in a stack) from the semantics tree while
/// it is shown: a modal barrier.
class BlockSemantics final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool blocking = true;
    WidgetRef child{};
  };
  explicit BlockSemantics(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// The semantics of one widget tree, built from its render tree when asked, with the
/// announcements made for assistive technology. A service of the binding.
class SemanticsOwner {
 public:
  explicit SemanticsOwner(WidgetsBinding& binding) : binding_(binding) {}
  static SemanticsOwner& of(WidgetsBinding& binding);

  /// The tree as the last frame laid it out.
  SemanticsNode tree();
  /// Nodes whose label (or value) is `text`.
  std::vector<SemanticsNode> findByLabel(const std::string& text);
  /// Runs an action of the node with `id`; false when it has none.
  bool performAction(int id, SemanticsAction action);

  /// Speaks `message` (assistive technology, when present); every announcement is kept.
  void announce(const std::string& message, TextDirection direction = TextDirection::ltr);
  const std::vector<std::string>& announcements() const { return announcements_; }
  std::function<void(const std::string&, TextDirection)> onAnnounce;

 private:
  WidgetsBinding& binding_;
  std::map<const RenderObject*, int> ids_;
  int nextId_ = 1;
  std::map<int, SemanticsActionHandlers> handlers_;
  std::vector<std::string> announcements_;
  friend struct SemanticsBuilder;
};

}  // namespace tarvik::engine
