#pragma once

#include "engine/rendering/stack.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

class Stack : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::topStart();
    std::optional<TextDirection> textDirection{};
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    WidgetList children{};
  };
  explicit Stack(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

/// Shows the child at `index`; the other children keep their state, but are neither in the
/// Tab order nor shown to assistive technology.
class IndexedStack final : public Stack {
 public:
  struct IndexedProps {
    Key key{};
    Alignment alignment = Alignment::topStart();
    std::optional<TextDirection> textDirection{};
    StackFit fit = StackFit::loose;
    Clip clipBehavior = Clip::hardEdge;
    std::optional<int> index = 0;
    WidgetList children{};
  };
  explicit IndexedStack(IndexedProps p);
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  std::optional<int> index;
};

/// A child of a stack placed by its edges or size.
class Positioned final : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    std::optional<double> left{};
    std::optional<double> top{};
    std::optional<double> right{};
    std::optional<double> bottom{};
    std::optional<double> width{};
    std::optional<double> height{};
    WidgetRef child{};
  };
  explicit Positioned(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  /// Fills the stack (all edges at 0).
  static Positioned fill(WidgetRef child, Key key = {}) {
    return Positioned({.key = key, .left = 0, .top = 0, .right = 0, .bottom = 0, .child = child});
  }
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
