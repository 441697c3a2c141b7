#pragma once

#include "engine/rendering/flex.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>

namespace tarvik::kit {

/// The parent data of the two children of a header wrap layout: their offsets.
struct HeaderWrapParentData : engine::BoxParentData {};

/// Lays a leading child (a title) and a trailing child (actions) out on one row, the
/// trailing child at its natural one-line width at the end edge and the leading child in
/// the rest; when that rest would be narrower than `minLeadingWidth`, the trailing child
/// moves under the leading one, `gap` below it, at the start edge. On one row both are
/// centred vertically. Right-to-left text mirrors every x position.
class RenderHeaderWrapLayout final : public engine::RenderBoxWithChildren {
 public:
  struct Config {
    double minLeadingWidth = 0;
    double gap = 0;
    engine::CrossAxisAlignment crossAxisAlignment = engine::CrossAxisAlignment::center;
    engine::TextDirection textDirection = engine::TextDirection::ltr;
    bool operator==(const Config&) const = default;
  };
  explicit RenderHeaderWrapLayout(Config config) : config_(config) {}
  const Config& config() const { return config_; }
  void setConfig(const Config& config);
  void setupParentData(engine::RenderObject& child) override;
  void paint(engine::PaintingContext& context, engine::Offset offset) override { defaultPaint(context, offset); }
  /// Whether the trailing child sits under the leading one at this row width.
  bool wraps(double width);

 protected:
  void performLayout() override;
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  bool hitTestChildren(engine::BoxHitTestResult& result, engine::Offset position) override {
    return defaultHitTestChildren(result, position);
  }

 private:
  using Measure = std::function<double(engine::RenderBox&, double width)>;
  engine::RenderBox& leading() const;
  engine::RenderBox& trailing() const;
  double trailingWidth();
  double rowWidth(const engine::BoxConstraints& constraints);
  double heightAt(const Measure& measure, double width);

  Config config_;
};

/// A page title and its actions: the actions beside the title at the end edge while the
/// title keeps at least `minLeadingWidth`, else under it.
class HeaderWrapLayout final : public engine::MultiChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    double minLeadingWidth = 0;
    double gap = 0;
    /// The ambient direction when unset.
    std::optional<engine::TextDirection> textDirection{};
    engine::WidgetRef leading{};
    engine::WidgetRef trailing{};
  };
  /// A missing child lays out as an empty box.
  explicit HeaderWrapLayout(Props p);
  const engine::WidgetList& children() const override { return children_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;

 private:
  RenderHeaderWrapLayout::Config config(engine::BuildContext& context) const;
  engine::WidgetList children_;
};

}  // namespace tarvik::kit
