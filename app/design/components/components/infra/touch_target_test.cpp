#include "app/design/components/components/infra/touch_target.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tarvik::kit {
namespace touch_target_test {

using engine::Offset;

/// A fixed-size box that remembers where a hit test reached it.
class RenderProbe final : public engine::RenderBox {
 public:
  RenderProbe(engine::Size size, std::optional<Offset>* reached) : fixed_(size), reached_(reached) {}
  bool sizedByParent() const override { return true; }

 protected:
  void performResize() override { setSize(constraints().constrain(fixed_)); }
  void performLayout() override {}
  bool hitTestSelf(Offset position) override {
    *reached_ = position;
    return true;
  }

 private:
  engine::Size fixed_;
  std::optional<Offset>* reached_;
};

class Probe final : public engine::LeafRenderObjectWidget {
 public:
  Probe(engine::Size size, std::optional<Offset>* reached) : size_(size), reached_(reached) {}
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderProbe>(size_, reached_);
  }

 private:
  engine::Size size_;
  std::optional<Offset>* reached_;
};

/// A probe of `size` under a touch target, placed with its top-left corner at `origin`.
struct Fixture {
  Fixture(engine::Size size, double minimum) {
    tester.pumpWidget(engine::Stack(
        {.children = {engine::Positioned({.left = origin.dx,
                                           .top = origin.dy,
                                           .child = TouchTarget({.minimum = minimum, .child = Probe(size, &reached)})})}}));
  }
  /// Whether the target is hit at `local` (relative to the probe), and where the probe saw it.
  bool hits(Offset local) {
    reached.reset();
    const auto path = tester.hitTest(origin + local);
    return std::any_of(path.begin(), path.end(), [](auto* r) { return dynamic_cast<RenderTouchTarget*>(r); });
  }
  const Offset origin{100, 100};
  engine::WidgetTester tester;
  std::optional<Offset> reached;
};

TEST(TouchTarget, SmallBoxIsHitWithinTheMinimumSquareAndTheChildSeesItsNearestPoint) {
  Fixture f({16, 16}, 24);
  struct Case {
    Offset at;
    bool hit;
    std::optional<Offset> childSees;
  };
  for (const Case& c : {Case{{-4, -4}, true, Offset{0, 0}},
                        Case{{19.9, 8}, true, Offset{15.99, 8}},
                        Case{{20, 8}, false, std::nullopt},  // the right edge lies outside
                        Case{{-4.1, 0}, false, std::nullopt},
                        Case{{8, 19.99}, true, Offset{8, 15.99}},
                        Case{{8, 8}, true, Offset{8, 8}}}) {
    SCOPED_TRACE(testing::Message() << "at " << c.at.dx << ", " << c.at.dy);
    EXPECT_EQ(f.hits(c.at), c.hit);
    ASSERT_EQ(f.reached.has_value(), c.childSees.has_value());
    if (c.childSees) {
      EXPECT_NEAR(f.reached->dx, c.childSees->dx, 1e-9);
      EXPECT_NEAR(f.reached->dy, c.childSees->dy, 1e-9);
    }
  }
}

TEST(TouchTarget, BoxAtLeastTheMinimumHitTestsLikeItsChild) {
  Fixture f({30, 30}, 24);
  EXPECT_FALSE(f.hits({-0.5, 10}));
  EXPECT_FALSE(f.hits({30, 10}));
  EXPECT_TRUE(f.hits({29.5, 29.5}));
  EXPECT_EQ(*f.reached, (Offset{29.5, 29.5})) << "no clamping without a reach";
}

TEST(TouchTarget, EmptyBoxIsNeverHit) {
  Fixture f({0, 16}, 24);
  EXPECT_FALSE(f.hits({0, 8}));
  EXPECT_FALSE(f.hits({-4, 8}));
}

TEST(TouchTarget, ANewMinimumTakesEffectOnTheSameBox) {
  Fixture f({16, 16}, 24);
  auto& box = f.tester.renderObjectAs<RenderTouchTarget>(engine::find::byType<TouchTarget>());
  f.tester.pumpWidget(engine::Stack(
      {.children = {engine::Positioned(
           {.left = 100, .top = 100, .child = TouchTarget({.minimum = 40, .child = Probe({16, 16}, &f.reached)})})}}));
  EXPECT_EQ(&box, &f.tester.renderObjectAs<RenderTouchTarget>(engine::find::byType<TouchTarget>()));
  EXPECT_EQ(box.minimum(), 40);
  EXPECT_TRUE(f.hits({-12, -12}));
  EXPECT_FALSE(f.hits({-12.5, 0}));
}

}  // namespace touch_target_test
}  // namespace tarvik::kit
