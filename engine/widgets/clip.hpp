#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {

// Widgets that clip their child to a rectangle, rounded rectangle, oval or path.

class ClipRect final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomClipper<Rect>> clipper{};
    Clip clipBehavior = Clip::hardEdge;
    WidgetRef child{};
  };
  explicit ClipRect(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipRRect final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BorderRadius borderRadius{};
    std::shared_ptr<const CustomClipper<RRect>> clipper{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipRRect(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipOval final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipOval(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ClipPath final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const CustomClipper<Path>> clipper{};
    Clip clipBehavior = Clip::antiAlias;
    WidgetRef child{};
  };
  explicit ClipPath(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
