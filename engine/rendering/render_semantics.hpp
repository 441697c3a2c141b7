#pragma once

#include "engine/painting/types.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/semantics/semantics.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvik::engine {

class RenderView;

/// Annotates its subtree for assistive technology. A node is made for it when it is a
/// `container`, or says something (a role, a label, a flag or an action); otherwise what
/// it says merges into the nearest node above. Text below a node becomes that node's label
/// unless the node keeps `explicitChildNodes`.
class RenderSemanticsAnnotations final : public RenderProxyBox {
 public:
  SemanticsProperties properties{};
  SemanticsActionHandlers actions{};
  /// Replaces a text field's value (the node then offers `SemanticsAction::setText`).
  SemanticsTextEditHandler onEditText{};
  bool container = false;
  bool explicitChildNodes = false;
  /// The node stands for its whole subtree (nothing below is looked at).
  bool excludeSemantics = false;
  /// Never a node of its own: merges into the nearest node above (other than the root),
  /// as focus and gesture annotations do.
  bool mergeOnly = false;
};

/// Leaves its subtree out of the semantics tree while `excluding`.
class RenderExcludeSemantics final : public RenderProxyBox {
 public:
  bool excluding = true;
};

/// Hides what was painted before it from the semantics tree while `blocking`.
class RenderBlockSemantics final : public RenderProxyBox {
 public:
  bool blocking = true;
};

/// The semantics of one render tree, built from it when asked, with the announcements
/// made for assistive technology. One per tree; `view` must outlive it.
class SemanticsOwner {
 public:
  explicit SemanticsOwner(RenderView& view) : view_(view) {}

  /// The tree as the last frame laid it out.
  SemanticsNode tree();
  /// Nodes whose label (or value) is `text`.
  std::vector<SemanticsNode> findByLabel(const std::string& text);
  /// Runs an action of the node with `id`; false when it has none.
  bool performAction(int id, SemanticsAction action);
  /// Replaces the value of the text field with `id`; false when it takes no edits.
  bool editText(int id, const SemanticsTextEdit& edit);

  /// Speaks `message` (assistive technology, when present); every announcement is kept.
  void announce(const std::string& message, TextDirection direction = TextDirection::ltr);
  const std::vector<std::string>& announcements() const { return announcements_; }
  std::function<void(const std::string&, TextDirection)> onAnnounce;

  /// Tells assistive technology that the control of `source` was tapped (the feedback a
  /// pressed control gives besides its look); the events are counted.
  void sendTapEvent(const RenderObject& source);
  int tapEventCount() const { return tapEvents_; }
  std::function<void(const RenderObject&)> onTapEvent;

 private:
  RenderView& view_;
  std::map<const RenderObject*, int> ids_;
  int nextId_ = 1;
  std::map<int, SemanticsActionHandlers> handlers_;
  std::map<int, SemanticsTextEditHandler> textEditors_;
  std::vector<std::string> announcements_;
  int tapEvents_ = 0;
  friend struct SemanticsBuilder;
};

}  // namespace tarvik::engine
