#include "app/design/components/util/data_scope.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvik::kit::data_scope_test {

using namespace std::chrono_literals;
using engine::BuildContext;
using engine::WidgetRef;

struct Label {
  std::string text;
  bool operator==(const Label&) const = default;
};

TEST(DataScope, FindsTheNearestValueOfEachType) {
  engine::WidgetTester t({100, 100});
  std::optional<int> number;
  std::optional<std::string> label;
  const WidgetRef leaf = engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
    number = DataScope<int>::of(c);
    label = DataScope<Label>::of(c).text;
    return engine::SizedBox::shrink();
  }});
  const WidgetRef inner = DataScope<Label>({.value = {"a"}, .child = DataScope<int>({.value = 2, .child = leaf})});
  t.pumpWidget(DataScope<int>({.value = 1, .child = inner}));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(label, "a");
}

TEST(DataScope, DependantsRebuildOnlyWhenTheValueChanges) {
  engine::WidgetTester t({100, 100});
  int builds = 0;
  const WidgetRef leaf = engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
    ++builds;
    (void)DataScope<Label>::of(c);
    return engine::SizedBox::shrink();
  }});
  t.pumpWidget(DataScope<Label>({.value = {"a"}, .child = leaf}));
  t.pumpWidget(DataScope<Label>({.value = {"a"}, .child = leaf}));
  EXPECT_EQ(builds, 1);
  t.pumpWidget(DataScope<Label>({.value = {"b"}, .child = leaf}));
  EXPECT_EQ(builds, 2);
}

TEST(DataScope, WithoutAScopeMaybeOfIsNullAndOfThrows) {
  engine::WidgetTester t({100, 100});
  bool sawNull = false;
  bool threw = false;
  t.pumpWidget(engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
    sawNull = DataScope<Label>::maybeOf(c) == nullptr;
    try {
      (void)DataScope<Label>::of(c);
    } catch (const platform::StateError&) {
      threw = true;
    }
    return engine::SizedBox::shrink();
  }}));
  EXPECT_TRUE(sawNull);
  EXPECT_TRUE(threw);
}

TEST(DataScope, ContentShownInADialogSeesTheValueWhereTheDialogWasOpened) {
  engine::WidgetTester t({200, 200});
  std::optional<std::string> inDialog;
  BuildContext* opener = nullptr;
  auto home = std::make_shared<engine::PageRouteBuilder>(engine::PageRouteBuilder::Options{
      .pageBuilder = [&](BuildContext&, const auto&, const auto&) -> WidgetRef {
        return DataScope<Label>({.value = {"page"}, .child = engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
                                                                                opener = &c;
                                                                                return engine::SizedBox::shrink();
                                                                              }})});
      }});
  t.pumpWidget(DataScope<Label>({.value = {"root"}, .child = engine::Navigator({.initialRoutes = {home}})}));
  ASSERT_NE(opener, nullptr);
  engine::showGeneralDialog(*opener, {.pageBuilder = [&](BuildContext&, const auto&, const auto&) -> WidgetRef {
    return engine::Builder({.builder = [&](BuildContext& c) -> WidgetRef {
      inDialog = DataScope<Label>::of(c).text;
      return engine::SizedBox::shrink();
    }});
  }});
  t.pumpAndSettle();
  EXPECT_EQ(inDialog, "page");
}

}  // namespace tarvik::kit::data_scope_test
