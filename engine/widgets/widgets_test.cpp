#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

TEST(Widgets, LayoutBuilderBuildsFromTheConstraints) {
  WidgetTester t({300, 200});
  std::vector<double> widths;
  auto tree = [&](double width) {
    return Center({.child = SizedBox({.width = width,
                                      .child = LayoutBuilder({.builder = [&](BuildContext&, const BoxConstraints& c) -> WidgetRef {
                                        widths.push_back(c.maxWidth);
                                        return Text(c.maxWidth > 150 ? "wide" : "narrow");
                                      }})})});
  };
  t.pumpWidget(tree(200));
  EXPECT_TRUE(t.exists(find::text("wide")));
  t.pumpWidget(tree(100));
  EXPECT_TRUE(t.exists(find::text("narrow")));
  EXPECT_EQ(widths, (std::vector<double>{200, 100}));
}

class Corners final : public MultiChildLayoutDelegate {
 public:
  void performLayout(Size size) override {
    const Size a = layoutChild("a", BoxConstraints::loose(size));
    positionChild("a", {0, 0});
    const Size b = layoutChild("b", BoxConstraints::tight({a.width * 2, 10}));
    positionChild("b", {size.width - b.width, size.height - b.height});
  }
  bool shouldRelayout(const MultiChildLayoutDelegate&) const override { return false; }
};

TEST(Widgets, CustomMultiChildLayoutPlacesChildrenById) {
  WidgetTester t({200, 100});
  t.pumpWidget(CustomMultiChildLayout({.delegate = std::make_shared<Corners>(),
                                       .children = {LayoutId({.id = "b", .child = SizedBox({.key = ValueKey("b")})}),
                                                    LayoutId({.id = "a", .child = SizedBox({.key = ValueKey("a"), .width = 30, .height = 20})})}}));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("a"))), Rect::fromLTWH(0, 0, 30, 20));
  EXPECT_EQ(t.getRect(find::byKey(ValueKey("b"))), Rect::fromLTWH(140, 90, 60, 10));
}

class DarkMode final : public ChangeNotifier {
 public:
  void toggle() {
    dark = !dark;
    notifyListeners();
  }
  bool dark = false;
};

TEST(Widgets, InheritedNotifierRebuildsDependantsOnNotify) {
  WidgetTester t;
  DarkMode model;
  int builds = 0;
  t.pumpWidget(InheritedNotifier<DarkMode>({.notifier = &model, .child = Builder({.builder = [&](BuildContext& c) -> WidgetRef {
    ++builds;
    auto* w = c.dependOnInheritedWidgetOfExactType<InheritedNotifier<DarkMode>>();
    return Text(w->props.notifier->dark ? "dark" : "light");
  }})}));
  EXPECT_TRUE(t.exists(find::text("light")));
  model.toggle();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("dark")));
  EXPECT_EQ(builds, 2);
}

TEST(Widgets, ImageViewDecodesOffTheLoopAndShowsErrors) {
  WidgetTester t({100, 100});
  RasterSurface s(40, 20);
  s.clear(Color(0xFF00AA00));
  t.pumpWidget(Center({.child = ImageView({.key = ValueKey("img"), .source = ImageSource::memory(s.encodePng())})}));
  auto& box = t.renderObjectAs<RenderImage>(find::byKey(ValueKey("img")));
  EXPECT_EQ(box.size(), (Size{0, 0}));
  ASSERT_TRUE(t.runAsync([&] { return box.size().width > 0 || t.host().frameRequested(); }));
  t.pump();
  EXPECT_EQ(box.size(), (Size{40, 20}));
  EXPECT_EQ(t.capture().pixel(50, 50), 0xFF00AA00u);

  t.pumpWidget(ImageView({.source = ImageSource::memory({1, 2, 3}),
                          .errorBuilder = [](BuildContext&, const std::string& e) -> WidgetRef { return Text("failed: " + e); }}));
  ASSERT_TRUE(t.runAsync([&] { return t.host().frameRequested(); }));
  t.pump();
  EXPECT_TRUE(t.exists(find::textContaining("failed: ")));
}

TEST(Widgets, FramePumpDrawsOneIntervalAfterARequestOnTheFakeClock) {
  WidgetTester t;
  t.host().startFramePump(t.clock(), std::chrono::milliseconds(16));
  int value = 0;
  std::function<void(const std::function<void()>&)> set;
  t.pumpWidget(StatefulBuilder({.builder = [&](BuildContext&, const auto& s) -> WidgetRef {
    set = s;
    return Text("v" + std::to_string(value));
  }}));
  const int frames = t.host().frameCount();
  set([&] { value = 1; });
  t.clock().advance(std::chrono::milliseconds(10));
  EXPECT_EQ(t.host().frameCount(), frames);
  t.clock().advance(std::chrono::milliseconds(6));
  EXPECT_EQ(t.host().frameCount(), frames + 1);
  EXPECT_TRUE(t.exists(find::text("v1")));
  // Nothing changes: no more frames.
  t.clock().advance(std::chrono::milliseconds(100));
  EXPECT_EQ(t.host().frameCount(), frames + 1);
}

TEST(Widgets, MediaQueryTextScaleEnlargesText) {
  WidgetTester t;
  t.pumpWidget(Center({.child = Text({.key = ValueKey("t"), .text = "Scale"})}));
  const double normal = t.getSize(find::byKey(ValueKey("t"))).width;
  t.host().setMedia(MediaQueryData{.textScaleFactor = 2.0});
  t.pump();
  EXPECT_NEAR(t.getSize(find::byKey(ValueKey("t"))).width, normal * 2, normal * 0.1);
}

TEST(Widgets, OffstageAndIgnorePointerHideFromHitTesting) {
  WidgetTester t({100, 100});
  t.pumpWidget(Stack({.children = {
      ColoredBox({.key = ValueKey("under"), .color = Color(0xFF000000), .child = SizedBox::expand()}),
      IgnorePointer({.child = ColoredBox({.key = ValueKey("ignored"), .color = Color(0xFFFF0000), .child = SizedBox::expand()})}),
      Offstage({.child = ColoredBox({.key = ValueKey("off"), .color = Color(0xFF00FF00), .child = SizedBox::expand()})}),
  }}));
  const auto hits = t.hitTest({50, 50});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front(), &t.renderObject(find::byKey(ValueKey("under"))));
  EXPECT_EQ(t.capture().pixel(50, 50), 0xFFFF0000u);  // ignored for pointers, still painted
}

}  // namespace
}  // namespace tarvik::engine
