#pragma once

// Pieces every device frame shares: the resolved stroke, button and status-bar records,
// the painters and the screen clip, and the media data that framed content sees.

#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"
#include "app/design/core/component/contracts/mockup/mockup_status_bar_layout.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/flex.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/media_query.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::kit {

class ThemeData;

/// A stroke along a rounded rectangle, in the coordinates of the stack that draws it. It
/// has a colour, a gradient, or both (the gradient is drawn over the colour's place).
struct ResolvedMockupStroke {
  engine::Rect rect{};
  engine::BorderRadius radius{};
  double width = 0;
  std::optional<engine::Color> color{};
  std::optional<engine::Gradient> gradient{};
  bool operator==(const ResolvedMockupStroke&) const = default;
};

/// A side button in body coordinates, shaded along its length and across its depth.
struct ResolvedMockupButton {
  engine::Rect rect{};
  engine::Gradient lengthGradient{};
  engine::Gradient depthGradient{};
  bool operator==(const ResolvedMockupButton&) const = default;
};

struct ResolvedMockupStatusBarText {
  std::string text{};
  engine::TextStyle style{};
  double gap = 0;  ///< space after the item
  bool operator==(const ResolvedMockupStatusBarText&) const = default;
};

struct ResolvedMockupStatusBarGlyph {
  engine::Size size{};
  /// Shared so that a rebuilt bar hands the painter the same path object.
  std::shared_ptr<const engine::Path> path{};
  engine::Color color{};
  double gap = 0;
};

struct ResolvedMockupStatusBarBattery {
  engine::Size size{};
  ResolvedMockupStroke outlineStroke{};
  engine::Rect levelRect{};
  engine::BorderRadius levelRadius{};
  engine::Color levelColor{};
  engine::Rect capRect{};
  std::shared_ptr<const engine::Path> capPath{};
  engine::Color capColor{};
  double gap = 0;
};

using ResolvedMockupStatusBarItem =
    std::variant<ResolvedMockupStatusBarText, ResolvedMockupStatusBarGlyph, ResolvedMockupStatusBarBattery>;

struct ResolvedMockupStatusBarGroup {
  engine::Rect rect{};
  engine::MainAxisAlignment mainAxisAlignment = engine::MainAxisAlignment::start;
  /// Where the group's row sits in `rect` when it is narrower or wider.
  engine::Alignment alignment = engine::Alignment::center();
  std::vector<ResolvedMockupStatusBarItem> items{};
};

/// A device's fake status bar, in screen coordinates.
struct ResolvedMockupStatusBar {
  engine::Rect rect{};
  ResolvedMockupStatusBarGroup leading{};
  ResolvedMockupStatusBarGroup trailing{};
};

/// `rect` with every coordinate multiplied by `factor`.
engine::Rect mockupScaledRect(const MockupRect& rect, double factor);
/// Circular corners of half the rectangle's shorter side.
engine::BorderRadius mockupPillRadius(const engine::Rect& rect);
/// Measured corner radii as circular corners, each grown by `outset`.
engine::BorderRadius profileRadius(const MockupCorners& corners, double outset = 0);

/// The status-bar geometry in toolkit values: every length × `scale`, texts in `textStyle`
/// with its size and letter spacing taken as points (× the layout's point scale and
/// `scale`), glyphs and the battery level in `iconColor`.
ResolvedMockupStatusBar resolveMockupStatusBar(const CoreMockupStatusBarLayout& layout, engine::Color outlineColor,
                                               engine::Color capColor, engine::Color iconColor,
                                               const CoreTextStyle& textStyle, const ThemeData& theme,
                                               double scale);

/// What framed content sees as its window: the surrounding media data (defaults without
/// one) with the screen's size and safe area. The frame's own insets never reach it: view
/// insets and system-gesture insets are zero.
engine::MediaQueryData mockupFramedMediaData(const engine::MediaQueryData* surrounding, engine::Size size,
                                             engine::EdgeInsets safeArea,
                                             std::optional<double> devicePixelRatio = std::nullopt,
                                             std::vector<engine::DisplayFeature> displayFeatures = {});

/// Strokes a stroke's rounded rectangle, grown by half the width when `outside`, shrunk by
/// it otherwise, so the whole line lies on the chosen side of the edge.
class MockupStrokePainter final : public engine::CustomPainter {
 public:
  MockupStrokePainter(ResolvedMockupStroke stroke, bool outside) : stroke_(std::move(stroke)), outside_(outside) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  ResolvedMockupStroke stroke_;
  bool outside_;
};

/// Fills one path in one colour.
class MockupGlyphPainter final : public engine::CustomPainter {
 public:
  MockupGlyphPainter(std::shared_ptr<const engine::Path> path, engine::Color color)
      : path_(std::move(path)), color_(color) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override;
  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override;

 private:
  std::shared_ptr<const engine::Path> path_;
  engine::Color color_;
};

/// Clips a screen to its rounded corners.
class MockupScreenMask final : public engine::CustomClipper<engine::RRect> {
 public:
  explicit MockupScreenMask(engine::BorderRadius radius) : radius_(radius) {}
  engine::RRect getClip(engine::Size size) const override;
  bool shouldReclip(const engine::CustomClipper<engine::RRect>& oldClipper) const override;

 private:
  engine::BorderRadius radius_;
};

/// `child` placed at `rect` in the kit stack holding it.
engine::WidgetRef mockupPositioned(const engine::Rect& rect, engine::WidgetRef child, engine::Key key = {});
/// A box at `rect` (in the coordinates of the kit stack holding it) filled with `gradient`
/// when given, else with `color`.
engine::WidgetRef mockupPart(const engine::Rect& rect, const engine::BorderRadius& radius, engine::Color color,
                             std::optional<engine::Gradient> gradient = std::nullopt, engine::Key key = {});
/// A stroke filling the stack it is placed in.
engine::WidgetRef mockupRim(const ResolvedMockupStroke& stroke, bool outside = false);
/// The status bar's parts for a kit stack over the screen: a strip in `screenColor` that
/// hides content behind the texts, then the leading and trailing groups. Texts never wrap,
/// ignore the platform's text scaling and may overflow their group's box.
engine::WidgetList mockupStatusBarParts(const ResolvedMockupStatusBar& bar, engine::Color screenColor);

}  // namespace tarvik::kit
