#pragma once

#include "engine/rendering/wrap.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>
#include <string>

namespace tarvik::engine {

class CustomMultiChildLayout final : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<MultiChildLayoutDelegate> delegate{};
    WidgetList children{};
  };
  explicit CustomMultiChildLayout(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Names a child of a custom multi-child layout.
class LayoutId final : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    std::string id{};
    WidgetRef child{};
  };
  explicit LayoutId(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
