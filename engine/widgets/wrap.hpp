#pragma once

#include "engine/rendering/wrap.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

class Wrap final : public MultiChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Axis direction = Axis::horizontal;
    WrapAlignment alignment = WrapAlignment::start;
    double spacing = 0;
    WrapAlignment runAlignment = WrapAlignment::start;
    double runSpacing = 0;
    WrapCrossAlignment crossAxisAlignment = WrapCrossAlignment::start;
    std::optional<TextDirection> textDirection{};
    VerticalDirection verticalDirection = VerticalDirection::down;
    Clip clipBehavior = Clip::none;
    WidgetList children{};
  };
  explicit Wrap(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetList& children() const override { return props.children; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
