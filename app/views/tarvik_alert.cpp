#include "app/views/tarvik_alert.hpp"

#include "app/views/tarvik_artwork.hpp"
#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/overlay/alert.hpp"

#include "engine/painting/decoration.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik::views {

namespace {

constexpr double kAlertRadius = 14;
constexpr engine::Color kAlertBase(0xFF1D2025);
constexpr std::array<double, 4> kAlertStrengths{0.2, 0.11, 0.036, 0.0};
constexpr std::array<double, 4> kAlertStops{0.0, 0.16667, 0.36667, 0.56667};

const std::array<TarvikAlertToneStyle, 4> kAlertTones{{
    {engine::Color(0xFF4395F5), engine::Color(0xFF4395F5), engine::Color(0xFF3182F6), "i", "", CoreAlertVariant::info},
    {engine::Color(0xFF35A759), engine::Color(0xFF14C37E), engine::Color(0xFF14C37E), "", "check",
     CoreAlertVariant::success},
    {engine::Color(0xFFE7A719), engine::Color(0xFFE7A719), engine::Color(0xFFFF9F1A), "!", "",
     CoreAlertVariant::warning},
    {engine::Color(0xFFFA574E), engine::Color(0xFFFD9286), engine::Color(0xFFF04452), "", "x",
     CoreAlertVariant::destructive},
}};

engine::RRect alertShape(engine::Size size) {
  return engine::RRect::fromRectAndRadius({0, 0, size.width, size.height}, engine::Radius::circular(kAlertRadius));
}

class AlertGradientPainter final : public engine::CustomPainter {
 public:
  explicit AlertGradientPainter(TarvikAlertTone tone) : tone_(tone) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    const engine::Rect box{0, 0, size.width, size.height};
    const auto colors = tarvikAlertGradientColors(tone_);
    engine::Shader shader = engine::createShader(
        engine::LinearGradient{.begin = engine::Alignment::bottomCenter(),
                               .end = engine::Alignment::topCenter(),
                               .colors = {colors.begin(), colors.end()},
                               .stops = {kAlertStops.begin(), kAlertStops.end()}},
        box);
    shader.transform = TarvikAlertGradientTransform{}.transform(box);
    canvas.drawRRect(alertShape(size), engine::Paint{.shader = shader});
  }
  bool shouldRepaint(const engine::CustomPainter& old) const override {
    return static_cast<const AlertGradientPainter&>(old).tone_ != tone_;
  }

 private:
  TarvikAlertTone tone_;
};

class AlertOutlinePainter final : public engine::CustomPainter {
 public:
  explicit AlertOutlinePainter(engine::Color color) : color_(color) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    canvas.drawRRect(alertShape(size).deflate(0.5), engine::Paint::stroke(color_, 1));
  }
  bool shouldRepaint(const engine::CustomPainter& old) const override {
    return static_cast<const AlertOutlinePainter&>(old).color_ != color_;
  }

 private:
  engine::Color color_;
};

}  // namespace

std::string toString(TarvikAlertTone tone) {
  static constexpr std::array<std::string_view, 4> kNames{"info", "success", "warning", "danger"};
  return "TarvikAlertTone." + std::string(kNames.at(static_cast<std::size_t>(tone)));
}

const TarvikAlertToneStyle& tarvikAlertToneStyle(TarvikAlertTone tone) {
  return kAlertTones.at(static_cast<std::size_t>(tone));
}

engine::Matrix4 TarvikAlertGradientTransform::transform(const engine::Rect& box) const {
  const double w = box.width();
  const double h = box.height();
  const double phi = angle ? *angle * std::numbers::pi / 180 : std::atan2(h, w);
  const double c = h != 0 ? (std::cos(phi) * h + w * std::sin(phi)) / h : 1;
  const engine::Offset centre = box.center();
  engine::Matrix4 m = engine::Matrix4::translationValues(centre.dx, centre.dy);
  m.rotateZ(phi);
  m.scale(c, c, 1);
  m.translate(-centre.dx, -centre.dy);
  return m;
}

engine::Color TarvikAlertGradientTransform::blend(engine::Color top, engine::Color bottom, double t) {
  const double alpha = std::round(t * 255);
  const double e = 1 - alpha / 255;
  const auto channel = [&](int a, int b) {
    return static_cast<int>(std::clamp(std::round(a * t) + std::round(b * e), 0.0, 255.0));
  };
  return engine::Color::fromARGB(255, channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                                 channel(top.blue(), bottom.blue()));
}

std::array<engine::Color, 4> tarvikAlertGradientColors(TarvikAlertTone tone) {
  const TarvikAlertToneStyle& style = tarvikAlertToneStyle(tone);
  std::array<engine::Color, 4> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const engine::Color lit = TarvikAlertGradientTransform::blend(style.glow, kAlertBase, kAlertStrengths[i]);
    out[i] = TarvikAlertGradientTransform::blend(style.accent, lit, 0.07);
  }
  return out;
}

engine::WidgetRef tarvikAlertSurface(TarvikAlertTone tone, engine::WidgetRef child) {
  const TarvikAlertToneStyle& style = tarvikAlertToneStyle(tone);
  return engine::CustomPaint(
      {.painter = std::make_shared<AlertGradientPainter>(tone),
       .foregroundPainter = std::make_shared<AlertOutlinePainter>(style.accent.withOpacity(0.16)),
       .child = engine::ClipRRect({.borderRadius = engine::BorderRadius::circular(kAlertRadius), .child = std::move(child)})});
}

engine::WidgetRef tarvikAlertGlyphDisc(TarvikAlertTone tone) {
  const TarvikAlertToneStyle& style = tarvikAlertToneStyle(tone);
  engine::WidgetRef glyph;
  if (!style.letter.empty()) {
    engine::TextStyle text = tarvikFontStyle(kTarvikPretendard);
    text.fontSize = 16;
    text.height = 1.0;
    text.fontWeight = engine::FontWeight::w700;
    text.color = engine::Color(0xFF0D1013);
    glyph = engine::Text({.text = std::string(style.letter), .style = text, .textScaleFactor = 1.0});
  } else {
    glyph = tarvikArtworkPicture("assets/alerts/" + std::string(style.picture) + ".svg", 16, 16);
  }
  return engine::Container({.width = 28,
                            .height = 28,
                            .decoration = engine::BoxDecoration{.color = style.accent, .shape = engine::BoxShape::circle},
                            .child = engine::Center({.child = std::move(glyph)})});
}

engine::WidgetRef TarvikAlert::build(engine::BuildContext&) const {
  const TarvikAlertToneStyle& tone = tarvikAlertToneStyle(props.tone);
  const CoreAlertStyle style{
      .backgroundColor = CoreColor(0x00000000),
      .titleColor = CoreColor(tone.title.value),
      .borderWidth = 0,
      .borderRadius = CoreBorderRadius::circular(kAlertRadius),
      .titleStyle = CoreTextStyle{.fontWeight = 600},
      .descriptionStyle = CoreTextStyle{.fontWeight = 400, .color = CoreColor(0xFFB1B5BA)},
  };
  return tarvikAlertSurface(props.tone, kit::Alert({.title = props.title,
                                                    .description = props.message,
                                                    .variant = tone.kitVariant,
                                                    .layout = CoreAlertLayout::stacked,
                                                    .icon = tarvikAlertGlyphDisc(props.tone),
                                                    .action = props.action,
                                                    .style = style}));
}

}  // namespace tarvik::views
