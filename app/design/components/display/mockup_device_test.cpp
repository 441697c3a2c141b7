#include "app/design/components/display/mockup_device.hpp"

#include "app/design/components/display/mockup_profile_face.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/safe_area.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::kit::mockup_device_test {

using Device = CoreMockupDevice;
using Orientation = CoreMockupOrientation;

const engine::Key kProbe = engine::ValueKey("probe");

/// Records the media data its context sees.
engine::WidgetRef probe(engine::MediaQueryData& seen) {
  return engine::Builder({.builder = [&seen](engine::BuildContext& context) {
    seen = engine::MediaQuery::of(context);
    return engine::WidgetRef(engine::SizedBox({.key = kProbe, .width = 1e9, .height = 1e9}));
  }});
}

/// Where an element's box lies in the window.
engine::Rect rectOf(engine::Element& element) {
  auto& box = dynamic_cast<engine::RenderBox&>(*element.findRenderObject());
  return box.getTransformTo(nullptr).transformRect(engine::Rect::fromLTWH(0, 0, box.size().width, box.size().height));
}

/// The window the frames live in: a keyboard up, a large text scale and a dense display,
/// none of which may reach the framed content.
engine::MediaQueryData hostMedia() {
  return {.size = {1200, 900},
          .devicePixelRatio = 2,
          .textScaleFactor = 1.5,
          .padding = engine::EdgeInsets::all(7),
          .viewPadding = engine::EdgeInsets::all(7),
          .viewInsets = engine::EdgeInsets::only(0, 0, 0, 300),
          .systemGestureInsets = engine::EdgeInsets::all(5)};
}

engine::WidgetRef host(engine::WidgetRef child) {
  return engine::MediaQuery(
      {.data = hostMedia(),
       .child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                       .child = engine::Align({.alignment = engine::Alignment::topLeft(), .child = std::move(child)})})});
}

// The content lays out in the screen's safe area; the frame publishes the screen's size
// with the safe area as padding and none of the window's insets.
TEST(MockupDevice, FramedContentSeesTheScreenAndItsSafeArea) {
  struct Case {
    Device device;
    Orientation orientation;
    double width;
  };
  for (const auto& c : {Case{Device::phone, Orientation::portrait, 160}, Case{Device::phone, Orientation::landscape, 328},
                        Case{Device::tablet, Orientation::portrait, 321}, Case{Device::tablet, Orientation::landscape, 455}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.device)) + "/" + std::to_string(static_cast<int>(c.orientation)));
    engine::WidgetTester t({1200, 900});
    std::optional<ResolvedMockupDevice> resolved;
    engine::MediaQueryData seen;
    t.pumpWidget(host(engine::Builder({.builder = [&](engine::BuildContext& context) {
      resolved = resolveMockupDevice(context, c.device, c.orientation, c.width);
      return engine::WidgetRef(
          MockupDevice({.child = probe(seen), .device = c.device, .orientation = c.orientation, .width = c.width}));
    }})));
    const ResolvedMockupDevice& r = *resolved;

    // What the frame publishes, just above its safe area.
    const auto published = t.findAll(engine::find::byPredicate([](const engine::Widget& w) {
      const auto* m = dynamic_cast<const engine::MediaQuery*>(&w);
      return m != nullptr && dynamic_cast<const engine::SafeArea*>(m->props.child.get()) != nullptr;
    }));
    ASSERT_EQ(published.size(), 1u);
    const auto& data = static_cast<const engine::MediaQuery&>(published[0]->widget()).props.data;
    EXPECT_EQ(data.size, r.screenRect.size());
    EXPECT_EQ(data.padding, r.safeAreaInsets);
    EXPECT_EQ(data.viewPadding, r.safeAreaInsets);
    EXPECT_EQ(data.viewInsets, engine::EdgeInsets{});
    EXPECT_EQ(data.systemGestureInsets, engine::EdgeInsets{});
    EXPECT_EQ(data.textScaleFactor, 1.5) << "the rest of the window's data stays";

    // The content itself: the screen's size, and a rectangle clear of the bars and island.
    EXPECT_EQ(seen.size, r.screenRect.size());
    EXPECT_EQ(seen.viewInsets, engine::EdgeInsets{});
    // The frame sits at the top centre of the window.
    const engine::Offset frameOrigin{(1200 - r.bodyWidth) / 2, 0};
    const engine::Offset screenOrigin = frameOrigin + r.bezelRect.topLeft() + r.screenRect.topLeft();
    const engine::Rect screen = engine::Rect::fromOffsetSize(screenOrigin, r.screenRect.size());
    EXPECT_EQ(t.getRect(engine::find::byKey(kProbe)), r.safeAreaInsets.deflateRect(screen));
  }
}

