#pragma once

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_banner_style.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// A banner's look; lengths scaled by the theme.
struct ResolvedBanner {
  engine::Color backgroundColor{};
  double minHeight = 0;
  CoreIconStyle iconStyle{};
  engine::BorderRadius borderRadius{};
  engine::EdgeInsets padding{};
  CoreGapStyle gap{};      ///< title to description
  double leadingGap = 0;   ///< icon to text
  double actionGap = 0;    ///< text to an inline action
  double contentMinWidth = 0;
  double runSpacing = 0;   ///< text to a wrapped action
  engine::TextStyle titleTextStyle{};
  engine::TextStyle descriptionTextStyle{};
  CoreButtonStyle actionButtonStyle{};
  CoreButtonStyle plainActionButtonStyle{};
  std::optional<double> surfaceBlur{};
  std::optional<double> surfaceSaturation{};
  std::optional<double> surfaceBackdropBrightness{};
  std::optional<ResolvedSurfaceSheen> surfaceSheen{};
  std::vector<engine::BoxShadow> castShadows{};
};

ResolvedBanner resolveBanner(engine::BuildContext& context, const std::optional<CoreBannerStyle>& style, bool hasAction,
                             CoreBannerVariant variant, CoreBannerEmphasis emphasis);

/// Lays out a banner's optional leading icon, its text block and its optional action. The
/// action stays on the text's row while the text keeps `contentMinWidth` beside it, and
/// otherwise moves `runSpacing` under the icon and text, flush with the text block's start
/// edge. The body always takes the full width it is given; right-to-left text mirrors every
/// position. Dry layout and the intrinsic sizes follow the same rule, so a banner can sit in
/// a lazy list.
class RenderBannerBody final : public engine::RenderBoxWithChildren {
 public:
  struct Config {
    bool hasLeading = false;
    double leadingGap = 0;
    double gap = 0;  ///< text to an inline action
    double contentMinWidth = 0;
    double runSpacing = 0;
    engine::TextDirection textDirection = engine::TextDirection::ltr;
    bool operator==(const Config&) const = default;
  };
  explicit RenderBannerBody(Config config) : config_(config) {}
  const Config& config() const { return config_; }
  void setConfig(const Config& config);
  void setupParentData(engine::RenderObject& child) override;
  void paint(engine::PaintingContext& context, engine::Offset offset) override { defaultPaint(context, offset); }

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
  engine::RenderBox* leading() const;
  engine::RenderBox* content() const;
  engine::RenderBox* trailing() const;
  double leadingExtent();
  double intrinsicHeight(double width);
  engine::Size layoutBody(const engine::BoxConstraints& constraints, bool dry);

  Config config_;
};

/// The three parts of a banner laid out by `RenderBannerBody`; `leading` and `trailing`
/// may be absent.
class BannerBody final : public engine::MultiChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    double leadingGap = 0;
    double gap = 0;
    double contentMinWidth = 0;
    double runSpacing = 0;
    engine::WidgetRef leading{};
    engine::WidgetRef content{};
    engine::WidgetRef trailing{};
  };
  explicit BannerBody(Props p);
  const engine::WidgetList& children() const override { return children_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;

 private:
  RenderBannerBody::Config config(engine::BuildContext& context) const;
  engine::WidgetList children_;
};

/// An inline message strip: a status icon, a title with an optional description and one
/// optional action, on a filled kit surface, announced as one labelled container.
class Banner final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef title{};
    engine::WidgetRef description{};
    CoreBannerVariant variant = CoreBannerVariant::neutral;
    CoreBannerEmphasis emphasis = CoreBannerEmphasis::weak;
    /// Restyled in the banner's colours; its own style's set fields win.
    std::optional<Button> action{};
    bool showIcon = true;
    std::optional<CoreBannerStyle> style{};
  };
  explicit Banner(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
