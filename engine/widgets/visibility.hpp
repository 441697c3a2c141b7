#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::engine {

// Widgets that decide whether their child is shown and whether pointers reach it.

class Offstage final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool offstage = true;
    WidgetRef child{};
  };
  explicit Offstage(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class IgnorePointer final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool ignoring = true;
    WidgetRef child{};
  };
  explicit IgnorePointer(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class AbsorbPointer final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    bool absorbing = true;
    WidgetRef child{};
  };
  explicit AbsorbPointer(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
