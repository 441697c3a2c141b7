#pragma once

#include "engine/rendering/flex.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

class Flex : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Axis direction = Axis::horizontal;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;
    Clip clipBehavior = Clip::none;
    WidgetList children{};
  };
  explicit Flex(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;

 private:
  RenderFlex::Config config(BuildContext& context) const;
};

/// Children side by side, left to right (or right to left).
class Row final : public Flex {
 public:
  struct RowProps {
    Key key{};
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    TextBaseline textBaseline = TextBaseline::alphabetic;
    double spacing = 0;
    WidgetList children{};
  };
  explicit Row(RowProps p)
      : Flex({.key = p.key, .direction = Axis::horizontal, .mainAxisAlignment = p.mainAxisAlignment,
              .mainAxisSize = p.mainAxisSize, .crossAxisAlignment = p.crossAxisAlignment,
              .textDirection = p.textDirection, .textBaseline = p.textBaseline, .spacing = p.spacing,
              .children = std::move(p.children)}) {}
};

/// Children stacked top to bottom.
class Column final : public Flex {
 public:
  struct ColumnProps {
    Key key{};
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
    MainAxisSize mainAxisSize = MainAxisSize::max;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    double spacing = 0;
    WidgetList children{};
  };
  explicit Column(ColumnProps p)
      : Flex({.key = p.key, .direction = Axis::vertical, .mainAxisAlignment = p.mainAxisAlignment,
              .mainAxisSize = p.mainAxisSize, .crossAxisAlignment = p.crossAxisAlignment,
              .textDirection = p.textDirection, .verticalDirection = p.verticalDirection, .spacing = p.spacing,
              .children = std::move(p.children)}) {}
};

/// A child of a row or column that takes a share of the free space.
class Flexible : public ParentDataWidget {
 public:
  struct Props {
    Key key{};
    int flex = 1;
    FlexFit fit = FlexFit::loose;
    WidgetRef child{};
  };
  explicit Flexible(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  void applyParentData(RenderObject& r) const override;
  Props props;
};

/// A flexible child that fills its share.
class Expanded final : public Flexible {
 public:
  struct ExpandedProps {
    Key key{};
    int flex = 1;
    WidgetRef child{};
  };
  explicit Expanded(ExpandedProps p) : Flexible({.key = p.key, .flex = p.flex, .fit = FlexFit::tight, .child = p.child}) {}
};

/// Empty flexible space.
WidgetRef Spacer(int flex = 1);

}  // namespace tarvik::engine
