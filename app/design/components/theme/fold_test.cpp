#include "app/design/components/theme/fold_box.hpp"
#include "app/design/components/theme/fold_feed.hpp"
#include "app/design/components/theme/fold_reading.hpp"
#include "app/design/components/theme/fold_scope.hpp"
#include "app/design/components/theme/fold_scope_host.hpp"
#include "app/design/components/theme/fold_segment.hpp"
#include "engine/embedding/binary_messenger.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvik::kit {
namespace {

using engine::DisplayFeature;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::Rect;
using engine::Size;
using Posture = DisplayFeature::State;

EncodableValue divisionMessage(EncodableValue left, EncodableValue top, EncodableValue width, EncodableValue height,
                               EncodableValue active) {
  return EncodableMap{{"left", left}, {"top", top}, {"width", width}, {"height", height}, {"active", active}};
}

EncodableValue readingMessage(EncodableValue status, EncodableValue divisions) {
  return EncodableMap{{"status", status}, {"divisions", divisions}};
}

EncodableValue hingeAt400(const char* status, bool active) {
  return readingMessage(status, EncodableList{divisionMessage(400, 0, 20, 800, active)});
}

TEST(FoldReading, EveryMalformedReplyIsTheUnavailableReading) {
  const EncodableValue good = divisionMessage(400, 0, 20, 800, true);
  const std::vector<std::pair<const char*, EncodableValue>> cases = {
      {"not a map", EncodableValue("partiallyOpen")},
      {"status not text", readingMessage(3, EncodableList{good})},
      {"status names no status", readingMessage("halfOpen", EncodableList{good})},
      {"status missing", EncodableMap{{"divisions", EncodableList{good}}}},
      {"divisions not a list", readingMessage("partiallyOpen", good)},
      {"divisions missing", EncodableMap{{"status", "partiallyOpen"}}},
      {"division not a map", readingMessage("partiallyOpen", EncodableList{good, EncodableValue(1.0)})},
      {"coordinate missing", readingMessage("partiallyOpen", EncodableList{EncodableMap{
                                                                 {"left", 400}, {"top", 0}, {"width", 20}, {"active", true}}})},
      {"coordinate not a number", readingMessage("partiallyOpen", EncodableList{divisionMessage("400", 0, 20, 800, true)})},
      {"active given as 1", readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 0, 20, 800, 1)})},
      {"negative width", readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 0, -1, 800, true)})},
      {"negative height", readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 0, 20, -0.5, true)})},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(FoldReading::fromMessage(message), FoldReading::unavailable()) << name;
  }
}

TEST(FoldReading, DivisionsKeepTheirOrderAndAnyNumberKind) {
  const auto reading = FoldReading::fromMessage(readingMessage(
      "fullyOpen", EncodableList{divisionMessage(400, 0, 20, 800, true),
                                 divisionMessage(EncodableValue(std::int64_t{0}), 390.5, 820.0, 20, false)}));
  EXPECT_EQ(reading.status(), FoldHingeStatus::fullyOpen);
  EXPECT_EQ(reading.divisions(), (std::vector<FoldDivision>{{Rect::fromLTRB(400, 0, 420, 800), true},
                                                            {Rect::fromLTRB(0, 390.5, 820, 410.5), false}}));
  EXPECT_EQ(reading.toString(),
            "FoldReading(fullyOpen, [FoldDivision(Rect.fromLTRB(400.0, 0.0, 420.0, 800.0), active: true), "
            "FoldDivision(Rect.fromLTRB(0.0, 390.5, 820.0, 410.5), active: false)])");
  std::ostringstream status;
  status << reading.status();
  EXPECT_EQ(status.str(), "FoldHingeStatus.fullyOpen");
  EXPECT_EQ(std::hash<FoldReading>{}(reading), std::hash<FoldReading>{}(FoldReading(reading)));
  EXPECT_NE(reading, FoldReading(FoldHingeStatus::fullyOpen, {reading.divisions()[0]}));
}

