#include "app/views/tarvik_alert.hpp"

#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tarvik::views {
namespace alert_test {

using engine::Color;
using Blend = TarvikAlertGradientTransform;

TEST(TarvikAlertGradientTransform, BlendRoundsEachTermTo8Bits) {
  struct Case {
    std::uint32_t top, bottom;
    double t;
    std::uint32_t want;
  };
  for (const Case& c : std::vector<Case>{
           {0xFF4395F5, 0xFF1D2025, 0.0, 0xFF1D2025},   // t = 0: the bottom colour
           {0xFF4395F5, 0xFF1D2025, 1.0, 0xFF4395F5},   // t = 1: the top colour
           {0x804395F5, 0x001D2025, 1.0, 0xFF4395F5},   // the result is always opaque
           {0xFFFFFFFF, 0xFF000000, 0.5, 0xFF808080},   // α = 128, 127.5 rounds away from zero
       }) {
    EXPECT_EQ(Blend::blend(Color(c.top), Color(c.bottom), c.t), Color(c.want)) << c.t;
  }
  // t = 0.2: α = 51, e = 0.8; red = N(0x31 × 0.2) + N(0x1D × 0.8) = 10 + 23.
  EXPECT_EQ(Blend::blend(Color(0xFF3182F6), Color(0xFF1D2025), 0.2),
            Color::fromARGB(255, 10 + 23, 26 + 26, 49 + 30));
  // The two terms are rounded on their own and the sum clamped: 255 × 0.7 → 179, 255 ×
  // (1 − 179/255) → 76, 255 in all.
  EXPECT_EQ(Blend::blend(Color(0xFFFFFFFF), Color(0xFFFFFFFF), 0.7), Color(0xFFFFFFFF));
}

TEST(TarvikAlertGradientTransform, TurnsAndStretchesAboutTheCentre) {
  const auto apply = [](const engine::Matrix4& m, engine::Offset p) {
    return engine::Offset{m.entry(0, 0) * p.dx + m.entry(0, 1) * p.dy + m.entry(0, 3),
                          m.entry(1, 0) * p.dx + m.entry(1, 1) * p.dy + m.entry(1, 3)};
  };
  struct Case {
    const char* name;
    std::optional<double> angle;
    engine::Rect box;
    double phi, scale;
  };
  for (const Case& c : std::vector<Case>{
           {"square diagonal", std::nullopt, {0, 0, 100, 100}, std::numbers::pi / 4, std::sqrt(2.0)},
           {"wide diagonal", std::nullopt, {10, 20, 410, 120}, std::atan2(100.0, 400.0),
            (std::cos(std::atan2(100.0, 400.0)) * 100 + 400 * std::sin(std::atan2(100.0, 400.0))) / 100},
           {"no angle", 0.0, {0, 0, 80, 40}, 0, 1},
           {"quarter turn", 90.0, {0, 0, 80, 40}, std::numbers::pi / 2, 2},
           {"height 0", std::nullopt, {5, 5, 105, 5}, 0, 1},
           {"height 0 with an angle", 30.0, {0, 0, 60, 0}, std::numbers::pi / 6, 1},
       }) {
    SCOPED_TRACE(c.name);
    const engine::Matrix4 m = TarvikAlertGradientTransform{c.angle}.transform(c.box);
    const engine::Offset centre = c.box.center();
    const engine::Offset fixed = apply(m, centre);
    EXPECT_NEAR(fixed.dx, centre.dx, 1e-9);
    EXPECT_NEAR(fixed.dy, centre.dy, 1e-9);
    const engine::Offset moved = apply(m, centre + engine::Offset{1, 0});
    EXPECT_NEAR(moved.dx - centre.dx, c.scale * std::cos(c.phi), 1e-9);
    EXPECT_NEAR(moved.dy - centre.dy, c.scale * std::sin(c.phi), 1e-9);
  }
}

TEST(TarvikAlertTone, TextFormsAndGradientStops) {
  EXPECT_EQ(toString(TarvikAlertTone::info), "TarvikAlertTone.info");
  EXPECT_EQ(toString(TarvikAlertTone::danger), "TarvikAlertTone.danger");
  // The top stop has no glow: the accent at 0.07 over the base alone.
  for (const auto tone : {TarvikAlertTone::info, TarvikAlertTone::success, TarvikAlertTone::warning,
                          TarvikAlertTone::danger}) {
    const auto colors = tarvikAlertGradientColors(tone);
    const auto& style = tarvikAlertToneStyle(tone);
    EXPECT_EQ(colors[3], Blend::blend(style.accent, Color(0xFF1D2025), 0.07)) << toString(tone);
    EXPECT_EQ(colors[0], Blend::blend(style.accent, Blend::blend(style.glow, Color(0xFF1D2025), 0.2), 0.07));
  }
}

// Four tones with and without an action, a long message wrapping under the title.
TEST(TarvikAlertGoldens, FourTonesWithAndWithoutAction) {
  struct Row {
    TarvikAlertTone tone;
    const char* title;
    const char* message;
    const char* action;
  };
  const std::vector<Row> rows{
      {TarvikAlertTone::info, "파일이 디스크에서 바뀌었어요", "다시 불러오면 편집 중인 내용은 사라져요.", "다시 불러오기"},
      {TarvikAlertTone::info, "알림", "저장할 때마다 다시 확인해요.", nullptr},
      {TarvikAlertTone::success, "배포를 마쳤어요", "운영 환경에 새 버전이 올라갔어요.", "열기"},
      {TarvikAlertTone::success, "저장했어요", nullptr, nullptr},
      {TarvikAlertTone::warning, "언어 서버가 멈췄어요", "진단이 잠시 보이지 않을 수 있어요.", "다시 시작"},
      {TarvikAlertTone::warning, "권한이 필요해요", "이 폴더는 읽기 전용으로 열렸어요. 쓰려면 권한을 바꿔 주세요.", nullptr},
      {TarvikAlertTone::danger, "저장하지 못했어요", "lib/main.dart: 디스크의 내용이 그 사이 바뀌었어요.", "다시 시도"},
      {TarvikAlertTone::danger, "연결이 끊겼어요", nullptr, nullptr},
  };
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    const engine::Size size{600, 700};
    engine::WidgetTester t(size);
    engine::WidgetList alerts;
    for (const Row& r : rows) {
      alerts.push_back(TarvikAlert(
          {.title = r.title,
           .message = r.message ? std::optional<std::string>(r.message) : std::nullopt,
           .tone = r.tone,
           .action = r.action ? engine::WidgetRef(TarvikButton({.label = r.action, .onPressed = [] {}, .height = 32})) : nullptr}));
    }
    t.pumpWidget(look_test::lookPage(
        engine::SizedBox({.width = 560,
                          .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                   .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                   .spacing = 12,
                                                   .children = std::move(alerts)})}),
        scale, size));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "tarvik_alerts", scale);
  }
}

}  // namespace alert_test
}  // namespace tarvik::views
