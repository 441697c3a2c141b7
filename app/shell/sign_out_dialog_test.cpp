#include "app/shell/sign_out_dialog.hpp"

#include "app/shell/desktop_about_section.hpp"
#include "app/views/centered_empty_state.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::sign_out_dialog_test {

using engine::find::byKey;

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

void expectGolden(engine::WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

struct ThemeCase {
  std::string name;
  kit::ThemeData theme;
  bool dark;
};

std::vector<ThemeCase> themes() {
  return {{"light", kit::ThemeData::fromCore(CoreThemePresets::light()), false},
          {"dark", views::TarvikTheme::dark(), true}};
}

/// A page in the app; `anchor` keys the element the dialog is shown from.
engine::WidgetRef page(const ThemeCase& theme, engine::WidgetRef child, const engine::Key& anchor = {}) {
  views::registerTarvikIcons();
  views::ensureTarvikFontsRegistered();
  return kit::KuvoApp(
      {.home = engine::ColoredBox({.key = anchor,
                                   .color = kit::CoreColorToToolkit::toValue(theme.theme.colorScheme().surface()),
                                   .child = std::move(child)}),
       .theme = theme.theme,
       .darkTheme = theme.theme,
       .themeMode = theme.dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

/// `confirmSignOut` run from the page, with its answer once it ends.
struct SignOutRun {
  SignOutRun(engine::WidgetTester& t, const ThemeCase& theme, int running) {
    const engine::Key anchor = key("page");
    t.pumpWidget(page(theme, engine::Center({.child = engine::Text("작업 공간")}), anchor));
    t.pump();
    boost::asio::co_spawn(t.loop().context(), confirmSignOut(t.element(byKey(anchor)), running),
                          [this](std::exception_ptr error, bool value) {
                            if (!error) answer = value;
                          });
    t.pumpAndSettle();
  }
  std::optional<bool> answer;
};

TEST(SignOutDialog, FocusStartsOnCancelAndOnlyTheButtonsOrEscapeAnswer) {
  engine::ReducedMotion::Scope motion(true);
  const ThemeCase theme = themes().back();
  struct Case {
    const char* name;
    std::function<void(engine::WidgetTester&)> act;
    std::optional<bool> want;
  };
  const std::vector<Case> cases{
      {"escape", [](engine::WidgetTester& t) { t.sendKeyEvent(engine::LogicalKeyboardKey::escape); }, false},
      {"cancel", [](engine::WidgetTester& t) { t.tap(byKey(key("tarvik.shell.sign_out_dialog.cancel"))); }, false},
      {"confirm", [](engine::WidgetTester& t) { t.tap(byKey(key("tarvik.shell.sign_out_dialog.confirm"))); }, true},
      {"enter on the focused cancel", [](engine::WidgetTester& t) { t.sendKeyEvent(engine::LogicalKeyboardKey::enter); },
       false},
      {"click beside", [](engine::WidgetTester& t) { t.tapAt({10, 10}); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::WidgetTester t({800, 600});
    SignOutRun run(t, theme, 0);
    ASSERT_TRUE(t.exists(byKey(key("tarvik.shell.sign_out_dialog"))));
    c.act(t);
    t.pumpAndSettle();
    EXPECT_EQ(run.answer, c.want);
    EXPECT_EQ(t.exists(byKey(key("tarvik.shell.sign_out_dialog"))), !c.want.has_value());
  }
}

TEST(SignOutDialog, RunningTasksAddTheStoppedLine) {
  EXPECT_EQ(SignOutDialog::stoppedTasksLine(0), "");
  EXPECT_EQ(SignOutDialog::stoppedTasksLine(3), "실행 중인 에이전트 작업 3개는 멈춰요.");
}

// The dialog and the update notice are drawn with the product's own buttons, which have
// the dark look only.
TEST(SignOutDialogGolden, WithoutAndWithRunningTasks) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& theme : {themes().back()}) {
    for (const int running : {0, 3}) {
      const std::string name = "sign_out_dialog_" + std::to_string(running) + "_" + theme.name;
      SCOPED_TRACE(name);
      engine::WidgetTester t({720, 480});
      SignOutRun run(t, theme, running);
      EXPECT_EQ(t.exists(byKey(key("tarvik.shell.sign_out_dialog.stopped_tasks"))), running > 0);
      expectGolden(t, name);
    }
  }
}

TEST(DesktopUpdateNotice, TextsOfEachState) {
  EXPECT_EQ(desktopUpdateNoticeText(DesktopUpdateNoticeKind::available, "1.4.0").title, "새 버전 1.4.0 이 있어요");
  EXPECT_EQ(desktopUpdateNoticeText(DesktopUpdateNoticeKind::available, "1.4.0", "1.3.2").title,
            "새 버전 1.4.0 이 있어요 (지금 1.3.2)");
  EXPECT_EQ(desktopUpdateNoticeText(DesktopUpdateNoticeKind::downloading).button, "진행 상황 보기");
  EXPECT_EQ(desktopUpdateNoticeText(DesktopUpdateNoticeKind::ready).title, "업데이트를 모두 받았어요");
  for (const auto& [width, scale, want] : {std::tuple{559.0, 1.0, true}, {560.0, 1.0, false}, {800.0, 1.5, false},
                                          {800.0, 1.51, true}}) {
    EXPECT_EQ(DesktopUpdateNotice::compact(width, scale), want) << width << " " << scale;
  }
}

TEST(DesktopAboutSectionGolden, NoticeInsideAndBelowTheAlert) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& theme : {themes().back()}) {
    for (const double width : {500.0, 720.0}) {
      const std::string name = "about_update_notice_" + std::to_string(static_cast<int>(width)) + "_" + theme.name;
      SCOPED_TRACE(name);
      engine::WidgetTester t({width, 300});
      t.pumpWidget(page(theme, engine::Align({.alignment = engine::Alignment::topLeft(),
                                              .child = engine::Padding(
                                                  {.padding = engine::EdgeInsets::all(16),
                                                   .child = DesktopUpdateNotice(
                                                       {.text = desktopUpdateNoticeText(DesktopUpdateNoticeKind::available,
                                                                                        "1.4.0"),
                                                        .onManageUpdate = [] {}})})})));
      t.pumpAndSettle();
      const auto button = t.getRect(byKey(key("tarvik.settings.about.manage_update")));
      const auto alert = t.getRect(byKey(key("tarvik.settings.about.update_available")));
      EXPECT_EQ(button.top >= alert.bottom, width < 560);
      expectGolden(t, name);
    }
  }
}

TEST(CenteredEmptyStateGolden, ATallStateScrollsInASmallPane) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& theme : themes()) {
    SCOPED_TRACE(theme.name);
    engine::WidgetTester t({320, 140});
    t.pumpWidget(page(theme, centeredEmptyState(kit::EmptyState(
                                 {.title = engine::Text("열린 파일 없음"),
                                  .description = engine::Text("왼쪽 탐색기에서 파일을 고르면 여기에 열려요")}))));
    t.pumpAndSettle();
    expectGolden(t, "centered_empty_state_" + theme.name);
  }
}

}  // namespace tarvik::sign_out_dialog_test
