#include "app/settings/agent_label.hpp"

#include "app/views/tarvik_look_test_support.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::agent_label_test {

TEST(CodingAgentLabelGolden, EveryAgentWithItsLogo) {
  for (const double scale : views::look_test::kTextScales) {
    SCOPED_TRACE(views::look_test::scaleSuffix(scale));
    engine::WidgetTester t({240, 140});
    engine::WidgetList rows;
    for (const auto agent : kCodingAgents) rows.push_back(CodingAgentLabel({.agent = agent}));
    rows.push_back(CodingAgentLogo({.agent = CodingAgent::claude, .size = 32}));
    t.pumpWidget(views::look_test::lookPage(
        engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start, .spacing = 8, .children = std::move(rows)}),
        scale, {240, 140}));
    t.pump();
    views::look_test::expectLookGolden(t, "coding_agent_labels", scale);
  }
}

}  // namespace tarvik::agent_label_test
