#pragma once

#include "engine/rendering/proxy_box.hpp"
#include "engine/rendering/shifted_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

// Widgets that change the constraints their one child is laid out with: fixed, bounded,
// fractional, proportional, intrinsic or overflowing sizes.

/// A box of a given width and/or height (the child is forced to it).
class SizedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    std::optional<double> width{};
    std::optional<double> height{};
    WidgetRef child{};
  };
  explicit SizedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  /// As large as the parent allows.
  static SizedBox expand(WidgetRef child = nullptr) { return SizedBox({.width = kInfinity, .height = kInfinity, .child = child}); }
  static SizedBox shrink(WidgetRef child = nullptr) { return SizedBox({.width = 0, .height = 0, .child = child}); }
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class ConstrainedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    BoxConstraints constraints{};
    WidgetRef child{};
  };
  explicit ConstrainedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class LimitedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double maxWidth = kInfinity;
    double maxHeight = kInfinity;
    WidgetRef child{};
  };
  explicit LimitedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class FractionallySizedBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> widthFactor{};
    std::optional<double> heightFactor{};
    WidgetRef child{};
  };
  explicit FractionallySizedBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class AspectRatio final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    double aspectRatio = 1;
    WidgetRef child{};
  };
  explicit AspectRatio(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

class IntrinsicWidth final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit IntrinsicWidth(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIntrinsicWidth>();
  }
  Props props;
};

class IntrinsicHeight final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit IntrinsicHeight(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderIntrinsicHeight>();
  }
  Props props;
};

/// Lays its child out with other constraints than its own; the child may overflow.
class OverflowBox final : public SingleChildRenderObjectWidget {
 public:
  struct Props {
    Key key{};
    Alignment alignment = Alignment::center();
    std::optional<double> minWidth{};
    std::optional<double> maxWidth{};
    std::optional<double> minHeight{};
    std::optional<double> maxHeight{};
    WidgetRef child{};
  };
  explicit OverflowBox(Props p) : SingleChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override;
  void updateRenderObject(BuildContext& context, RenderObject& r) const override;
  Props props;
};

}  // namespace tarvik::engine
