#include "app/design/core/viewport/fold_layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace {

using enum CoreFoldState;
using Rects = std::vector<CoreViewportRect>;

TEST(CoreFoldLayout, SegmentsByFoldKind) {
  struct Case {
    CoreFold fold;
    Rects segments;
  };
  const std::vector<Case> cases{
      {{{420, 0, 0, 900}, flat}, {{0, 0, 840, 900}}},  // a seamless flat fold does not cut
      {{{420, 0, 0, 900}, unknown}, {{0, 0, 840, 900}}},
      {{{420, 0, 0, 900}, halfOpened}, {{0, 0, 420, 900}, {420, 0, 420, 900}}},
      {{{410, 0, 20, 900}, flat}, {{0, 0, 410, 900}, {430, 0, 410, 900}}},  // a hinge always cuts
      {{{0, 440, 840, 20}, flat}, {{0, 0, 840, 440}, {0, 460, 840, 440}}},
  };
  for (const auto& c : cases) {
    const CoreFoldLayout layout({c.fold}, 900, 840);
    EXPECT_EQ(layout.folds(), std::vector<CoreFold>{c.fold});
    EXPECT_EQ(layout.segments(), c.segments) << layout;
  }
  // Covering only the upper half: dropped, no cut.
  const CoreFoldLayout partial({{{410, 0, 20, 450}, halfOpened}}, 900, 840);
  EXPECT_TRUE(partial.folds().empty());
  EXPECT_EQ(partial.segments(), (Rects{{0, 0, 840, 900}}));
}

TEST(CoreFoldLayout, TwoFoldsCutInOrder) {
  const CoreFoldLayout layout({{{410, 0, 20, 900}, flat}, {{0, 440, 840, 20}, flat}}, 900, 840);
  EXPECT_EQ(layout.segments(), (Rects{{0, 0, 410, 440}, {0, 460, 410, 440}, {430, 0, 410, 440},
                                      {430, 460, 410, 440}}));
}

TEST(CoreFoldLayout, NearestSegment) {
  const CoreFoldLayout layout({{{410, 0, 20, 900}, flat}}, 900, 840);
  EXPECT_EQ(layout.segmentIndexAt(100, 100), 0u);
  EXPECT_EQ(layout.segmentIndexAt(425, 100), 1u);  // in the gap, nearer the right side
  EXPECT_EQ(layout.segmentIndexAt(420, 100), 0u);  // exactly in the middle: the first
  EXPECT_EQ(layout.segments()[0].distanceTo(100, 100), 0);
  EXPECT_EQ(layout.segments()[1].distanceTo(427, 904), 5);

  const CoreFoldLayout empty;
  EXPECT_EQ(empty.segmentIndexAt(0, 0), std::nullopt);
  EXPECT_EQ(empty.segmentIndexAligned(CoreTextDirection::ltr, {0, 0, 10, 10}, 0, 0), std::nullopt);
}

TEST(CoreFoldLayout, AlignedSegmentBreaksTiesByReadingDirection) {
  const CoreFoldLayout sideBySide({{{410, 0, 20, 900}, flat}}, 900, 840);
  const CoreViewportRect popover{400, 100, 40, 40};  // centred on the hinge
  EXPECT_EQ(sideBySide.segmentIndexAligned(CoreTextDirection::ltr, popover, 0, 0), 0u);
  EXPECT_EQ(sideBySide.segmentIndexAligned(CoreTextDirection::rtl, popover, 0, 0), 1u);
  EXPECT_EQ(sideBySide.segmentIndexAligned(CoreTextDirection::ltr, popover, 1, 0), 1u);  // right edge

  const CoreFoldLayout stacked({{{0, 440, 840, 20}, flat}}, 900, 840);
  const CoreViewportRect across{100, 430, 40, 40};
  EXPECT_EQ(stacked.segmentIndexAligned(CoreTextDirection::ltr, across, 0, 0), 0u);
  EXPECT_EQ(stacked.segmentIndexAligned(CoreTextDirection::rtl, across, 0, 0), 0u);
}

TEST(CoreFoldLayout, EqualityHashAndText) {
  const CoreFoldLayout a({{{420, 0, 0, 900}, halfOpened}}, 900, 840);
  const CoreFoldLayout b({{{420, 0, 0, 900}, halfOpened}}, 900, 840);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CoreFoldLayout>{}(a), std::hash<CoreFoldLayout>{}(b));
  EXPECT_NE(a, CoreFoldLayout({{{420, 0, 0, 900}, flat}}, 900, 840));
  EXPECT_EQ(a.toString(),
            "CoreFoldLayout(840.0 \u00d7 900.0, folds: [CoreFold(CoreViewportRect(420.0, 0.0, 0.0 \u00d7 "
            "900.0), CoreFoldState.halfOpened)], segments: [CoreViewportRect(0.0, 0.0, 420.0 \u00d7 "
            "900.0), CoreViewportRect(420.0, 0.0, 420.0 \u00d7 900.0)])");
  EXPECT_EQ(CoreFoldLayout().toString(), "CoreFoldLayout(0.0 \u00d7 0.0, folds: [], segments: [])");
}

}  // namespace
}  // namespace tarvik
