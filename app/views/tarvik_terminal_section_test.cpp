#include "app/views/tarvik_terminal_section.hpp"

#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "app/views/usage_records.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tarvik::views::terminal_section_test {

using engine::find::byKey;
using engine::find::text;

engine::Key key(const std::string& value) { return engine::ValueKey(value); }

TEST(UsageNumber, GroupsTrailingThreeDigitsWithCommas) {
  const std::vector<std::pair<long long, std::string>> cases{
      {0, "0"},          {999, "999"},          {1000, "1,000"},  {1234567, "1,234,567"},
      {-1234, "-1,234"}, {-999, "-999"},        {100000, "100,000"},
      {LLONG_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(TarvikUsageOverview::number(value), want) << value;
}

TEST(TerminalScrollback, OffersTheLegacyCountOnlyWhileItIsCurrent) {
  struct Case {
    int current;
    std::vector<int> choices;
  };
  for (const Case& c : {Case{20000, {1000, 5000, 10000, 20000, 50000}}, Case{10000, {1000, 5000, 10000, 50000}},
                        Case{3000, {1000, 5000, 10000, 50000}}}) {
    EXPECT_EQ(terminalScrollbackChoices(c.current), c.choices) << c.current;
  }
  std::vector<std::string> labels;
  for (int lines : terminalScrollbackChoices(20000)) labels.push_back(terminalScrollbackLabel(lines));
  EXPECT_EQ(labels, (std::vector<std::string>{"1,000", "5,000", "10,000 · 기본", "20,000", "50,000"}));
}

/// The section in the product theme, rebuilt through `props` by its owner.
struct SectionHarness {
  explicit SectionHarness(engine::Size size = {900, 700}) : tester(size) {}

  void show(TarvikTerminalSection::Props next) {
    props.setValue(Holder{std::move(next)});
    if (!shown) {
      shown = true;
      tester.pumpWidget(kit::KuvoApp(
          {.home = engine::ColoredBox(
               {.color = kit::CoreColorToToolkit::toValue(TarvikTheme::dark().colorScheme().surface()),
                .child = engine::ListenableBuilder(
                    {.listenable = &props,
                     .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                       return TarvikTerminalSection(props.value().props);
                     }})}),
           .theme = TarvikTheme::dark(),
           .darkTheme = TarvikTheme::dark(),
           .themeMode = CoreThemeMode::dark}));
    }
    tester.pumpAndSettle();
  }
  bool chipSelected(int lines) {
    const auto& semantics =
        tester.widget<engine::Semantics>(byKey(key("tarvik.settings.terminal.scrollback." + std::to_string(lines))));
    return semantics.props.properties.selected.value_or(false);
  }
  /// The label the shell selector shows.
  std::string shownShell() {
    return tester.widget<kit::TextField>(engine::find::byType<kit::TextField>()).props.value.value_or("");
  }
  int chipCount() {
    int count = 0;
    for (int lines : {1000, 3000, 5000, 10000, 20000, 50000}) {
      count += tester.exists(byKey(key("tarvik.settings.terminal.scrollback." + std::to_string(lines)))) ? 1 : 0;
    }
    return count;
  }

  // Props hold callbacks, which do not compare: every show is a change.
  struct Holder {
    TarvikTerminalSection::Props props;
    bool operator==(const Holder&) const { return false; }
  };
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester;
  engine::ValueNotifier<Holder> props{Holder{}};
  bool shown = false;
};

std::vector<TarvikShellOption> shells() {
  return {{.id = "bash", .label = "bash"}, {.id = "zsh", .label = "zsh"}, {.enabled = false, .id = "fish", .label = "fish (없음)"}};
}

TEST(TerminalSection, MarksTheCurrentCountAndReportsChoices) {
  struct Case {
    int current;
    int chips;
    std::optional<int> selected;
  };
  for (const Case& c : {Case{20000, 5, 20000}, Case{10000, 4, 10000}, Case{3000, 4, std::nullopt}}) {
    SCOPED_TRACE(c.current);
    SectionHarness h;
    std::vector<int> chosen;
    h.show({.scrollbackLines = c.current, .onScrollbackChanged = [&](int lines) { chosen.push_back(lines); }});
    EXPECT_EQ(h.chipCount(), c.chips);
    for (int lines : terminalScrollbackChoices(c.current)) EXPECT_EQ(h.chipSelected(lines), c.selected == lines) << lines;
    h.tester.tap(text("5,000"));
    h.tester.pump();
    EXPECT_EQ(chosen, std::vector{5000});
  }
}

TEST(TerminalSection, DisabledChipsAndSelectorIgnoreInput) {
  SectionHarness h;
  std::vector<int> chosen;
  h.show({.scrollbackLines = 10000,
          .onScrollbackChanged = [&](int lines) { chosen.push_back(lines); },
          .shell = "zsh",
          .shells = shells(),
          .enabled = false});
  h.tester.tap(text("5,000"));
  h.tester.tap(byKey(key("tarvik.settings.terminal.shell")));
  h.tester.pumpAndSettle();
  EXPECT_TRUE(chosen.empty());
  EXPECT_FALSE(h.tester.exists(text("bash"))) << "the shell menu stays closed";
}

TEST(TerminalSection, NewRevisionGivesAFreshShellSelector) {
  SectionHarness h;
  std::vector<std::string> chosen;
  TarvikTerminalSection::Props props{.shell = "zsh",
                                     .shells = shells(),
                                     .onShellChanged = [&](const std::string& id) { chosen.push_back(id); },
                                     .revision = 1};
  h.show(props);
  h.tester.tap(byKey(key("tarvik.settings.terminal.shell")));
  h.tester.pumpAndSettle();
  h.tester.tap(text("bash"));
  h.tester.pumpAndSettle();
  EXPECT_EQ(chosen, std::vector<std::string>{"bash"});
  EXPECT_EQ(h.shownShell(), "bash") << "the selector shows the user's pick";

  // The owner refused the shell: with the same value and revision the pick stays on
  // screen, a new revision resets the selector to the owner's value.
  h.show(props);
  EXPECT_EQ(h.shownShell(), "bash");
  props.revision = 2;
  h.show(props);
  EXPECT_EQ(h.shownShell(), "zsh");
}

TEST(TerminalSection, ShowsHintAndAnnouncesTheError) {
  SectionHarness h;
  h.show({.scrollbackLines = 10000, .shell = "zsh", .shells = shells()});
  EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.settings.terminal.shell.hint"))));
  EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.settings.terminal.error"))));
  h.show({.scrollbackLines = 10000,
          .shell = "zsh",
          .shells = shells(),
          .hint = "zsh 5.9 를 써요",
          .error = "설정을 저장하지 못했어요"});
  EXPECT_TRUE(h.tester.exists(text("zsh 5.9 를 써요")));
  engine::Element& error = h.tester.element(byKey(key("tarvik.settings.terminal.error")));
  bool live = false;
  error.visitAncestorElements([&](engine::Element& e) {
    if (const auto* s = dynamic_cast<const engine::Semantics*>(&e.widget())) live = live || s->props.properties.liveRegion;
    return !live;
  });
  EXPECT_TRUE(live);
}

struct GoldenCase {
  const char* name;
  TarvikTerminalSection::Props props;
};

TEST(TerminalSectionGolden, CountsDisabledAndError) {
  const std::vector<GoldenCase> cases{
      {"terminal_section_20000", {.scrollbackLines = 20000, .shell = "zsh", .shells = shells()}},
      {"terminal_section_10000",
       {.scrollbackLines = 10000, .shell = "bash", .shells = shells(), .hint = "bash 5.2 · /bin/bash"}},
      {"terminal_section_disabled", {.scrollbackLines = 10000, .shell = "zsh", .shells = shells(), .enabled = false}},
      {"terminal_section_error",
       {.scrollbackLines = 5000,
        .shells = shells(),
        .hint = "고른 셸이 더 이상 설치되어 있지 않아요",
        .error = "터미널 설정을 저장하지 못했어요: 디스크가 가득 찼어요"}},
  };
  for (const GoldenCase& c : cases) {
    for (const double scale : look_test::kTextScales) {
      SCOPED_TRACE(std::string(c.name) + look_test::scaleSuffix(scale));
      SectionHarness h({900, 720});
      h.tester.host().setMedia({.textScaleFactor = scale});
      h.show(c.props);
      look_test::expectLookGolden(h.tester, c.name, scale);
    }
  }
}

}  // namespace tarvik::views::terminal_section_test