TEST(FoldReading, DisplayFeaturesOfAn820By800Window) {
  const Size window{820, 800};
  struct Case {
    const char* name;
    EncodableValue message;
    std::vector<DisplayFeature> want;
  };
  const auto fold = [](Rect bounds, Posture posture) {
    return DisplayFeature{.bounds = bounds, .type = DisplayFeature::Type::fold, .state = posture};
  };
  const std::vector<Case> cases = {
      {"bent hinge: the band, half-opened", hingeAt400("partiallyOpen", true),
       {fold(Rect::fromLTRB(400, 0, 420, 800), Posture::postureHalfOpened)}},
      {"inactive division: its centre line, posture unknown", hingeAt400("partiallyOpen", false),
       {fold(Rect::fromLTRB(410, 0, 410, 800), Posture::unknown)}},
      {"fully open: the centre line, flat", hingeAt400("fullyOpen", true),
       {fold(Rect::fromLTRB(410, 0, 410, 800), Posture::postureFlat)}},
      {"closed: nothing", hingeAt400("closed", true), {}},
      {"unknown status: the line, posture unknown", hingeAt400("unknown", true),
       {fold(Rect::fromLTRB(410, 0, 410, 800), Posture::unknown)}},
      {"starting 10 below the top: skipped",
       readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 10, 20, 790, true)}), {}},
      {"half a pixel short at each end still spans",
       readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 0.5, 20, 799, true)}),
       {fold(Rect::fromLTRB(400, 0, 420, 800), Posture::postureHalfOpened)}},
      {"horizontal band across the width",
       readingMessage("partiallyOpen", EncodableList{divisionMessage(0, 390, 820, 20, true)}),
       {fold(Rect::fromLTRB(0, 390, 820, 410), Posture::postureHalfOpened)}},
      {"horizontal division not bent: a horizontal line",
       readingMessage("fullyOpen", EncodableList{divisionMessage(0, 390, 820, 20, true)}),
       {fold(Rect::fromLTRB(0, 400, 820, 400), Posture::postureFlat)}},
      {"zero-sized division: skipped", readingMessage("partiallyOpen", EncodableList{divisionMessage(400, 0, 0, 0, true)}),
       {}},
      {"reaching past the right edge: skipped",
       readingMessage("partiallyOpen", EncodableList{divisionMessage(810, 0, 20, 800, true)}), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldReading::fromMessage(c.message).displayFeaturesFor(window), c.want) << c.name;
  }
  EXPECT_TRUE(FoldReading::unavailable().displayFeaturesFor(window).empty());
}

// --- the channel-backed feed ---

struct ChannelFixture {
  platform::EventLoop loop;
  engine::MessengerPair pair{loop};
  engine::MethodChannel native{pair.platformSide(), ChannelFoldFeed::kChannel};
  ChannelFoldFeed feed{pair.appSide()};
  void settle() {
    for (int i = 0; i < 10; ++i) loop.poll();
  }
};

TEST(ChannelFoldFeed, WatchersHearReadingsAndTheUnavailableReadingWhenNobodyAnswers) {
  ChannelFixture f;
  std::vector<FoldReading> heard;
  auto watching = f.feed.watch([&](const FoldReading& r) { heard.push_back(r); });

  f.feed.refresh();  // no handler registered: the desktop runner's case
  f.settle();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], FoldReading::unavailable());

  int calls = 0;
  f.native.setMethodCallHandler([&](const engine::MethodCall& call, engine::MethodResult result) {
    ++calls;
    EXPECT_EQ(call.method, "read");
    if (calls == 1) {
      result.success(hingeAt400("partiallyOpen", true));
    } else {
      result.error("unavailable", "no sensor");
    }
  });
  f.feed.refresh();
  f.settle();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].status(), FoldHingeStatus::partiallyOpen);

  f.feed.refresh();
  f.settle();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[2], FoldReading::unavailable()) << "a platform error reads as unavailable";

  watching.cancel();
  f.feed.refresh();
  f.settle();
  EXPECT_EQ(heard.size(), 3u);
}

