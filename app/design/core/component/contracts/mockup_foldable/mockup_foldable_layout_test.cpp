#include "app/design/core/component/contracts/mockup_foldable/mockup_foldable_layout.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(CoreMockupFoldableLayout, WideBody) {
  const auto l = CoreMockupFoldableLayout::compute(800);
  const double innerHeight = 778.0 * 299 / 433;
  EXPECT_EQ(l.innerWidth, 800);
  EXPECT_EQ(l.coverWidth, 400);
  EXPECT_EQ(l.depth, 12);
  EXPECT_EQ(l.innerScreen, MockupRect::ltwh(11, 11, 778, innerHeight));
  EXPECT_NEAR(l.innerScreen.height, 537.2, 0.05);
  EXPECT_EQ(l.coverScreen, MockupRect::ltwh(8, 8, 384, innerHeight + 22 - 16));
  EXPECT_NEAR(l.coverScreen.height, 543.2, 0.05);

  EXPECT_DOUBLE_EQ(*l.innerStyle.landscapeVolumeButtonOffset, 0.72);
  EXPECT_EQ(l.innerStyle.landscapeVolumeButtonLength, 32);
  EXPECT_EQ(l.innerStyle.volumeButtonGap, 6);
  EXPECT_EQ(l.innerStyle.aspectWidth, 433);
  EXPECT_EQ(l.innerStyle.aspectHeight, 299);
  EXPECT_EQ(l.innerStyle.bezelWidth, 8);
  EXPECT_EQ(l.innerStyle.frameWidth, 3);
  EXPECT_EQ(l.innerStyle.frameColor, CoreColor(0xFF575757u));
  EXPECT_EQ(l.innerStyle.landscapePowerButtonLength, 54);
  EXPECT_EQ(l.coverStyle.bodyRadius, (CoreBorderRadius{.topLeft = 0, .topRight = 36, .bottomLeft = 0, .bottomRight = 36}));
  EXPECT_EQ(l.coverStyle.bezelWidth, 5);
  EXPECT_EQ(l.coverStyle.aspectWidth, 384);
  EXPECT_EQ(l.coverStyle.powerButtonLength, 0);
  EXPECT_EQ(l.coverStyle.pointScale, 0.478);
}

TEST(CoreMockupFoldableLayout, NarrowAndEmptyBodies) {
  const auto narrow = CoreMockupFoldableLayout::compute(100);
  EXPECT_DOUBLE_EQ(*narrow.innerStyle.landscapeVolumeButtonOffset, 0.5);
  EXPECT_DOUBLE_EQ(*narrow.innerStyle.landscapeVolumeButtonLength, 6.4);
  EXPECT_DOUBLE_EQ(*narrow.innerStyle.volumeButtonGap, 1.2);

  const auto none = CoreMockupFoldableLayout::compute(0);
  EXPECT_EQ(none.innerScreen, MockupRect::ltwh(11, 11, 0, 0));
  EXPECT_EQ(none.coverScreen, MockupRect::ltwh(8, 8, 0, 6));
  EXPECT_EQ(none.innerStyle.landscapeVolumeButtonLength, 0);
  EXPECT_EQ(none.innerStyle.landscapeVolumeButtonOffset, 0);
}

TEST(CoreMockupFoldableLayout, Islands) {
  const auto l = CoreMockupFoldableLayout::compute(800);
  const double k = 0.478;
  const auto cover = l.islandOf(CoreMockupFoldScreen::cover);
  const double c = 96 * k;
  EXPECT_EQ(cover.column, MockupRect::ltwh(384 - c, 0, c, l.coverScreen.height));
  ASSERT_TRUE(cover.camera);
  EXPECT_DOUBLE_EQ(cover.camera->left, 384 - c + (c - 36 * k) / 2);
  EXPECT_DOUBLE_EQ(cover.camera->top, 30 * k);
  EXPECT_DOUBLE_EQ(cover.clock.top, 30 * k + 36 * k + 16 * k);
  EXPECT_DOUBLE_EQ(cover.indicator.top, cover.clock.top + 28 * k);
  EXPECT_EQ(cover.scale, k);

  const auto inner = l.islandOf(CoreMockupFoldScreen::inner);
  EXPECT_FALSE(inner.camera);
  EXPECT_DOUBLE_EQ(inner.clock.top, 30 * k);

  // A screen narrower than the column: the column takes the whole width.
  const auto tiny = CoreMockupFoldableLayout::compute(40).islandOf(CoreMockupFoldScreen::cover);
  EXPECT_EQ(tiny.column.left, 0);
  EXPECT_EQ(tiny.column.width, 4);
}

TEST(CoreMockupFoldableStyle, Merge) {
  using std::chrono::milliseconds;
  const CoreMockupFoldableStyle base{milliseconds(500)};
  EXPECT_EQ(base.merge(std::nullopt), base);
  EXPECT_EQ(base.merge(CoreMockupFoldableStyle{}), base);
  EXPECT_EQ(base.merge(CoreMockupFoldableStyle{milliseconds(300)}).foldDuration, milliseconds(300));
}

}  // namespace
}  // namespace tarvik
