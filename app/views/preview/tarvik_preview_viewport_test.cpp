#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/views/preview/tarvik_preview_guide_scope.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

using engine::WidgetTester;

struct PreviewViewportProbe {
  int builds = 0;
  std::optional<TarvikPreviewDevice> seen{};
  // One widget object throughout, so only a dependency can rebuild it.
  engine::WidgetRef child{};

  engine::WidgetRef under(TarvikPreviewDevice device) {
    if (!child) child = engine::SizedBox({.child = probe()});
    return TarvikPreviewViewport({.device = std::move(device), .child = child});
  }
  engine::WidgetRef probe() {
    return engine::Builder({.builder = [this](engine::BuildContext& context) -> engine::WidgetRef {
      ++builds;
      const auto* d = TarvikPreviewViewport::maybeOf(context);
      seen = d ? std::optional(*d) : std::nullopt;
      return engine::SizedBox({});
    }});
  }
};

TEST(TarvikPreviewViewport, MaybeOfIsNoneWithoutAScope) {
  WidgetTester tester;
  PreviewViewportProbe probe;
  tester.pumpWidget(probe.probe());
  EXPECT_FALSE(probe.seen);
}

TEST(TarvikPreviewViewport, RebuildsDependantsOnlyForIdSizeOrCondition) {
  WidgetTester tester;
  PreviewViewportProbe probe;
  const TarvikPreviewDevice fold = TarvikPreviewDevice::catalog()[3];
  tester.pumpWidget(probe.under(fold));
  ASSERT_EQ(probe.seen, fold);
  const int first = probe.builds;

  auto relabelled = fold.withSafeArea(true);
  relabelled.label = "다른 이름";
  relabelled.kind = TarvikPreviewFrameKind::phone;
  tester.pumpWidget(probe.under(relabelled));
  EXPECT_EQ(probe.builds, first);

  struct Change {
    const char* what;
    TarvikPreviewDevice device;
  };
  for (const Change& c : {Change{"id", [&] { auto d = fold; d.id = "x"; return d; }()},
                          Change{"width", [&] { auto d = fold; d.width += 1; return d; }()},
                          Change{"height", [&] { auto d = fold; d.height += 1; return d; }()},
                          Change{"condition", fold.toggledFold()}}) {
    tester.pumpWidget(probe.under(fold));
    const int before = probe.builds;
    tester.pumpWidget(probe.under(c.device));
    EXPECT_EQ(probe.builds, before + 1) << c.what;
    EXPECT_EQ(probe.seen, c.device) << c.what;
  }
}

TEST(TarvikPreviewGuideScope, RebuildsWhenTheCallbackObjectChanges) {
  WidgetTester tester;
  int builds = 0;
  std::optional<bool> reported;
  const TarvikGuidesShownCallback callback =
      std::make_shared<const std::function<void(bool)>>([&](bool shown) { reported = shown; });
  const engine::WidgetRef child = engine::SizedBox(
      {.child = engine::Builder({.builder = [&](engine::BuildContext& c) -> engine::WidgetRef {
         ++builds;
         if (const auto* s = TarvikPreviewGuideScope::maybeOf(c)) s->guidesShown(true);
         return engine::SizedBox({});
       }})});
  auto scope = [&](std::optional<std::string> svg, TarvikGuidesShownCallback cb) {
    return TarvikPreviewGuideScope({.svg = std::move(svg), .onGuidesShown = std::move(cb), .child = child});
  };
  tester.pumpWidget(scope("<svg/>", callback));
  EXPECT_EQ(reported, true);
  tester.pumpWidget(scope("<svg/>", callback));
  EXPECT_EQ(builds, 1);
  tester.pumpWidget(scope(std::nullopt, callback));
  EXPECT_EQ(builds, 2);
  tester.pumpWidget(scope(std::nullopt,
                          std::make_shared<const std::function<void(bool)>>([](bool) {})));
  EXPECT_EQ(builds, 3);
}

}  // namespace
}  // namespace tarvik::views
