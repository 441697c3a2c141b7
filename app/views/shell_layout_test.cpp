#include "app/views/shell_layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvik::views {
namespace shell_layout_test {

using P = TarvikPaneId;

const TarvikShellLayout kBase("tarvik", {P::inspector}, {{P::navigation, 0.3}});

TEST(TarvikShellLayout, DerivationsThatChangeNothingReturnTheSameLayout) {
  struct Case {
    const char* name;
    std::function<TarvikShellLayout(const TarvikShellLayout&)> derive;
  };
  const std::vector<Case> cases = {
      {"hide editorStack", [](const auto& l) { return l.withHidden(P::editorStack); }},
      {"hide workbench", [](const auto& l) { return l.withHidden(P::workbench); }},
      {"resize with lists of different lengths",
       [](const auto& l) { return l.withResize({P::editorStack, P::terminal}, {0.6}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(identical(c.derive(kBase), kBase));
  }
}

TEST(TarvikShellLayout, DerivationsReturnNewLayouts) {
  struct Case {
    const char* name;
    std::function<TarvikShellLayout(const TarvikShellLayout&)> derive;
    TarvikShellLayout want;
  };
  const std::vector<Case> cases = {
      {"empty resize is an equal copy", [](const auto& l) { return l.withResize({}, {}); }, kBase},
      {"showing a pane that shows is an equal copy", [](const auto& l) { return l.withShown(P::terminal); }, kBase},
      {"show", [](const auto& l) { return l.withShown(P::inspector); },
       TarvikShellLayout("tarvik", {}, {{P::navigation, 0.3}})},
      {"hide twice is hide once",
       [](const auto& l) { return l.withHidden(P::terminal).withHidden(P::terminal); },
       TarvikShellLayout("tarvik", {P::inspector, P::terminal}, {{P::navigation, 0.3}})},
      {"resize overwrites, adds, and a later duplicate wins",
       [](const auto& l) {
         return l.withResize({P::navigation, P::editorStack, P::editorStack}, {0.25, 0.5, 0.65});
       },
       TarvikShellLayout("tarvik", {P::inspector}, {{P::navigation, 0.25}, {P::editorStack, 0.65}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TarvikShellLayout derived = c.derive(kBase);
    EXPECT_FALSE(identical(derived, kBase));
    EXPECT_EQ(derived, c.want);
    EXPECT_EQ(derived.layoutId(), "tarvik");
  }
  // The receiver keeps its own collections.
  EXPECT_EQ(kBase, TarvikShellLayout("tarvik", {P::inspector}, {{P::navigation, 0.3}}));
}

TEST(TarvikShellLayout, EqualityIgnoresOrderAndHashFollowsIt) {
  const TarvikShellLayout a("tarvik", {P::terminal, P::inspector}, {{P::navigation, 0.2}, {P::terminal, 0.4}});
  const TarvikShellLayout b("tarvik", {P::inspector, P::terminal}, {{P::terminal, 0.4}, {P::navigation, 0.2}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<TarvikShellLayout>{}(a), std::hash<TarvikShellLayout>{}(b));
  EXPECT_NE(a, TarvikShellLayout("tarvik", {P::terminal}, {{P::navigation, 0.2}, {P::terminal, 0.4}}));
  // The id takes no part in equality, so it must take none in the hash either.
  const TarvikShellLayout renamed("other", {P::inspector, P::terminal}, {{P::terminal, 0.4}, {P::navigation, 0.2}});
  EXPECT_EQ(a, renamed);
  EXPECT_EQ(std::hash<TarvikShellLayout>{}(a), std::hash<TarvikShellLayout>{}(renamed));
  EXPECT_NE(TarvikShellLayout().withHidden(P::inspector), TarvikShellLayout());
  EXPECT_NE(a, TarvikShellLayout("tarvik", {P::terminal, P::inspector}, {{P::navigation, 0.2}, {P::terminal, 0.5}}));
}

TEST(TarvikShellLayout, ReadSide) {
  const TarvikShellLayout layout = TarvikShellLayout().withHidden(P::terminal).withHidden(P::navigation);
  EXPECT_EQ(layout.visible(), (std::vector{P::workbench, P::editorStack, P::inspector}));
  EXPECT_EQ(layout.visibleOuterColumns(), (std::vector{P::workbench, P::inspector}));
  EXPECT_EQ(layout.visibleWorkbenchRows(), (std::vector{P::editorStack}));
  EXPECT_EQ(layout.remountKey(), "tarvik:workbench,editorStack,inspector");
  EXPECT_EQ(TarvikShellLayout().remountKey(), "tarvik:navigation,workbench,editorStack,terminal,inspector");

  EXPECT_EQ(layout.seedFor(P::terminal), 0.30000000000000004);
  EXPECT_EQ(layout.seedFor(P::workbench), 0.55);
  EXPECT_EQ(kBase.seedFor(P::navigation), 0.3);
}

}  // namespace shell_layout_test
}  // namespace tarvik::views
