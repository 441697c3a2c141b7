#include "app/design/core/component/contracts/mockup/mockup_profiles.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"
#include "engine/painting/picture.hpp"
#include "engine/painting/rasterizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarvik {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Offset;
using engine::Paint;
using engine::PaintingStyle;
using engine::Path;

Path pathOf(const MockupPolygon& polygon) {
  std::vector<Offset> points;
  for (const auto& p : polygon) points.push_back({p.x, p.y});
  Path path;
  path.addPolygon(points, true);
  return path;
}

// Draws the posed body of a measured foldable as a wireframe: slab outlines, rail strips,
// the hinge spine and the side buttons. The PNG is left beside the test for a person to
// look at; the assertions check that the body landed on the canvas where the pose puts it.
TEST(FoldWireframe, PosedBodyDrawsThroughTheEngineCanvas) {
  const auto fold7 = MockupProfiles::galaxyZFold7();
  const auto inner = MockupProfileSelection{fold7, fold7->defaultCondition, true}.resolve(180);
  const auto pose = CoreMockupFoldPose::compute(
      {.bookFold = true, .angle = 100, .coverUntil = 30, .height = 600, .depth = 12, .width = 800});
  const auto coverBody = MockupRect::ltwh(0, 0, 400, 600);
  const auto radii = MockupCorners::all(20);
  const auto shells = MockupFoldBodyGeometry::slabShells(pose, &inner, coverBody, radii, radii, true);
  ASSERT_EQ(shells.size(), 2u);

  Canvas canvas;
  canvas.drawColor(Color(0xFFFFFFFF));
  canvas.translate(100, 100);
  Paint outline{.color = Color(0xFF202020), .style = PaintingStyle::stroke, .strokeWidth = 1.5};
  Paint wall{.color = Color(0xFF3060C0), .style = PaintingStyle::stroke, .strokeWidth = 1};
  Paint spine{.color = Color(0xFFC03030), .style = PaintingStyle::stroke, .strokeWidth = 2};
  Paint button{.color = Color(0xFF30A040), .style = PaintingStyle::fill};
  double minX = 1e9, maxX = -1e9;
  for (const auto& shell : shells) {
    canvas.drawPath(pathOf(shell.outline), outline);
    for (const auto& w : shell.walls) canvas.drawPath(pathOf(w.points), wall);
    if (!shell.spine.empty()) canvas.drawPath(pathOf(shell.spine), spine);
    for (const auto& b : shell.buttons) canvas.drawPath(pathOf(b), button);
    for (const auto& p : shell.outline) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
    }
  }
  const auto picture = canvas.endRecording();

  engine::RasterSurface surface(1000, 800);
  engine::Rasterizer rasterizer(surface);
  rasterizer.drawPicture(picture);

  const auto png = surface.encodePng();
  std::ofstream("fold_wireframe.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  EXPECT_TRUE(std::filesystem::exists("fold_wireframe.png"));

  // Some ink inside the silhouette's horizontal span, none far outside it.
  auto inkInColumn = [&](int x) {
    for (int y = 0; y < surface.height(); ++y) {
      if (surface.pixel(x, y) != 0xFFFFFFFFu) return true;
    }
    return false;
  };
  int inked = 0;
  for (int x = static_cast<int>(minX) + 100; x <= static_cast<int>(maxX) + 100; ++x) inked += inkInColumn(x);
  EXPECT_GT(inked, (maxX - minX) / 2);
  EXPECT_FALSE(inkInColumn(static_cast<int>(maxX) + 100 + 40));
}

}  // namespace
}  // namespace tarvik