TEST(ChannelFoldFeed, ARoundTellsTheWatchersItStartedWith) {
  ChannelFixture f;
  std::vector<std::string> heard;
  platform::Subscription second;
  platform::Subscription late;
  auto first = f.feed.watch([&](const FoldReading&) {
    heard.push_back("first");
    second.cancel();
    late = f.feed.watch([&](const FoldReading&) { heard.push_back("late"); });
  });
  second = f.feed.watch([&](const FoldReading&) { heard.push_back("second"); });
  f.feed.refresh();
  f.settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
}

// --- the host ---

class FakeFeed final : public FoldFeed {
 public:
  platform::Subscription watch(Watcher watcher) override {
    watcher_ = std::move(watcher);
    return platform::Subscription([this] {
      watcher_ = nullptr;
      ++cancels;
    });
  }
  void refresh() override { ++refreshes; }
  void tell(const FoldReading& reading) {
    if (watcher_) watcher_(reading);
  }
  int refreshes = 0;
  int cancels = 0;

 private:
  Watcher watcher_;
};

/// A leaf that records the display features it was built with.
engine::WidgetRef featureProbe(std::vector<DisplayFeature>& seen, int* builds = nullptr) {
  return engine::Builder({.builder = [&seen, builds](engine::BuildContext& context) -> engine::WidgetRef {
    seen = engine::MediaQuery::of(context).displayFeatures;
    if (builds) ++*builds;
    return engine::SizedBox::expand();
  }});
}

TEST(FoldScopeHost, WithoutAFeedTheChildIsHandedThroughUnchanged) {
  engine::WidgetTester t({820, 800});
  const DisplayFeature cutout{.bounds = Rect::fromLTWH(10, 0, 40, 20), .type = DisplayFeature::Type::cutout};
  t.host().setMedia({.displayFeatures = {cutout}});
  std::vector<DisplayFeature> seen;
  const engine::WidgetRef child = featureProbe(seen);
  t.pumpWidget(FoldScopeHost({.child = child}));
  EXPECT_EQ(seen, std::vector<DisplayFeature>{cutout});
  auto& hostElement = dynamic_cast<engine::ComponentElement&>(t.element(engine::find::byType<FoldScopeHost>()));
  EXPECT_EQ(hostElement.child()->widgetRef(), child) << "no scope of its own between host and child";
  t.dispatcher().handleWindowFocus(false);
  t.dispatcher().handleWindowFocus(true);
  t.pump();
  EXPECT_EQ(seen, std::vector<DisplayFeature>{cutout});
}

TEST(FoldScopeHost, MergesTheFeedsReadingsAfterThePlatformsFeatures) {
  FakeFeed feed;
  engine::WidgetTester t({820, 800});
  const DisplayFeature cutout{.bounds = Rect::fromLTWH(10, 0, 40, 20), .type = DisplayFeature::Type::cutout};
  t.host().setMedia({.displayFeatures = {cutout}});
  std::vector<DisplayFeature> seen;
  int builds = 0;
  t.pumpWidget(FoldScopeHost({.feed = &feed, .child = featureProbe(seen, &builds)}));
  EXPECT_EQ(feed.refreshes, 1) << "watching starts with a read";
  EXPECT_EQ(seen, std::vector<DisplayFeature>{cutout});

  feed.tell(FoldReading::fromMessage(hingeAt400("partiallyOpen", true)));
  t.pump();
  const DisplayFeature band{.bounds = Rect::fromLTRB(400, 0, 420, 800),
                            .type = DisplayFeature::Type::fold,
                            .state = Posture::postureHalfOpened};
  EXPECT_EQ(seen, (std::vector<DisplayFeature>{cutout, band}));

  const int before = builds;
  feed.tell(FoldReading::fromMessage(hingeAt400("partiallyOpen", true)));
  t.pump();
  EXPECT_EQ(builds, before) << "an equal reading changes nothing";

  t.dispatcher().handleWindowFocus(false);
  t.dispatcher().handleWindowFocus(true);
  EXPECT_EQ(feed.refreshes, 2) << "coming back to the window reads again";

  t.pumpWidget(engine::SizedBox::shrink());
  EXPECT_EQ(feed.cancels, 1);
}

