#include "engine/foundation/change_notifier.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/foundation/key.hpp"
#include "engine/foundation/matrix4.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace tarvik::engine {
namespace {

class Counter : public ChangeNotifier {
 public:
  void bump() { notifyListeners(); }
};

TEST(ChangeNotifier, ListenersAddedOrRemovedDuringNotifyFollowTheCopiedList) {
  Counter c;
  std::vector<std::string> calls;
  Subscription second;
  Subscription late;
  Subscription first = c.addListener([&] {
    calls.push_back("first");
    second.cancel();  // removed before it runs: not called
    if (!late.active()) late = c.addListener([&] { calls.push_back("late"); });
  });
  second = c.addListener([&] { calls.push_back("second"); });
  c.bump();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  calls.clear();
  c.bump();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(ChangeNotifier, NestedRoundsAndRemovalsKeepOrderAndSkipTheRemoved) {
  Counter c;
  std::vector<std::string> calls;
  Subscription a, b, d;
  bool nested = false;
  a = c.addListener([&] {
    calls.push_back("a");
    if (nested) return;
    nested = true;
    c.bump();  // an inner round sees the same list
    a.cancel();
  });
  b = c.addListener([&] {
    calls.push_back("b");
    d.cancel();
    EXPECT_TRUE(c.hasListeners());
  });
  d = c.addListener([&] { calls.push_back("d"); });
  c.bump();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "a", "b", "b"}));
  calls.clear();
  c.bump();
  EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
  b.cancel();
  EXPECT_FALSE(c.hasListeners());
}

TEST(ChangeNotifier, ListenerMayDestroyTheNotifier) {
  auto c = std::make_unique<Counter>();
  int later = 0;
  Subscription first = c->addListener([&] { c.reset(); });
  Subscription second = c->addListener([&] { ++later; });
  c->bump();
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(later, 0);  // gone with its notifier
  first.cancel();
  second.cancel();
}

TEST(ChangeNotifier, HandleUnregistersAndOutlivesTheNotifier) {
  int calls = 0;
  Subscription keep;
  {
    Counter c;
    {
      Subscription s = c.addListener([&] { ++calls; });
      c.bump();
    }
    c.bump();
    EXPECT_FALSE(c.hasListeners());
    keep = c.addListener([&] { ++calls; });
  }
  keep.cancel();  // the notifier is gone; cancelling is harmless
  EXPECT_EQ(calls, 1);
}

TEST(ChangeNotifier, DisposedNotifierRefusesListeners) {
  Counter c;
  c.dispose();
  EXPECT_THROW((void)c.addListener([] {}), platform::StateError);
  EXPECT_THROW(c.bump(), platform::StateError);
}

TEST(ValueNotifier, NotifiesOnlyOnRealChange) {
  ValueNotifier<int> v(1);
  int calls = 0;
  auto s = v.addListener([&] { ++calls; });
  v.setValue(1);
  v.setValue(2);
  v.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(v.value(), 2);
}

TEST(ValueNotifier, IsOneListenableThroughEitherInterface) {
  ValueNotifier<int> v(1);
  Listenable& plain = v;
  ValueListenable<int>& valued = v;
  EXPECT_EQ(&static_cast<Listenable&>(valued), &plain);
  int calls = 0;
  auto a = plain.addListener([&] { ++calls; });
  auto b = valued.addListener([&] { ++calls; });
  v.setValue(2);
  EXPECT_EQ(calls, 2);
}

TEST(Key, EqualityByTypeValueAndIdentity) {
  int a = 0, b = 0;
  struct Case {
    Key x, y;
    bool equal;
  };
  const Case cases[] = {
      {ValueKey("a"), ValueKey(std::string("a")), true},
      {ValueKey("a"), ValueKey("b"), false},
      {ValueKey(1), ValueKey(1), true},
      {ValueKey(1), ValueKey(1L), false},  // different types
      {ObjectKey(&a), ObjectKey(&a), true},
      {ObjectKey(&a), ObjectKey(&b), false},
      {Key(), Key(), true},
      {Key(), ValueKey(0), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.x == c.y, c.equal) << c.x.describe() << " vs " << c.y.describe();
    if (c.equal) {
      EXPECT_EQ(c.x.hash(), c.y.hash());
    }
  }
}

TEST(Matrix4, InverseUndoesRotationScaleAndTranslation) {
  Matrix4 m = Matrix4::translationValues(10, -4);
  m.rotateZ(0.7);
  m.scale(2, 3);
  auto inv = m.inverted();
  ASSERT_TRUE(inv);
  const Offset p{3, 5};
  const Offset back = inv->transformPoint(m.transformPoint(p));
  EXPECT_NEAR(back.dx, 3, 1e-9);
  EXPECT_NEAR(back.dy, 5, 1e-9);
  EXPECT_FALSE(Matrix4::diagonal3Values(0, 1).inverted());
}

TEST(Matrix4, PerspectiveMapsAndUnmapsPointsOfThePlane) {
  Matrix4 m;
  m.setEntry(3, 2, 0.002);
  m.multiply(Matrix4::rotationY(0.6));
  EXPECT_FALSE(m.isAffine2D());
  for (Offset p : {Offset{0, 0}, Offset{100, 40}, Offset{-50, 80}}) {
    const Offset q = m.transformPoint(p);
    auto back = m.inverseTransformPoint(q);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->dx, p.dx, 1e-6);
    EXPECT_NEAR(back->dy, p.dy, 1e-6);
  }
  // The perspective divide changes y as x moves along the turned plane.
  EXPECT_GT(std::abs(m.transformPoint({100, 100}).dy - 100), 5);
}

TEST(RRect, ContainsRespectsEachCorner) {
  const RRect r = RRect::fromRectAndCorners(Rect::fromLTWH(0, 0, 100, 100), Radius::circular(40), Radius::circular(0),
                                            Radius::circular(10), Radius::circular(0));
  EXPECT_FALSE(r.contains({2, 2}));   // cut by the 40 top-left corner
  EXPECT_TRUE(r.contains({98, 2}));   // sharp top-right corner
  EXPECT_FALSE(r.contains({99.5, 99.5}));
  EXPECT_TRUE(r.contains({50, 50}));
}

}  // namespace
}  // namespace tarvik::engine
