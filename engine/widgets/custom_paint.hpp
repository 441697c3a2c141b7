#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {

class CustomPaint final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomPainter> painter{};
    std::shared_ptr<const CustomPainter> foregroundPainter{};
    Size size{};
    WidgetRef child{};
  };
  explicit CustomPaint(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
