#include "engine/widgets/snapshot_widget.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::engine {
namespace snapshot_widget_test {

/// Draws the capture where the child would be and counts how it was asked to paint.
class CountingPainter final : public SnapshotPainter {
 public:
  void paintSnapshot(PaintingContext& context, Offset offset, Size, const Image& image, Size sourceSize,
                     double) override {
    ++fromImage;
    context.canvas().drawImageRect(image, Rect::fromLTWH(0, 0, image.width(), image.height()),
                                   Rect::fromOffsetSize(offset, sourceSize));
  }
  void paint(PaintingContext& context, Offset offset, Size, const ChildPainter& painter) override {
    ++live;
    painter(context, offset);
  }
  bool shouldRepaint(const SnapshotPainter&) const override { return true; }
  void changed() { notifyListeners(); }
  int fromImage = 0;
  int live = 0;
};

struct Harness {
  Harness() {
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = SnapshotWidget({.key = ValueKey(std::string("snap")),
                                                 .controller = controller,
                                                 .painter = painter,
                                                 .child = ListenableBuilder({.listenable = color.get(),
                                                                             .builder = [this](BuildContext&, const WidgetRef&) {
                                                                               return SizedBox({.width = 40,
                                                                                                .height = 40,
                                                                                                .child = ColoredBox({.color = color->value()})});
                                                                             }})})}));
  }
  RenderSnapshot& box() { return t.renderObjectAs<RenderSnapshot>(find::byKey(ValueKey(std::string("snap")))); }
  std::uint32_t shown() { return t.capture().pixel(20, 20); }

  WidgetTester t{{100, 100}};
  std::shared_ptr<SnapshotController> controller = std::make_shared<SnapshotController>(true);
  std::shared_ptr<CountingPainter> painter = std::make_shared<CountingPainter>();
  std::shared_ptr<ValueNotifier<Color>> color = std::make_shared<ValueNotifier<Color>>(Color(0xFFFF0000));
};

TEST(SnapshotWidget, KeepsItsCaptureUntilTheControllerClearsIt) {
  Harness h;
  EXPECT_EQ(h.box().captureCount(), 1);
  EXPECT_EQ(h.shown(), 0xFFFF0000u);

  // The child repaints, the capture stays: what shows is the old picture.
  h.color->setValue(Color(0xFF0000FF));
  h.t.pump();
  EXPECT_EQ(h.box().captureCount(), 1);
  EXPECT_EQ(h.shown(), 0xFFFF0000u);

  h.controller->clear();
  h.t.pump();
  EXPECT_EQ(h.box().captureCount(), 2);
  EXPECT_EQ(h.shown(), 0xFF0000FFu);

  // A painter change repaints from the same capture.
  const int before = h.painter->fromImage;
  h.painter->changed();
  h.t.pump();
  EXPECT_EQ(h.box().captureCount(), 2);
  EXPECT_EQ(h.painter->fromImage, before + 1);
}

TEST(SnapshotWidget, PaintsLiveWhileSnapshottingIsOff) {
  Harness h;
  h.controller->setAllowSnapshotting(false);
  h.t.pump();
  EXPECT_FALSE(h.box().hasSnapshot());
  EXPECT_GE(h.painter->live, 1);
  h.color->setValue(Color(0xFF00FF00));
  h.t.pump();
  EXPECT_EQ(h.shown(), 0xFF00FF00u);
  EXPECT_EQ(h.box().captureCount(), 1);

  h.controller->setAllowSnapshotting(true);
  h.t.pump();
  EXPECT_EQ(h.box().captureCount(), 2);
  EXPECT_EQ(h.shown(), 0xFF00FF00u);
}

}  // namespace snapshot_widget_test
}  // namespace tarvik::engine
