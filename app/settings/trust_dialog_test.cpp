#include "app/settings/trust_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::trust_dialog_test {

using engine::find::byKey;

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

/// The dialog in the product's app, and the answers it reported.
struct TrustDialogHarness {
  explicit TrustDialogHarness(WorkspaceTrustDialogOptions options) {
    views::registerTarvikIcons();
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::Center({.child = WorkspaceTrustDialog(
                                     {.path = "/home/me/shop",
                                      .remote = "https://git.example/me/shop.git",
                                      .options = std::move(options),
                                      .onAnswer = [this](std::optional<WorkspaceTrust> a) { answers.push_back(a); }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pump();
  }
  WorkspaceTrustDialogState& state() {
    return tester.state<WorkspaceTrustDialogState>(engine::find::byType<WorkspaceTrustDialog>());
  }
  const kit::Button& button(const char* k) { return tester.widget<kit::Button>(byKey(key(k))); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester{{720, 600}};
  std::vector<std::optional<WorkspaceTrust>> answers;
};

TEST(WorkspaceTrustDialog, TheSafeChoiceHasTheFocusAndEveryButtonAnswers) {
  TrustDialogHarness h({});
  EXPECT_TRUE(h.state().safeFocus().hasFocus());
  EXPECT_TRUE(h.button("tarvik.workspace_trust.card.restrict").enabled());
  h.tester.tap(byKey(key("tarvik.workspace_trust.card.restrict")));
  h.tester.tap(byKey(key("tarvik.workspace_trust.card.trust")));
  h.tester.tap(byKey(key("tarvik.workspace_trust.card.cancel")));
  h.tester.sendKeyEvent(engine::LogicalKeyboardKey::escape);
  EXPECT_EQ(h.answers, (std::vector<std::optional<WorkspaceTrust>>{WorkspaceTrust::untrusted, WorkspaceTrust::trusted,
                                                                   std::nullopt, std::nullopt}));
}

TEST(WorkspaceTrustDialog, ARestrictionNoteDisablesRestrictingAndFocusesCancel) {
  TrustDialogHarness h({.restrictedNote = "배포 연결은 신뢰한 저장소에서만 만들 수 있어요."});
  EXPECT_FALSE(h.button("tarvik.workspace_trust.card.restrict").enabled());
  EXPECT_TRUE(h.state().safeFocus().hasFocus());
  EXPECT_EQ(h.tester.widget<engine::Text>(byKey(key("tarvik.workspace_trust.card.restricted_note"))).props.text,
            "배포 연결은 신뢰한 저장소에서만 만들 수 있어요.");
  h.tester.sendKeyEvent(engine::LogicalKeyboardKey::enter);
  EXPECT_EQ(h.answers, (std::vector<std::optional<WorkspaceTrust>>{std::nullopt}));
}

TEST(WorkspaceTrustDialog, WithoutRestrictingNeitherTheButtonNorItsNoteShow) {
  TrustDialogHarness h({.allowRestrict = false});
  EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.workspace_trust.card.restrict"))));
  EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.workspace_trust.card.restricted_note"))));
  EXPECT_TRUE(h.state().safeFocus().hasFocus());
}

/// The page behind the dialog.
engine::WidgetRef trustPage(const engine::Key& anchor) {
  return engine::ColoredBox(
      {.color = kit::CoreColorToToolkit::toValue(views::TarvikTheme::dark().colorScheme().surface()),
       .child = engine::Padding({.key = anchor,
                                 .padding = engine::EdgeInsets::all(24),
                                 .child = engine::Text("작업 공간을 여는 중")})});
}

TEST(WorkspaceTrustDialogGolden, DefaultNotedAndTrustOnly) {
  views::registerTarvikIcons();
  engine::ReducedMotion::Scope motion(true);
  struct GoldenCase {
    const char* name;
    std::optional<std::string> remote;
    WorkspaceTrustDialogOptions options;
  };
  const std::vector<GoldenCase> cases{
      {"workspace_trust_dialog", "https://git.example/me/shop.git", {}},
      {"workspace_trust_dialog_noted", std::nullopt,
       {.restrictedNote = "OpenCode 는 제한 모드로 실행할 수 없어요. 신뢰하거나 취소해 주세요."}},
      {"workspace_trust_dialog_trust_only", "git@git.example:me/shop.git", {.allowRestrict = false}},
  };
  for (const auto& c : cases) {
    for (const double scale : views::look_test::kTextScales) {
      SCOPED_TRACE(std::string(c.name) + views::look_test::scaleSuffix(scale));
      engine::WidgetTester t({800, 640});
      t.host().setMedia({.textScaleFactor = scale});
      const engine::Key anchor = key("page");
      t.pumpWidget(kit::KuvoApp({.home = trustPage(anchor),
                                 .theme = views::TarvikTheme::dark(),
                                 .darkTheme = views::TarvikTheme::dark(),
                                 .themeMode = CoreThemeMode::dark}));
      t.pumpAndSettle();
      kit::showDialog(
          [c](engine::BuildContext&) -> engine::WidgetRef {
            return WorkspaceTrustDialog({.path = "/home/me/projects/shop\u202Eevil", .remote = c.remote, .options = c.options});
          },
          t.element(byKey(anchor)), {.barrierDismissible = false});
      t.pumpAndSettle();
      views::look_test::expectLookGolden(t, c.name, scale);
    }
  }
}

}  // namespace tarvik::trust_dialog_test
