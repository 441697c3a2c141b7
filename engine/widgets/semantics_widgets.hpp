#pragma once

#include "engine/rendering/render_semantics.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {

class Semantics final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    SemanticsProperties properties{};
    SemanticsActionHandlers actions{};
    SemanticsTextEditHandler onEditText{};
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

}  // namespace tarvik::engine
