#pragma once

#include "engine/painting/types.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

class RenderShrinkWrapContent;

/// A vertical scroll view as tall as its content, at most `maxHeight` and at most the
/// height it is given; taller content scrolls inside it. The engine's scroll viewport
/// fills whatever height it is given, so short content would otherwise leave a tall empty
/// panel below it.
///
/// The box follows its content: when the content grows or shrinks after the first layout
/// (a row added in place, a text that wraps anew), the box lays out again to the new
/// height, though the viewport between them lays out on its own.
class ShrinkWrapScrollView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    double maxHeight = engine::kInfinity;
    engine::Clip clipBehavior = engine::Clip::hardEdge;
    engine::WidgetRef child{};
  };
  explicit ShrinkWrapScrollView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The box of `ShrinkWrapScrollView`: it sizes the scroll view below it to the height of
/// the `RenderShrinkWrapContent` inside that scroll view, within its own constraints and
/// `maxHeight`.
class RenderShrinkWrapScroll final : public engine::RenderProxyBox {
 public:
  explicit RenderShrinkWrapScroll(double maxHeight) : maxHeight_(maxHeight) {}
  double maxHeight() const { return maxHeight_; }
  void setMaxHeight(double maxHeight);
  /// The content's height changed in a layout of the viewport alone (the viewport is sized
  /// by its parent, so that layout stops below this box).
  void contentResized();

 protected:
  void performLayout() override;
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override;
  double computeMinIntrinsicHeight(double width) override { return cappedContentHeight(width); }
  double computeMaxIntrinsicHeight(double width) override { return cappedContentHeight(width); }

 private:
  RenderShrinkWrapContent* content() const;
  /// The content's natural height at `width`, capped by `maxHeight`.
  double cappedContentHeight(double width);
  /// The band the scroll view's height is chosen from under `constraints`.
  std::pair<double, double> heightRange(const engine::BoxConstraints& constraints) const;

  double maxHeight_;
  bool layingOut_ = false;
};

/// The content of a `ShrinkWrapScrollView`, inside its viewport: tells the box above when
/// its height changed.
class RenderShrinkWrapContent final : public engine::RenderProxyBox {
 protected:
  void performLayout() override;
};

}  // namespace tarvik::kit
