#pragma once

#include "engine/rendering/shifted_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

// Widgets that place their one child inside themselves: inset by padding, at an
// alignment, or at a baseline.

class Padding final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    EdgeInsets padding{};
    WidgetRef child{};
  };
  explicit Padding(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Align : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit Align(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class Center final : public Align {
 public:
  struct CenterProps {
    Key key{};
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit Center(CenterProps p)
      : Align({.key = p.key, .widthFactor = p.widthFactor, .heightFactor = p.heightFactor, .child = p.child}) {}
};

class Baseline final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double baseline = 0;
    TextBaseline baselineType = TextBaseline::alphabetic;
    WidgetRef child{};
  };
  explicit Baseline(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
