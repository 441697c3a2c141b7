#include "app/knowledge/views/knowledge_section_map.hpp"

#include "app/knowledge/views/knowledge_views_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::knowledge_views_test {
namespace {

using engine::Offset;
using engine::Size;

TEST(KnowledgeSectionMap, MinimumSizesAndInitialScale) {
  for (auto [id, want] : {std::pair{"project", Size{120, 120}}, {"section-0", Size{100, 44}},
                          {"section-2", Size{74, 44}}, {"section-7", Size{112, 44}}}) {
    EXPECT_EQ(KnowledgeSectionMap::minNodeSize(id), want) << id;
  }
  for (auto [width, want] : {std::pair{424.0, 0.5}, {200.0, 0.3}, {1200.0, 1.0}}) {
    EXPECT_EQ(KnowledgeSectionMapView::fitScale(width), want) << width;
  }
  for (auto [scale, want] : {std::pair{1.0, 14.0}, {3.0, 14.0}, {0.78, 14.5}, {0.5, 22.0}, {0.3, 28.0}}) {
    EXPECT_EQ(KnowledgeSectionMapView::labelSize(scale), want) << scale;
  }
}

TEST(KnowledgeSectionMap, RebuildRevealsEveryNodeAndKeepsDraggedPlaces) {
  GraphController controller(seededGraphRandom(3));
  controller.setPhysicsEnabled(false);
  KnowledgeSectionMap::rebuild(controller, "");
  ASSERT_EQ(controller.simulation().nodes().size(), 9u);
  ASSERT_EQ(controller.simulation().edges().size(), 8u);
  EXPECT_EQ(controller.nodeById("project")->label, "프로젝트");
  EXPECT_EQ(controller.nodeById("section-7")->label, "08 열린 질문");
  EXPECT_EQ(controller.nodeById("section-4")->position, (Offset{240, 230}));
  EXPECT_EQ(controller.simulation().edges().front().target->id, "section-0");
  for (const auto& node : controller.simulation().nodes()) EXPECT_EQ(node->reveal, 1) << node->id;

  // A reload keeps where the user dropped a node.
  controller.nodeById("section-2")->position = {100, 100};
  KnowledgeSectionMap::rebuild(controller, "가계부");
  EXPECT_EQ(controller.nodeById("section-2")->position, (Offset{100, 100}));
  EXPECT_EQ(controller.nodeById("project")->label, "가계부");

  // Another folder empties the map first: everything is back at its default place.
  controller.setGraph({}, {});
  KnowledgeSectionMap::rebuild(controller, "가계부");
  EXPECT_EQ(controller.nodeById("section-2")->position, (Offset{260, -190}));
}

class KnowledgeSectionMapViewTest : public ::testing::Test {
 protected:
  KnowledgeSectionMapViewTest() {
    controller.setPhysicsEnabled(false);
    KnowledgeSectionMap::rebuild(controller, "가계부");
  }

  // The page's part: it rebuilds the map when `dragging` changes.
  engine::WidgetRef view() {
    return app(rebuilder.live([this] {
      return KnowledgeSectionMapView({.controller = &controller,
                                      .motion = &motion,
                                      .transform = &transform,
                                      .measuredSizes = &sizes,
                                      .dragging = dragging,
                                      .onDragging =
                                          [this](bool on) {
                                            dragging = on;
                                            rebuilder.rebuild();
                                          },
                                      .onTab = [this](int tab) { tabs.push_back(tab); }});
    }));
  }

