#pragma once

#include "engine/widgets/basic.hpp"

namespace tarvik::engine {

/// Padding, alignment, size constraints, decoration, margin and transform in one.
class Container final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::optional<double> width{};
    std::optional<double> height{};
    std::optional<Alignment> alignment{};
    std::optional<EdgeInsets> padding{};
    std::optional<EdgeInsets> margin{};
    std::optional<Color> color{};
    std::optional<BoxDecoration> decoration{};
    std::optional<BoxDecoration> foregroundDecoration{};
    std::optional<BoxConstraints> constraints{};
    std::optional<Matrix4> transform{};
    std::optional<Alignment> transformAlignment{};
    Clip clipBehavior = Clip::none;
    WidgetRef child{};
  };
  explicit Container(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// Builds its child from the constraints its parent gives (during layout).
class LayoutBuilder final : public RenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::function<WidgetRef(BuildContext&, const BoxConstraints&)> builder{};
  };
  explicit LayoutBuilder(Props p) : RenderObjectWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  Props props;
};

/// A stateful builder: `setState` rebuilds just this builder.
class StatefulBuilder final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::function<WidgetRef(BuildContext&, const std::function<void(const std::function<void()>&)>& setState)> builder{};
  };
  explicit StatefulBuilder(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
