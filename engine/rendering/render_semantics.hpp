#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/types.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/semantics/semantics.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik::engine {

class RenderView;

/// Annotates its subtree for assistive technology. A node is made for it when it is a
/// `container`, or says something (a role, a label, a flag or an action); otherwise what
/// it says merges into the nearest node above. Text below a node becomes that node's label
/// unless the node keeps `explicitChildNodes`.
class RenderSemanticsAnnotations final : public RenderProxyBox {
 public:
  SemanticsPart semanticsPart() const override { return SemanticsPart::annotations; }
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
  SemanticsPart semanticsPart() const override { return SemanticsPart::exclude; }
  bool excluding = true;
};

/// Hides what was painted before it from the semantics tree while `blocking`.
class RenderBlockSemantics final : public RenderProxyBox {
 public:
  SemanticsPart semanticsPart() const override { return SemanticsPart::block; }
  bool blocking = true;
};

/// The semantics of one render tree, built from it when asked, with the announcements
/// made for assistive technology. One per tree (a build clears the render objects' marks
/// and keeps its notes on them); `view` must outlive it.
///
/// The tree is kept between builds. A build walks only the render objects marked as
/// needing a semantics update and the nodes they belong to; what a clean render object
/// gave its node, and a clean node that has not moved on the screen, are taken over from
/// the tree before with their ids and subtrees. Each render object's node keeps its id for
/// as long as the object lives.
class SemanticsOwner {
 public:
  explicit SemanticsOwner(RenderView& view) : view_(view) {}

  /// The tree as the last frame laid it out.
  SemanticsNode tree();
  /// The same tree without a copy. It stays as it is until this owner next reads the
  /// render tree (`tree`, `currentTree`, `findByLabel`, `performAction`, `editText`).
  const SemanticsNode& currentTree();
  /// Goes up by one whenever a build gives a tree that differs from the one before.
  std::uint64_t generation() const { return generation_; }
  /// Nodes whose label (or value) is `text`.
  std::vector<SemanticsNode> findByLabel(const std::string& text);
  /// Runs an action of the node with `id` in the tree as it is now; false when it has none.
  bool performAction(int id, SemanticsAction action);
  /// Replaces the value of the text field with `id`; false when it takes no edits (or is
  /// gone).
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
  /// What a build keeps of each node of the tree: where it is, the transform of its
  /// render object to the window when it was built, and the annotations whose handlers
  /// run its actions (read when an action runs, so that a rebuilt widget's new closures
  /// are the ones called).
  struct Kept {
    SemanticsNode* node = nullptr;
    Matrix4 transform{};
    std::map<SemanticsAction, const RenderSemanticsAnnotations*> actions{};
    const RenderSemanticsAnnotations* editor = nullptr;
    /// The build that last filled the node, and whether a barrier cleared some of it then.
    std::uint32_t built = 0;
    bool blocked = false;
  };

  RenderView& view_;
  SemanticsNode root_{};
  bool built_ = false;
  std::uint32_t builds_ = 0;
  std::uint32_t rootBuilt_ = 0;
  bool rootBlocked_ = false;
  std::uint64_t generation_ = 0;
  int nextId_ = 1;
  std::unordered_map<int, Kept> kept_;
  std::vector<std::string> announcements_;
  int tapEvents_ = 0;
  friend struct SemanticsBuilder;
};

}  // namespace tarvik::engine