TEST(FoldScopeHost, PlatformFeaturesWithAHingeArePassedOnWithoutMerge) {
  FakeFeed feed;  // outlives the tree
  engine::WidgetTester t({820, 800});
  const DisplayFeature hinge{.bounds = Rect::fromLTRB(0, 390, 820, 410),
                             .type = DisplayFeature::Type::hinge,
                             .state = Posture::postureFlat};
  t.host().setMedia({.displayFeatures = {hinge}});
  std::vector<DisplayFeature> seen;
  t.pumpWidget(FoldScopeHost({.feed = &feed, .child = featureProbe(seen)}));
  feed.tell(FoldReading::fromMessage(hingeAt400("partiallyOpen", true)));
  t.pump();
  EXPECT_EQ(seen, std::vector<DisplayFeature>{hinge});
}

// --- scope queries, boxes and segments ---

TEST(FoldScope, AViewportIsWithinLessThanHalfAPixel) {
  for (const auto& [width, isViewport] : {std::pair{300.4, true}, {300.5, false}, {299.6, true}, {299.5, false}}) {
    engine::WidgetTester t({820, 800});
    const engine::Key key = engine::ValueKey("box");
    t.pumpWidget(engine::Center({.child = engine::SizedBox({.key = key, .width = width, .height = 200})}));
    auto& box = t.renderObjectAs<engine::RenderBox>(engine::find::byKey(key));
    EXPECT_EQ(FoldScope::viewportOf(box, {300, 200}) == &box, isViewport) << width;
    EXPECT_EQ(FoldScope::viewportOf(box, {300, 200}) != nullptr, isViewport) << width;
  }
}

TEST(FoldScope, RectOfARowInAListIgnoresTheScrollPosition) {
  engine::ScrollController controller;
  engine::WidgetTester t({820, 800});
  const engine::Key key = engine::ValueKey("row");
  t.pumpWidget(engine::ListView({.controller = &controller,
                                 .itemExtent = 100,
                                 .itemCount = 30,
                                 .itemBuilder = [&](engine::BuildContext&, int i) -> engine::WidgetRef {
                                   return engine::Padding(
                                       {.padding = {.left = 30, .top = 5},
                                        .child = engine::SizedBox({.key = i == 3 ? key : engine::Key{}})});
                                 }}));
  auto& row = t.renderObjectAs<engine::RenderBox>(engine::find::byKey(key));
  EXPECT_EQ(FoldScope::rectOf(row, {820, 800}), Rect::fromLTWH(30, 5, 790, 95));
  controller.jumpTo(120);
  t.pump();
  EXPECT_EQ(FoldScope::rectOf(row, {820, 800}), Rect::fromLTWH(30, 5, 790, 95));
}

const DisplayFeature kBand{.bounds = Rect::fromLTRB(400, 0, 420, 800),
                           .type = DisplayFeature::Type::fold,
                           .state = Posture::postureHalfOpened};

TEST(FoldBox, WithoutFoldsTheBuilderGetsNoRectangleAndSegmentsAddNoPadding) {
  engine::WidgetTester t({820, 800});
  std::optional<std::optional<Rect>> given;
  const engine::Key key = engine::ValueKey("child");
  t.pumpWidget(engine::Column({.children = {
      FoldBox({.builder = [&](engine::BuildContext&, const CoreFoldLayout& layout, const std::optional<Rect>& rect) {
        EXPECT_EQ(layout.segments().size(), 1u);
        given = rect;
        return engine::WidgetRef(engine::SizedBox({.height = 100}));
      }}),
      engine::Expanded({.child = FoldSegment({.child = engine::SizedBox::expand(engine::SizedBox({.key = key}))})}),
  }}));
  ASSERT_TRUE(given.has_value());
  EXPECT_FALSE(given->has_value());
  EXPECT_EQ(t.getRect(engine::find::byKey(key)), Rect::fromLTWH(0, 100, 820, 700));
}

