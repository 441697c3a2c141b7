#include "app/views/disposition_dialog.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/views/korean_text.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::views::disposition_dialog_test {

using engine::find::byKey;
using engine::find::text;
using C = TarvikDispositionChoice;

TEST(ObjectParticle, FollowsTheLastSyllablesFinalConsonant) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"앱", "을"}, {"프로젝트", "를"}, {"web", "를"}, {"힣", "을"}, {"가", "를"}, {"", "를"},
      {"내 앱", "을"}, {"앱 v2", "를"}, {"😀", "를"},
      // A name read from disk may end in a broken sequence: no syllable, no final consonant.
      {"앱\xFF", "를"}, {"\xEC\x95", "를"},
  };
  for (const auto& [word, particle] : cases) EXPECT_EQ(objectParticle(word), particle) << word;
}

engine::Key key(std::string_view value) { return engine::ValueKey(std::string(value)); }

engine::WidgetRef dialogApp(engine::WidgetRef dialog) {
  return kit::KuvoApp({.home = engine::Center({.child = std::move(dialog)}),
                       .theme = TarvikTheme::dark(),
                       .darkTheme = TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

/// A dialog under test, rebuilt by its host with each new request, and the choices it
/// reported.
struct DialogHarness {
  explicit DialogHarness(engine::Size size = {720, 600}) : tester(size) { registerTarvikIcons(); }

  void show(TarvikDispositionRequest next) {
    if (shown) {
      request.setValue(std::move(next));
      tester.pump();
      return;
    }
    shown = true;
    request.setValue(std::move(next));
    tester.pumpWidget(dialogApp(engine::ListenableBuilder(
        {.listenable = &request, .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
           return TarvikDirtyDispositionDialog(
               {.request = request.value(), .onChoice = [this](TarvikDispositionChoice c) { choices.push_back(c); }});
         }})));
    tester.pump();
  }
  TarvikDirtyDispositionDialogState& state() {
    return tester.state<TarvikDirtyDispositionDialogState>(engine::find::byType<TarvikDirtyDispositionDialog>());
  }
  const kit::Button& button(C choice) { return tester.widget<kit::Button>(byKey(key(viewKey(choice)))); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester tester;
  engine::ValueNotifier<TarvikDispositionRequest> request{TarvikSingleDisposition{}};
  bool shown = false;
  std::vector<TarvikDispositionChoice> choices;
};

TarvikBatchDisposition quitWithTwoSessions() {
  return {.runningSessions = {{"flutter run"}, {"zsh"}}, .purpose = TarvikClosePurpose::quitApp};
}

struct LayoutCase {
  const char* name;
  TarvikDispositionRequest request;
  std::string title;
  std::vector<std::string> texts;  // shown somewhere in the dialog
  std::vector<std::pair<C, CoreButtonVariant>> buttons;
  std::vector<std::string> captions;
};

TEST(DispositionDialog, ChoosesTitleSectionsAndButtonsForEachRequest) {
  using V = CoreButtonVariant;
  TarvikBatchDisposition oneDirty = quitWithTwoSessions();
  oneDirty.dirtyNames = {"lib/main.dart"};
  TarvikBatchDisposition switchWithoutProject{.dirtyNames = {"a.dart"},
                                              .purpose = TarvikClosePurpose::switchWorkspace,
                                              .targetProjectName = "web"};
  TarvikBatchDisposition switchOnlyRunning{.runningSessions = {{"zsh"}},
                                           .purpose = TarvikClosePurpose::switchWorkspace,
                                           .projectName = "앱",
                                           .targetProjectName = "web"};
  TarvikBatchDisposition failed{.dirtyNames = {"/p/lib/a.dart"},
                                .failures = {{"/p/lib/a.dart", "디스크가 가득 찼습니다"}},
                                .purpose = TarvikClosePurpose::switchWorkspace,
                                .projectName = "앱",
                                .targetProjectName = "web"};
  TarvikBatchDisposition switching{.dirtyNames = {"a.dart"},
                                   .runningSessions = {{"zsh"}},
                                   .purpose = TarvikClosePurpose::switchWorkspace,
                                   .projectName = "앱",
                                   .targetProjectName = "web"};
  const std::vector<LayoutCase> cases{
      {"single",
       TarvikSingleDisposition{.name = "main.dart"},
       "저장되지 않은 편집",
       {"main.dart 의 편집이 저장되지 않았습니다."},
       {{C::save, V::secondary}, {C::discard, V::destructive}, {C::cancel, V::secondary}},
       {"저장", "폐기", "취소"}},
      {"only running sessions on quit",
       quitWithTwoSessions(),
       "실행 중인 것을 멈추고 종료할까요?",
       {"실행 중 프로세스 2개 — 전부 종료됩니다", "flutter run", "zsh"},
       {{C::stopAndContinue, V::primary}, {C::cancel, V::secondary}},
       {"멈추고 종료", "취소"}},
      {"unsaved and running on quit",
       oneDirty,
       "닫기 전에 처분이 필요합니다",
       {"저장되지 않은 파일 1개", "lib/main.dart", "실행 중 프로세스 2개 — 계속하면 전부 종료됩니다"},
       {{C::saveAllAndContinue, V::secondary}, {C::discardAllAndContinue, V::destructive}, {C::cancel, V::secondary}},
       {"모두 저장하고 계속", "모두 폐기하고 계속", "취소"}},
      {"switch without the project's name",
       switchWithoutProject,
       "닫기 전에 처분이 필요합니다",
       {"저장되지 않은 파일 1개"},
       {{C::saveAllAndContinue, V::secondary}, {C::discardAllAndContinue, V::destructive}, {C::cancel, V::secondary}},
       {"모두 저장하고 계속", "모두 폐기하고 계속", "취소"}},
      {"switch with only running sessions",
       switchOnlyRunning,
       "실행 중인 것을 멈추고 옮길까요?",
       {"실행 중 프로세스 1개 — 전부 종료됩니다"},
       {{C::stopAndContinue, V::primary}, {C::cancel, V::secondary}},
       {"멈추고 옮기기", "취소"}},
      {"failures",
       failed,
       "일부 파일을 저장하지 못했습니다",
       {"저장하지 못한 파일 1개", "디스크가 가득 찼습니다"},
       {{C::retry, V::secondary}, {C::discardFailedAndContinue, V::destructive}, {C::cancel, V::secondary}},
       {"다시 시도", "실패분 폐기하고 계속", "취소"}},
      {"project switch",
       switching,
       "저장하지 않은 변경이 있어요",
       {"web로 옮기기 전에 앱을 닫아요.", "a.dart · 저장 안 됨", "실행 중 · zsh", "터미널은 닫히고 실행 중인 서버는 멈춰요."},
       {{C::cancel, V::ghost}, {C::discardAllAndContinue, V::secondary}, {C::saveAllAndContinue, V::primary}},
       {"취소", "저장하지 않고 전환", "모두 저장하고 전환"}},
  };
  const std::vector<C> allChoices{C::save,  C::discard, C::cancel, C::saveAllAndContinue, C::discardAllAndContinue,
                                  C::stopAndContinue, C::retry, C::discardFailedAndContinue};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    DialogHarness h;
    h.show(c.request);
    EXPECT_TRUE(h.tester.exists(byKey(key("tarvik.disposition.dialog"))));
    EXPECT_TRUE(h.tester.exists(text(c.title)));
    for (const std::string& shown : c.texts) EXPECT_TRUE(h.tester.exists(text(shown))) << shown;
    std::size_t present = 0;
    for (C choice : allChoices) present += h.tester.exists(byKey(key(viewKey(choice)))) ? 1 : 0;
    EXPECT_EQ(present, c.buttons.size());
    double lastLeft = -1;
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      const auto [choice, variant] = c.buttons[i];
      EXPECT_EQ(h.button(choice).props.variant, variant) << viewKey(choice);
      const engine::Rect rect = h.tester.getRect(byKey(key(viewKey(choice))));
      EXPECT_GT(rect.left, lastLeft) << "buttons in order";
      lastLeft = rect.left;
      EXPECT_TRUE(h.tester.exists(text(c.captions[i]))) << c.captions[i];
    }
    EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.disposition.saving"))));
  }
}

TEST(DispositionDialog, ListsShowAtMostSixRowsAndScrollTheRest) {
  std::vector<std::string> forty;
  for (int i = 1; i <= 40; ++i) forty.push_back("lib/file_" + std::to_string(i) + ".dart");
  for (const double scale : {1.0, 1.3}) {
    SCOPED_TRACE(scale);
    DialogHarness h({720, 900});
    h.tester.host().setMedia({.textScaleFactor = scale});
    h.show(TarvikBatchDisposition{.dirtyNames = forty, .purpose = TarvikClosePurpose::closeWorkspace});
    const auto list = byKey(key("tarvik.disposition.dirty_list"));
    EXPECT_NEAR(h.tester.getSize(list).height, 6 * 24 * scale, 0.01);
    EXPECT_FALSE(h.tester.exists(byKey(key("tarvik.disposition.running_session_list")))) << "no rows, no section";
    EXPECT_FALSE(h.tester.exists(text("lib/file_40.dart")));
    for (int i = 0; i < 20; ++i) h.tester.scroll(list, {0, 200});
    h.tester.pumpAndSettle();
    EXPECT_TRUE(h.tester.exists(text("lib/file_40.dart")));

    // The project-switch lists: 18 per row and 8 between rows.
    h.show(TarvikBatchDisposition{.dirtyNames = forty,
                                  .runningSessions = {{"zsh"}},
                                  .purpose = TarvikClosePurpose::switchWorkspace,
                                  .projectName = "앱",
                                  .targetProjectName = "web"});
    EXPECT_NEAR(h.tester.getSize(list).height, 6 * 18 * scale + 5 * 8, 0.01);
    EXPECT_NEAR(h.tester.getSize(byKey(key("tarvik.disposition.running_session_list"))).height, 18 * scale, 0.01);
  }
}

TEST(DispositionDialog, ProjectSwitchContentScrollsWithinSixTenthsOfTheWindow) {
  std::vector<std::string> forty;
  std::vector<TarvikRunningSession> sessions;
  for (int i = 1; i <= 40; ++i) forty.push_back("lib/file_" + std::to_string(i) + ".dart");
  for (int i = 1; i <= 8; ++i) sessions.push_back({"server " + std::to_string(i)});
  DialogHarness h({720, 420});
  h.show(TarvikBatchDisposition{.dirtyNames = forty,
                                .runningSessions = sessions,
                                .purpose = TarvikClosePurpose::switchWorkspace,
                                .projectName = "앱",
                                .targetProjectName = "web"});
  const auto sentence = text("web로 옮기기 전에 앱을 닫아요.");
  const auto save = byKey(key(viewKey(C::saveAllAndContinue)));
  const double contentTop = h.tester.getRect(sentence).top;
  EXPECT_GT(h.tester.getRect(save).top, contentTop + 420 * 0.6) << "the buttons start below the visible box";
  h.tester.scroll(sentence, {0, 400});
  h.tester.pumpAndSettle();
  EXPECT_LE(h.tester.getRect(save).bottom, contentTop + 420 * 0.6 + 0.01) << "scrolled into the box";
}

TarvikBatchDisposition projectSwitch(TarvikDispositionPhase phase) {
  return {.phase = phase,
          .dirtyNames = {"lib/main.dart"},
          .purpose = TarvikClosePurpose::switchWorkspace,
          .projectName = "프로젝트",
          .targetProjectName = "web"};
}

TEST(DispositionDialog, FocusesCancelAfterTheFirstFrameOnlyWhenAsking) {
  for (const TarvikDispositionRequest& request :
       {TarvikDispositionRequest(TarvikSingleDisposition{.name = "a.dart"}),
        TarvikDispositionRequest(projectSwitch(TarvikDispositionPhase::asking))}) {
    DialogHarness h;
    h.show(request);
    ASSERT_TRUE(h.state().cancelFocusNode().hasFocus());
    h.tester.sendKeyEvent(engine::LogicalKeyboardKey::enter);
    h.tester.pump();
    EXPECT_EQ(h.choices, std::vector{C::cancel}) << "Enter on a fresh dialog cancels";
  }
  for (const TarvikDispositionRequest& request :
       {TarvikDispositionRequest(TarvikSingleDisposition{.phase = TarvikDispositionPhase::saving, .name = "a.dart"}),
        TarvikDispositionRequest(projectSwitch(TarvikDispositionPhase::saving))}) {
    DialogHarness h;
    h.show(request);
    EXPECT_FALSE(h.state().cancelFocusNode().hasFocus());
  }
}

TEST(DispositionDialog, EscapeCancelsExceptWhileSaving) {
  using engine::LogicalKeyboardKey;
  for (const auto layout : {TarvikDispositionLayout::standard, TarvikDispositionLayout::projectSwitch}) {
    SCOPED_TRACE(static_cast<int>(layout));
    DialogHarness h;
    TarvikBatchDisposition request = projectSwitch(TarvikDispositionPhase::asking);
    if (layout == TarvikDispositionLayout::standard) request.projectName.reset();
    h.show(request);
    h.tester.sendKeyEvent(LogicalKeyboardKey::escape, {.shift = true});
    EXPECT_TRUE(h.choices.empty()) << "Shift+Escape is not Escape";
    h.tester.sendKeyDown(LogicalKeyboardKey::escape);
    h.tester.sendKeyRepeat(LogicalKeyboardKey::escape);
    h.tester.sendKeyUp(LogicalKeyboardKey::escape);
    EXPECT_EQ(h.choices, (std::vector{C::cancel, C::cancel})) << "a held key repeats the choice";

    // The host starts saving: the same dialog, rebuilt, ignores Escape and every button.
    h.choices.clear();
    request.phase = TarvikDispositionPhase::saving;
    h.show(request);
    h.tester.sendKeyEvent(LogicalKeyboardKey::escape);
    for (C choice : {C::cancel, C::saveAllAndContinue, C::discardAllAndContinue}) {
      EXPECT_FALSE(h.button(choice).enabled());
      h.tester.tap(byKey(key(viewKey(choice))));
      h.tester.pump();
    }
    EXPECT_TRUE(h.choices.empty());
    EXPECT_TRUE(h.tester.exists(byKey(key("tarvik.disposition.saving"))));
  }
}

TEST(DispositionDialog, ButtonsReportTheirChoiceOncePerPress) {
  DialogHarness h;
  h.show(TarvikSingleDisposition{.name = "a.dart"});
  for (C choice : {C::save, C::discard, C::cancel}) {
    h.tester.tap(byKey(key(viewKey(choice))));
    h.tester.pump();
  }
  EXPECT_EQ(h.choices, (std::vector{C::save, C::discard, C::cancel}));
}

TEST(DispositionDialog, SavingRowSitsLastInStandardAndAboveTheButtonsWhenSwitching) {
  DialogHarness h;
  TarvikBatchDisposition request = quitWithTwoSessions();
  request.dirtyNames = {"a.dart"};
  request.phase = TarvikDispositionPhase::saving;
  h.show(request);
  const engine::Rect saving = h.tester.getRect(byKey(key("tarvik.disposition.saving")));
  EXPECT_GT(saving.top, h.tester.getRect(byKey(key("tarvik.disposition.running_session_list"))).bottom);
  EXPECT_LT(saving.bottom, h.tester.getRect(byKey(key(viewKey(C::cancel)))).top);

  h.show(projectSwitch(TarvikDispositionPhase::saving));
  const engine::Rect switchSaving = h.tester.getRect(byKey(key("tarvik.disposition.saving")));
  EXPECT_GT(switchSaving.top, h.tester.getRect(byKey(key("tarvik.disposition.dirty_list"))).bottom);
  EXPECT_LT(switchSaving.bottom, h.tester.getRect(byKey(key(viewKey(C::saveAllAndContinue)))).top);

  // The save pass failed: the host drops the project names and the dialog turns into the
  // standard failure layout in place.
  TarvikBatchDisposition failed = projectSwitch(TarvikDispositionPhase::asking);
  failed.projectName.reset();
  failed.targetProjectName.reset();
  failed.failures = {{"/p/lib/main.dart", "권한이 없습니다"}};
  h.show(failed);
  EXPECT_TRUE(h.tester.exists(text("일부 파일을 저장하지 못했습니다")));
  EXPECT_TRUE(h.button(C::retry).enabled());
  h.tester.tap(byKey(key(viewKey(C::retry))));
  h.tester.pump();
  EXPECT_EQ(h.choices, std::vector{C::retry});
}

TEST(DispositionDialog, TurningToSavingInPlaceLaysOutAsAFreshDialogDoes) {
  TarvikBatchDisposition standard = quitWithTwoSessions();
  standard.dirtyNames = {"lib/main.dart"};
  for (const TarvikBatchDisposition& asking : {standard, projectSwitch(TarvikDispositionPhase::asking)}) {
    SCOPED_TRACE(asking.projectName ? "project switch" : "standard");
    TarvikBatchDisposition saving = asking;
    saving.phase = TarvikDispositionPhase::saving;
    // The host rebuilds the dialog it shows; only the content below its scroll views changes.
    DialogHarness inPlace;
    inPlace.show(asking);
    inPlace.show(saving);
    DialogHarness fresh;
    fresh.show(saving);
    const auto dialog = byKey(key("tarvik.disposition.dialog"));
    EXPECT_EQ(inPlace.tester.getSize(dialog), fresh.tester.getSize(dialog)) << "the saving row is not cut off";
  }
}

}  // namespace tarvik::views::disposition_dialog_test
