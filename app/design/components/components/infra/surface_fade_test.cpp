#include "app/design/components/components/infra/surface_fade.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarvik::kit::surface_fade_test {

/// An animation the test moves by hand.
class ManualAnimation final : public engine::Animation<double> {
 public:
  double value() const override { return value_; }
  engine::AnimationStatus status() const override { return engine::AnimationStatus::forward; }
  platform::Subscription addListener(std::function<void()> listener) override {
    return notifier_.listen(std::move(listener));
  }
  platform::Subscription addStatusListener(std::function<void(engine::AnimationStatus)>) override { return {}; }
  void set(double v) {
    value_ = v;
    notifier_.ping();
  }

 private:
  struct Notifier final : engine::ChangeNotifier {
    platform::Subscription listen(std::function<void()> f) { return addListener(std::move(f)); }
    void ping() { notifyListeners(); }
  };
  double value_ = 0;
  Notifier notifier_;
};

/// A fading panel holding one surface that claims the fade while `claim` is set, and
/// records the fade opacity each build hands it.
struct Panel {
  engine::WidgetTester t{{200, 200}};
  std::shared_ptr<ManualAnimation> animation = std::make_shared<ManualAnimation>();
  std::vector<std::optional<double>> received;
  bool claim = true;

  void show() {
    t.pumpWidget(SurfaceFadeHost(
        {.animation = animation,
         .child = engine::Builder({.builder = [this](engine::BuildContext& context) -> engine::WidgetRef {
           const SurfaceFadeScope* scope = SurfaceFadeScope::maybeOf(context);
           if (!scope) return engine::SizedBox({});
           return SurfaceFadeAdopter({.scope = scope,
                                      .claim = claim,
                                      .builder = [this](engine::BuildContext&, std::optional<double> f) {
                                        received.push_back(f);
                                        return engine::WidgetRef(engine::Builder({.builder = [](engine::BuildContext& inner) {
                                          EXPECT_EQ(SurfaceFadeScope::maybeOf(inner), nullptr)
                                              << "surfaces inside a claiming one see no fade";
                                          return engine::WidgetRef(engine::SizedBox({.width = 20, .height = 20}));
                                        }}));
                                      }});
         }})}));
  }
  double panelOpacity() {
    return t.renderObjectAs<engine::RenderOpacity>(engine::find::byType<engine::Opacity>()).opacity();
  }
};

TEST(SurfaceFade, AClaimKeepsThePanelOpaqueAndHandsTheProgressToTheSurface) {
  Panel p;
  p.animation->set(0.3);
  p.show();
  p.t.pump();
  EXPECT_EQ(p.panelOpacity(), 1.0);
  EXPECT_EQ(p.received.back(), 0.3);

  p.animation->set(0);
  p.t.pump();
  EXPECT_EQ(p.panelOpacity(), 0.0) << "at 0 the panel is transparent even with a claim";
  EXPECT_EQ(p.received.back(), 0.0);
}

TEST(SurfaceFade, ReleasingTheLastClaimMidAnimationFallsBackAtOnce) {
  Panel p;
  p.animation->set(0.4);
  p.show();
  p.t.pump();
  EXPECT_EQ(p.panelOpacity(), 1.0);

  p.claim = false;
  p.show();
  p.t.pump();
  EXPECT_DOUBLE_EQ(p.panelOpacity(), 0.4);
  EXPECT_EQ(p.received.back(), std::nullopt) << "no claim, no fade opacity";

  p.claim = true;
  p.show();
  p.t.pump();
  EXPECT_EQ(p.panelOpacity(), 1.0);

  // Removing the surface releases its claim too.
  p.t.pumpWidget(SurfaceFadeHost({.animation = p.animation, .child = engine::SizedBox({})}));
  p.t.pump();
  EXPECT_DOUBLE_EQ(p.panelOpacity(), 0.4);
}

TEST(SurfaceFade, ClaimsAfterTheHostIsGoneChangeNothing) {
  SurfaceFadeClaims claims;
  int heard = 0;
  auto listening = claims.addListener([&] { ++heard; });
  claims.claim();
  claims.claim();
  claims.release();
  EXPECT_EQ(heard, 1) << "only the first claim and the last release notify";
  claims.release();
  EXPECT_EQ(heard, 2);
  claims.dispose();
  claims.claim();
  claims.release();
  claims.release();
  EXPECT_EQ(claims.count(), 0);
  EXPECT_EQ(heard, 2);

  Panel p;
  p.animation->set(0.5);
  p.show();
  p.t.pumpWidget(engine::SizedBox({}));  // host and adopter go in one frame
  p.t.pump();
}

TEST(SurfaceFade, FadeBoxAlphaCompositingAndSemantics) {
  struct Case {
    double progress;
    int alpha;
    bool composites;
  };
  for (const auto& c : {Case{0.5, 128, true}, Case{1, 255, false}, Case{0, 0, false}, Case{1.7, 255, false},
                        Case{-0.2, 0, false}, Case{0.002, 1, true}}) {
    engine::WidgetTester t({100, 100});
    t.pumpWidget(engine::Center({.child = SurfaceFadeBox(
                                     {.progress = c.progress,
                                      .child = engine::Semantics({.properties = {.label = "inside"},
                                                                  .child = engine::SizedBox({.width = 10, .height = 10})})})}));
    auto& box = dynamic_cast<RenderSurfaceFadeBox&>(
        *t.renderObject(engine::find::byType<engine::Semantics>()).parent());
    EXPECT_EQ(box.alpha(), c.alpha) << c.progress;
    EXPECT_EQ(box.needsCompositing(), c.composites) << c.progress;
    EXPECT_EQ(t.binding().semanticsOwner().findByLabel("inside").empty(), c.alpha == 0) << c.progress;
  }
}

TEST(SurfaceFade, FadeShadowsScalesAlphaOnly) {
  const std::vector<engine::BoxShadow> shadows{
      {.color = engine::Color(0xFF102030), .offset = {1, 2}, .blurRadius = 4, .spreadRadius = -1},
      {.color = engine::Color(0x80000000), .offset = {0, 8}, .blurRadius = 24}};
  const auto half = fadeShadows(shadows, 0.5);
  ASSERT_EQ(half.size(), 2u);
  EXPECT_EQ(half[0].color, engine::Color(0x80102030));
  EXPECT_EQ(half[1].color.alpha(), 64);
  EXPECT_EQ(half[0].offset, shadows[0].offset);
  EXPECT_EQ(half[0].blurRadius, 4);
  EXPECT_EQ(half[0].spreadRadius, -1);
  EXPECT_EQ(fadeShadows(shadows, std::nullopt), shadows);
  EXPECT_EQ(fadeShadows(shadows, 1.0), shadows);
}

}  // namespace tarvik::kit::surface_fade_test