TEST(FoldBox, ContentThatMovesEveryFrameIsRebuiltAtMostThreeTimesInARow) {
  engine::WidgetTester t({820, 800});
  t.host().setMedia({.displayFeatures = {kBand}});
  int builds = 0;
  std::vector<std::optional<Rect>> rects;
  t.pumpWidget(engine::Center({.child = FoldBox({.builder = [&](engine::BuildContext&, const CoreFoldLayout&,
                                                                const std::optional<Rect>& rect) {
    ++builds;
    rects.push_back(rect);
    // Every build grows the box, so the centred box moves after each layout.
    return engine::WidgetRef(engine::SizedBox({.width = 100.0 + 10 * builds, .height = 50}));
  }})}));
  EXPECT_EQ(rects.front(), Rect::fromLTWH(0, 0, 820, 800)) << "nothing laid out yet: the whole window";
  t.pumpAndSettle();
  EXPECT_EQ(builds, 1 + FoldBox::kMaxCorrectiveRebuilds);
  EXPECT_EQ(rects[1], Rect::fromLTWH(355, 375, 110, 50)) << "the second build measures the first layout";
}

TEST(FoldBox, ASettledBoxIsMeasuredOnceAndLeftAlone) {
  engine::WidgetTester t({820, 800});
  t.host().setMedia({.displayFeatures = {kBand}});
  int builds = 0;
  std::optional<Rect> last;
  t.pumpWidget(engine::Center({.child = FoldBox({.builder = [&](engine::BuildContext&, const CoreFoldLayout&,
                                                                const std::optional<Rect>& rect) {
    ++builds;
    last = rect;
    return engine::WidgetRef(engine::SizedBox({.width = 100, .height = 50}));
  }})}));
  t.pumpAndSettle();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(last, Rect::fromLTWH(360, 375, 100, 50));
  EXPECT_FALSE(t.binding().scheduler().hasScheduledFrame()) << "an idle window stays idle";
}

TEST(FoldSegment, PadsTheChildIntoTheSegmentItsAlignmentPicks) {
  struct Case {
    const char* name;
    CoreAlignment alignment;
    engine::TextDirection direction;
    Rect want;
  };
  for (const auto& c : std::vector<Case>{
           {"left", {-1, 0}, engine::TextDirection::ltr, Rect::fromLTRB(0, 0, 400, 800)},
           {"right", {1, 0}, engine::TextDirection::ltr, Rect::fromLTRB(420, 0, 820, 800)},
           {"left in right-to-left", {-1, 0}, engine::TextDirection::rtl, Rect::fromLTRB(0, 0, 400, 800)},
           {"centre on the fold goes to the start side", {0, 0}, engine::TextDirection::ltr,
            Rect::fromLTRB(0, 0, 400, 800)},
           {"centre on the fold in right-to-left", {0, 0}, engine::TextDirection::rtl, Rect::fromLTRB(420, 0, 820, 800)},
       }) {
    engine::WidgetTester t({820, 800});
    t.host().setMedia({.displayFeatures = {kBand}});
    const engine::Key key = engine::ValueKey("child");
    std::vector<DisplayFeature> seen{kBand};
    t.pumpWidget(engine::Directionality(
        {.textDirection = c.direction,
         .child = FoldSegment({.alignment = c.alignment,
                               .child = engine::Stack({.children = {featureProbe(seen), engine::SizedBox::expand(
                                                                                            engine::SizedBox({.key = key}))}})})}));
    t.pumpAndSettle();
    EXPECT_EQ(t.getRect(engine::find::byKey(key)), c.want) << c.name;
    EXPECT_TRUE(seen.empty()) << c.name << ": the fold lies outside the segment";
  }
}

TEST(FoldSegment, RectAtIsTheNearestSegmentOrTheWholeWindow) {
  engine::WidgetTester t({820, 800});
  t.host().setMedia({.displayFeatures = {kBand}});
  t.pumpWidget(engine::SizedBox::expand());
  auto& context = t.element(engine::find::byType<engine::SizedBox>());
  EXPECT_EQ(FoldSegment::rectAt(context, {100, 100}), Rect::fromLTRB(0, 0, 400, 800));
  EXPECT_EQ(FoldSegment::rectAt(context, {415, 100}), Rect::fromLTRB(420, 0, 820, 800));
  t.host().setMedia({});
  t.pump();
  EXPECT_EQ(FoldSegment::rectAt(context, {415, 100}), Rect::fromLTRB(0, 0, 820, 800));
}

}  // namespace
}  // namespace tarvik::kit
