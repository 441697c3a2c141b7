#include "app/knowledge/knowledge_trace_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tarvik {
namespace {

using engine::Offset;
using engine::Size;
using Strings = std::vector<std::string>;

KnowledgeTraceNode traced(std::string id, int distance = 0, std::optional<std::string> parent = std::nullopt) {
  return KnowledgeTraceNode{.id = id, .label = id, .distance = distance, .parent = std::move(parent)};
}

Strings shownIds(const KnowledgeTraceLayout& layout, int ring) {
  Strings out;
  for (const auto& slot : layout.slots) {
    if (slot.ring == ring) out.push_back(slot.node.id);
  }
  return out;
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(KnowledgeTraceLayout, Boxes) {
  struct Case {
    std::string text;
    bool question;
    Size box;
  };
  for (const auto& c : std::vector<Case>{{repeat("가", 10), true, {177, 43.6}},
                                         {"README.md", false, {97.8, 51.6}},
                                         {repeat("가", 30), false, {190, 71.2}},
                                         {repeat("x", 100), true, {240, 82.8}},
                                         {"😀", false, {32.2, 51.6}}}) {
    const Size box = KnowledgeTraceLayout::boxOf(c.text, 1, c.question);
    EXPECT_NEAR(box.width, c.box.width, 1e-9) << c.text;
    EXPECT_NEAR(box.height, c.box.height, 1e-9) << c.text;
  }
  EXPECT_NEAR(KnowledgeTraceLayout::boxOf("README.md", 1.25).width, 97.8 * 1.25, 1e-9);
}

TEST(KnowledgeTraceLayout, RingCapacitiesNeverHideCitedNodes) {
  KnowledgeTrace trace{.question = "q"};
  for (int i = 0; i < 7; ++i) {
    trace.seeds.push_back("s" + std::to_string(i));
    trace.nodes.push_back(traced("s" + std::to_string(i)));
  }
  trace.nodes.push_back(traced("under6", 1, "s6"));
  for (int i = 0; i < 12; ++i) trace.nodes.push_back(traced("c" + std::to_string(i), 1, "s0"));
  const auto plain = KnowledgeTraceLayout::of(trace, 1);
  EXPECT_EQ(shownIds(plain, 0), (Strings{"s0", "s1", "s2", "s3", "s4", "s5"}));
  EXPECT_EQ(shownIds(plain, 1).size(), 9u);
  EXPECT_EQ(plain.positions.count("under6"), 0u);

  // Cited candidates come first, and all of them stay even past the capacity.
  for (int i = 11; i >= 2; --i) {
    trace.evidence.push_back(KnowledgeEvidence{.nodeId = "c" + std::to_string(i), .via = {"s0", "c" + std::to_string(i)}});
  }
  const auto cited = KnowledgeTraceLayout::of(trace, 1);
  EXPECT_EQ(shownIds(cited, 1), (Strings{"c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11"}));
}

TEST(KnowledgeTraceLayout, RadiiAndAGapInDistances) {
  KnowledgeTrace trace{.question = "q", .seeds = {"a", "b"}, .nodes = {traced("a"), traced("b"), traced("far", 3, "a")}};
  const auto onlySeeds = KnowledgeTraceLayout::of(trace, 1.25);
  ASSERT_EQ(onlySeeds.radii.size(), 1u);
  EXPECT_DOUBLE_EQ(onlySeeds.radii[0], 150 * 1.25);
  // The first seed sits straight up.
  EXPECT_LT(onlySeeds.positions.at("a").dy, onlySeeds.center.dy);
  EXPECT_NEAR(onlySeeds.positions.at("a").dx, onlySeeds.center.dx, 1e-6);

  trace.nodes.push_back(traced("near", 1, "a"));
  const auto twoRings = KnowledgeTraceLayout::of(trace, 1);
  ASSERT_EQ(twoRings.radii.size(), 2u);
  EXPECT_DOUBLE_EQ(twoRings.radii[0], 110);
  EXPECT_DOUBLE_EQ(twoRings.radii[1], 225);
  EXPECT_EQ(twoRings.positions.count("far"), 0u);

  KnowledgeTrace crowded{.question = "q"};
  for (int i = 0; i < 6; ++i) {
    crowded.seeds.push_back("s" + std::to_string(i));
    crowded.nodes.push_back(traced("s" + std::to_string(i)));
  }
  EXPECT_DOUBLE_EQ(KnowledgeTraceLayout::of(crowded, 1).radii[0], std::max(150.0, 6 * 170 / (2 * std::numbers::pi)));
}

TEST(KnowledgeTraceLayout, RelaxedBoxesDoNotOverlap) {
  KnowledgeTrace trace{.question = "How does login work?", .seeds = {"s0", "s1", "s2"}};
  for (int i = 0; i < 3; ++i) trace.nodes.push_back(traced("s" + std::to_string(i)));
  for (int i = 0; i < 9; ++i) trace.nodes.push_back(traced("child" + std::to_string(i), 1, "s0"));
  for (int i = 0; i < 12; ++i) trace.nodes.push_back(traced("grand" + std::to_string(i), 2, "child0"));
  const auto layout = KnowledgeTraceLayout::of(trace, 1);
  ASSERT_EQ(layout.slots.size(), 24u);
  const Size questionBox = KnowledgeTraceLayout::boxOf(trace.question, 1, true);
  for (std::size_t a = 0; a < layout.slots.size(); ++a) {
    const Size boxA = KnowledgeTraceLayout::boxOf(layout.slots[a].node.label, 1);
    EXPECT_LE(KnowledgeTraceLayout::overlap(layout.slots[a].at, boxA, layout.center, questionBox), 0);
    for (std::size_t b = a + 1; b < layout.slots.size(); ++b) {
      const Size boxB = KnowledgeTraceLayout::boxOf(layout.slots[b].node.label, 1);
      EXPECT_LE(KnowledgeTraceLayout::overlap(layout.slots[a].at, boxA, layout.slots[b].at, boxB), 0)
          << layout.slots[a].node.id << " " << layout.slots[b].node.id;
    }
    EXPECT_GE(layout.slots[a].at.dx, 0);
    EXPECT_GE(layout.slots[a].at.dy, 0);
    EXPECT_LE(layout.slots[a].at.dx, layout.size.width);
    EXPECT_LE(layout.slots[a].at.dy, layout.size.height);
  }
  EXPECT_GE(layout.size.width, 640);
  EXPECT_GE(layout.size.height, 480);
  EXPECT_EQ(KnowledgeTraceLayout::of(trace, 1).positions, layout.positions);
}

TEST(KnowledgeTraceLayout, EmptyTraceAndHops) {
  const auto empty = KnowledgeTraceLayout::of(KnowledgeTrace{.question = "nothing"}, 1);
  EXPECT_TRUE(empty.slots.empty());
  EXPECT_TRUE(empty.shownHops.empty());
  EXPECT_EQ(empty.size, (Size{640, 480}));
  EXPECT_EQ(empty.center, (Offset{320, 240}));

  KnowledgeTrace trace{.question = "q",
                       .seeds = {"a"},
                       .nodes = {traced("a"), traced("b", 1, "a"), traced("c", 1, "a")},
                       .hops = {{.source = "b", .target = "c", .relation = "r", .depth = 1},
                                {.source = "a", .target = "b", .relation = "r", .depth = 1, .reached = "b"},
                                {.source = "a", .target = "x", .relation = "r", .depth = 1, .reached = "x"},
                                {.source = "c", .target = "a", .relation = "r", .depth = 1, .reached = "c"}}};
  const auto layout = KnowledgeTraceLayout::of(trace, 1);
  ASSERT_EQ(layout.shownHops.size(), 3u);
  EXPECT_EQ(layout.shownHops[0].reached, "b");
  EXPECT_EQ(layout.shownHops[1].reached, "c");
  EXPECT_FALSE(layout.shownHops[2].reached);
}

TEST(KnowledgeTraceLayout, OverlapAndRelaxationRules) {
  EXPECT_DOUBLE_EQ(KnowledgeTraceLayout::overlap({0, 0}, {100, 40}, {90, 0}, {100, 40}), 10);
  EXPECT_DOUBLE_EQ(KnowledgeTraceLayout::overlap({0, 0}, {100, 40}, {0, 50}, {100, 40}), -10);
  // Two seeds on one point of a crowded ring are split apart, and nothing stays on the
  // question's box.
  KnowledgeTrace trace{.question = "q", .seeds = {"a", "b"}, .nodes = {traced("a"), traced("b")}};
  const auto layout = KnowledgeTraceLayout::of(trace, 1);
  EXPECT_NE(layout.positions.at("a"), layout.positions.at("b"));
}

}  // namespace
}  // namespace tarvik
