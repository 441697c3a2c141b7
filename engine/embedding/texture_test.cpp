#include "engine/embedding/texture.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace {

TEST(Texture, ShowsTheNewestFrameClippedToItsBoxAndRepaintsAlone) {
  WidgetTester t({200, 100});
  auto& registry = t.binding().extension<TextureRegistry>();
  auto texture = registry.registerTexture();
  auto tree = [&](BoxFit fit) {
    return Row({.children = {
                    SizedBox({.width = 50, .height = 50, .child = ColoredBox({.color = Color(0xFF0000FF)})}),
                    SizedBox({.width = 50, .height = 50, .child = Texture({.textureId = texture->id(), .fit = fit})}),
                    SizedBox({.width = 50, .height = 50, .child = ColoredBox({.color = Color(0xFF0000FF)})}),
                }});
  };
  t.pumpWidget(tree(BoxFit::fill));
  EXPECT_EQ(t.capture().pixel(75, 25), Color::white().value) << "no frame yet";

  texture->setFrame(Image::filled(10, 10, 0xFFFF0000));
  t.pump();
  EXPECT_EQ(t.binding().pipelineOwner().lastPaintCount(), 1) << "a new frame repaints only the texture";
  EXPECT_EQ(t.capture().pixel(75, 25), 0xFFFF0000u);

  // A wide frame covering the box is cut at its edges: the neighbours stay blue.
  texture->setFrame(Image::filled(400, 10, 0xFF00FF00));
  t.pumpWidget(tree(BoxFit::cover));
  EXPECT_EQ(t.capture().pixel(75, 25), 0xFF00FF00u);
  EXPECT_EQ(t.capture().pixel(40, 25), 0xFF0000FFu);
  EXPECT_EQ(t.capture().pixel(110, 25), 0xFF0000FFu);

  registry.unregisterTexture(texture->id());
  EXPECT_EQ(registry.find(texture->id()), nullptr);
}

}  // namespace
}  // namespace tarvik::engine
