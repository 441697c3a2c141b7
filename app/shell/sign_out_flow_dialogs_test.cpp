#include "app/shell/sign_out_flow_dialogs.hpp"

#include "app/shell/sign_out_flow.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvik::sign_out_flow_dialogs_test {

using engine::find::byKey;

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

/// A dark product page that the dialogs open over.
void showPage(engine::WidgetTester& t) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  const auto& theme = views::TarvikTheme::dark();
  t.pumpWidget(kit::KuvoApp(
      {.home = engine::ColoredBox({.key = key("page"),
                                   .color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                   .child = engine::Center({.child = engine::Text("작업 공간")})}),
       .theme = theme,
       .darkTheme = theme,
       .themeMode = CoreThemeMode::dark}));
  t.pump();
}

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

// Drawn with the product's own buttons, which have the dark look only.
TEST(SignOutFlowDialogs, TheFailureDialogClosesWithItsOneButton) {
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester t({720, 480});
  showPage(t);
  bool closed = false;
  boost::asio::co_spawn(t.loop().context(), showSignOutFailure(t.element(byKey(key("page")))),
                        [&](std::exception_ptr error) { closed = !error; });
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(engine::find::text(SignOutFlow::kFailureText)));
  expectGolden(t, "sign_out_failure_dark");
  t.tap(byKey(key("tarvik.shell.sign_out_failure.ok")));
  t.pumpAndSettle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(t.exists(byKey(key("tarvik.shell.sign_out_failure"))));
}

TEST(SignOutFlowDialogs, TheWorkspaceChangeQuestionAnswersWithItsButtons) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& [button, want] : {std::pair{"tarvik.shell.workspace_change.keep", false},
                                     {"tarvik.shell.workspace_change.go", true}}) {
    SCOPED_TRACE(button);
    engine::WidgetTester t({720, 480});
    showPage(t);
    std::optional<bool> answer;
    boost::asio::co_spawn(t.loop().context(),
                          confirmTeamWorkspaceChange(t.element(byKey(key("page"))),
                                                     SignOutFlow::workspaceChangeText(2, "본사 개발팀")),
                          [&](std::exception_ptr error, bool value) {
                            if (!error) answer = value;
                          });
    t.pumpAndSettle();
    if (want) expectGolden(t, "workspace_change_dark");
    t.tap(byKey(key(button)));
    t.pumpAndSettle();
    EXPECT_EQ(answer, want);
  }
}

}  // namespace tarvik::sign_out_flow_dialogs_test
