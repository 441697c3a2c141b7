#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::engine {

// Widgets that paint their child through a layer: faded, filtered, or kept apart to be
// repainted on its own.

class Opacity final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double opacity = 1;
    WidgetRef child{};
  };
  explicit Opacity(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class RepaintBoundary final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit RepaintBoundary(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderRepaintBoundary>();
  }
  Props props;
};

/// Blurs (and colour-filters) what lies behind it, within the nearest clip.
class BackdropFilter final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ImageFilter filter{};
    BlendMode blendMode = BlendMode::srcOver;
    bool enabled = true;
    WidgetRef child{};
  };
  explicit BackdropFilter(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ImageFiltered final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ImageFilter imageFilter{};
    bool enabled = true;
    WidgetRef child{};
  };
  explicit ImageFiltered(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ColorFiltered final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    ColorFilter colorFilter{};
    WidgetRef child{};
  };
  explicit ColorFiltered(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