TEST(MockupDevice, HasItsBodySizeAndPutsATabletCameraInTheBezel) {
  engine::WidgetTester t({1200, 900});
  const engine::Key frame = engine::ValueKey("frame");
  std::optional<ResolvedMockupDevice> r;
  t.pumpWidget(host(engine::Builder({.builder = [&](engine::BuildContext& context) {
    r = resolveMockupDevice(context, Device::tablet, Orientation::portrait, 321);
    return engine::WidgetRef(engine::SizedBox(
        {.width = 600,
         .child = MockupDevice({.key = frame, .child = engine::SizedBox({}), .device = Device::tablet,
                                .orientation = Orientation::portrait, .width = 321})}));
  }})));
  // Centred at the top of its space, exactly as large as the body.
  // The body's box; the frame's pieces each hold a copy of it.
  const auto bodies = t.findAll(engine::find::byPredicate([&](const engine::Widget& w) {
    const auto* s = dynamic_cast<const engine::SizedBox*>(&w);
    return s != nullptr && s->props.width == r->bodyWidth && s->props.height == r->bodyHeight;
  }));
  ASSERT_FALSE(bodies.empty());
  const engine::Rect body = rectOf(*bodies[0]);
  EXPECT_DOUBLE_EQ(body.width(), r->bodyWidth);
  EXPECT_DOUBLE_EQ(body.height(), r->bodyHeight);
  EXPECT_DOUBLE_EQ(body.left, (600 - r->bodyWidth) / 2);
  EXPECT_DOUBLE_EQ(body.top, 0);

  // The island is a part of the bezel, drawn with the frame and not inside the screen's
  // clip (the frame is drawn in pieces around the screen, so each piece holds a copy).
  const auto islands = t.findAll(engine::find::byPredicate([&](const engine::Widget& w) {
    const auto* d = dynamic_cast<const engine::DecoratedBox*>(&w);
    return d != nullptr && d->props.decoration.color == r->islandColor &&
           d->props.decoration.borderRadius == r->islandRadius;
  }));
  ASSERT_FALSE(islands.empty());
  for (auto* island : islands) {
    const engine::Rect rect = rectOf(*island);
    EXPECT_DOUBLE_EQ(rect.top, body.top + r->bezelRect.top + r->islandRect.top);
    for (auto* e = island->parent(); e != nullptr; e = e->parent()) {
      const auto* media = dynamic_cast<const engine::MediaQuery*>(&e->widget());
      EXPECT_FALSE(media != nullptr && media->props.data.size == r->screenRect.size()) << "inside the screen";
    }
  }
}

// The status bar is part of the device, not of the user's text settings: its texts keep
// their size under a large text scale.
TEST(MockupDevice, StatusBarTextsIgnoreTheTextScale) {
  const auto timeRect = [](double textScale) {
    engine::WidgetTester t({1200, 900});
    engine::MediaQueryData media = hostMedia();
    media.textScaleFactor = textScale;
    t.pumpWidget(engine::MediaQuery(
        {.data = media,
         .child = Theme({.data = ThemeData::fromCore(CoreThemePresets::light()),
                         .child = MockupDevice({.child = engine::SizedBox({}), .device = Device::tablet,
                                                .orientation = Orientation::portrait, .width = 321})})}));
    return t.getRect(engine::find::byPredicate([](const engine::Widget& w) {
      const auto* text = dynamic_cast<const engine::Text*>(&w);
      return text != nullptr && text->props.text == "4월 1일 수요일";
    }));
  };
  const engine::Rect plain = timeRect(1.0);
  EXPECT_GT(plain.width(), 0);
  EXPECT_EQ(timeRect(2.0), plain);
}

// With a profile the measured face replaces every layer of the generic frame.
TEST(MockupDevice, AProfileHandsOverToTheMeasuredFace) {
  engine::WidgetTester t({1200, 900});
  engine::MediaQueryData seen;
  const MockupProfileSelection selection{.profile = MockupProfiles::pixel8(),
                                         .condition = MockupProfiles::pixel8()->defaultCondition};
  t.pumpWidget(host(MockupDevice(
      {.child = probe(seen), .device = Device::phone, .orientation = Orientation::portrait, .width = 160,
       .profile = selection})));
  EXPECT_TRUE(t.exists(engine::find::byType<MockupProfileFace>()));
  EXPECT_FALSE(t.exists(engine::find::byType<engine::SafeArea>()));
  const MockupViewport vp = selection.resolve();
  EXPECT_EQ(seen.size, (engine::Size{vp.window().width, vp.window().height}));
  const auto& face = t.widget<MockupProfileFace>(engine::find::byType<MockupProfileFace>());
  EXPECT_DOUBLE_EQ(face.props.width, 160);
}

}  // namespace tarvik::kit::mockup_device_test
