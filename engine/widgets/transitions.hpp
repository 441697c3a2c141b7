#pragma once

#include "engine/animation/animation.hpp"
#include "engine/widgets/basic.hpp"

#include <functional>

namespace tarvik::engine {

/// Rebuilds `builder` on every change of `animation` (or any listenable).
class AnimatedBuilder final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<Listenable> animation{};
    std::function<WidgetRef(BuildContext&, const WidgetRef& child)> builder{};
    WidgetRef child{};
  };
  explicit AnimatedBuilder(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// Paints its child with the opacity `opacity` gives.
class FadeTransition final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    AnimationRef<double> opacity{};
    WidgetRef child{};
  };
  explicit FadeTransition(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Scales its child about `alignment` by the factor `scale` gives.
class ScaleTransition final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    AnimationRef<double> scale{};
    Alignment alignment = Alignment::center();
    WidgetRef child{};
  };
  explicit ScaleTransition(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Moves its child by `position`, in multiples of the child's own size (hit tests follow).
class SlideTransition final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    AnimationRef<Offset> position{};
    WidgetRef child{};
  };
  explicit SlideTransition(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Moves its child by a fraction of its own size when painting and hit testing.
class FractionalTranslation final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Offset translation{};
    bool transformHitTests = true;
    WidgetRef child{};
  };
  explicit FractionalTranslation(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