  engine::WidgetTester t{{848, 780}};
  Tickers tickers{t.binding().scheduler()};
  GraphController controller{seededGraphRandom(3)};
  std::map<std::string, Size> sizes;
  KnowledgeMapMotion motion{controller, KnowledgeSectionMap::sizeLookup(sizes), tickers};
  KnowledgeViewTransform transform;
  bool dragging = false;
  std::vector<int> tabs;
  Rebuilder rebuilder;
};

TEST_F(KnowledgeSectionMapViewTest, PressingANodeAsksForItsTab) {
  t.pumpWidget(view());
  t.pumpAndSettle();
  for (const char* id : {"section-7", "section-2", "project"}) t.tap(byKey(std::string("knowledge.node.") + id));
  EXPECT_EQ(tabs, (std::vector<int>{2, 1, 1}));
  EXPECT_FALSE(dragging);
}

TEST_F(KnowledgeSectionMapViewTest, FitsOnceAndNodesSitOnTheirPoints) {
  t.pumpWidget(view());
  t.pumpAndSettle();
  EXPECT_EQ(transform.scale(), 1.0);
  const Offset centre = t.getCenter(byKey("knowledge.slot.section-4"));
  EXPECT_NEAR(centre.dx, 424 + 240, 0.5);
  EXPECT_NEAR(centre.dy, 330 + 230, 0.5);
  EXPECT_EQ(t.getSize(byKey("knowledge.slot.project")), (Size{120, 120}));
  EXPECT_EQ(sizes.at("section-2").height, 44);
  const double width = sizes.at("section-2").width;
  EXPECT_GE(width, 74);

  // A label longer than the minimum widens its node, and the motion sees the width.
  controller.nodeById("section-2")->label = "03 기능과 화면 흐름 전체";
  motion.hover("section-2", true);
  t.pumpAndSettle();
  EXPECT_GT(sizes.at("section-2").width, width + 40);
  EXPECT_EQ(t.getSize(byKey("knowledge.slot.section-2")), sizes.at("section-2"));
}

TEST_F(KnowledgeSectionMapViewTest, DraggingANodeHoldsTheViewStill) {
  t.pumpWidget(view());
  t.pumpAndSettle();
  const Offset start = t.getCenter(byKey("knowledge.node.section-5"));
  auto gesture = t.startGesture(start);
  t.pump();
  EXPECT_TRUE(dragging);
  EXPECT_EQ(motion.dragged(), "section-5");
  for (int i = 0; i < 4; ++i) {
    gesture.moveBy({-10, -20});
    t.pump(std::chrono::milliseconds(16));
  }
  gesture.up();
  t.pumpAndSettle();
  EXPECT_FALSE(dragging);
  EXPECT_EQ(controller.nodeById("section-5")->position, (Offset{-40, 200}));
  EXPECT_EQ(transform.translation(), Offset::zero());

  // The background pans again once the node is released (the canvas is taller than the
  // viewer only after zooming in, so zoom first).
  t.scrollAt({100, 700}, {0, -100});
  t.pump();
  const double scale = transform.scale();
  EXPECT_GT(scale, 1.0);
  const Offset before = transform.translation();
  t.dragFrom({100, 700}, {40, -60});
  t.pump();
  EXPECT_NE(transform.translation(), before);
}

// A narrow map area shrinks the canvas to fit its width; the labels grow against it so
// that they still read on screen, and follow the user's zoom.
TEST_F(KnowledgeSectionMapViewTest, LabelsStayLegibleOnAShrunkenMap) {
  engine::WidgetTester narrow{{424, 400}};
  Tickers narrowTickers{narrow.binding().scheduler()};
  KnowledgeMapMotion narrowMotion{controller, KnowledgeSectionMap::sizeLookup(sizes), narrowTickers};
  narrow.pumpWidget(app(KnowledgeSectionMapView(
      {.controller = &controller, .motion = &narrowMotion, .transform = &transform, .measuredSizes = &sizes})));
  narrow.pumpAndSettle();
  ASSERT_EQ(transform.scale(), 0.5);
  const auto onScreen = [&](const char* label) {
    return narrow.widget<engine::Text>(engine::find::text(label)).props.style.fontSize.value_or(0) * transform.scale();
  };
  for (const char* label : {"01 제품 개요", "08 열린 질문", "가계부"}) EXPECT_GE(onScreen(label), 11) << label;
  // Every label stays inside its node.
  for (int i = 0; i < 8; ++i) {
    const std::string id = KnowledgeSectionMap::sectionId(i);
    EXPECT_EQ(sizes.at(id).height, 44) << id;
    EXPECT_GE(sizes.at(id).width, KnowledgeSectionMap::minNodeSize(id).width) << id;
  }
  const auto result = narrow.matchesGolden(goldenPath("section_map_narrow", 1.0));
  EXPECT_TRUE(result.matches) << result.message;

  // Zooming in to full size brings the labels back to their own size.
  transform.set(1.0, Offset::zero());
  narrow.pump();
  EXPECT_EQ(narrow.widget<engine::Text>(engine::find::text("01 제품 개요")).props.style.fontSize, 14);
}

TEST(KnowledgeSectionMapGolden, AfterRevealWithAHoveredSection) {
  for (const double scale : {1.0, 1.25}) {
    engine::WidgetTester t({848, 780});
    Tickers tickers{t.binding().scheduler()};
    GraphController controller(seededGraphRandom(3));
    controller.setPhysicsEnabled(false);
    KnowledgeSectionMap::rebuild(controller, "가계부");
    std::map<std::string, Size> sizes;
    KnowledgeMapMotion motion(controller, KnowledgeSectionMap::sizeLookup(sizes), tickers);
    KnowledgeViewTransform transform;
    t.pumpWidget(app(KnowledgeSectionMapView({.key = engine::ValueKey(std::string("map")),
                                              .controller = &controller,
                                              .motion = &motion,
                                              .transform = &transform,
                                              .measuredSizes = &sizes}),
                     scale));
    motion.reveal();
    t.pumpAndSettle();
    EXPECT_FALSE(motion.running());
    t.hover(t.getCenter(byKey("knowledge.node.section-2")));
    t.pumpAndSettle();
    EXPECT_EQ(motion.hovered(), "section-2");
    const auto result = t.matchesGolden(goldenPath("section_map_hovered", scale));
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace
}  // namespace tarvik::knowledge_views_test
