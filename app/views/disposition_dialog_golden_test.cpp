#include "app/views/disposition_dialog.hpp"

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

#include <string>
#include <vector>

namespace tarvik::views::disposition_golden_test {

using Phase = TarvikDispositionPhase;

std::vector<std::string> files(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("lib/src/screens/screen_" + std::to_string(i) + ".dart");
  return names;
}

/// The page behind the dialog: a workbench-like surface with some text on it.
engine::WidgetRef page(const engine::Key& anchor) {
  engine::WidgetList lines;
  for (int i = 0; i < 12; ++i) lines.push_back(engine::Text("final app = TarvikApp(); // 편집 중인 코드 " + std::to_string(i)));
  return engine::ColoredBox(
      {.color = kit::CoreColorToToolkit::toValue(TarvikTheme::dark().colorScheme().surface()),
       .child = engine::Padding({.key = anchor,
                                 .padding = engine::EdgeInsets::all(24),
                                 .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                          .spacing = 6,
                                                          .children = std::move(lines)})})});
}

struct GoldenCase {
  const char* name;
  TarvikDispositionRequest request;
  /// Rows the unsaved list is scrolled by before the picture.
  int scrollRows = 0;
};

TEST(DispositionDialogGolden, EveryLayoutAndPhase) {
  registerTarvikIcons();
  engine::ReducedMotion::Scope motion(true);
  const TarvikBatchDisposition switching{.dirtyNames = files(3),
                                         .runningSessions = {{"flutter run -d web-server"}},
                                         .purpose = TarvikClosePurpose::switchWorkspace,
                                         .projectName = "쇼핑몰 앱",
                                         .targetProjectName = "예약 프로젝트"};
  TarvikBatchDisposition switchingSaving = switching;
  switchingSaving.phase = Phase::saving;
  const TarvikBatchDisposition batch{.dirtyNames = files(3),
                                     .runningSessions = {{"zsh"}, {"flutter run"}},
                                     .purpose = TarvikClosePurpose::closeWorkspace};
  TarvikBatchDisposition batchSaving = batch;
  batchSaving.phase = Phase::saving;
  const std::vector<GoldenCase> cases{
      {"disposition_single", TarvikSingleDisposition{.name = "main.dart"}},
      {"disposition_batch", batch},
      {"disposition_batch_saving", batchSaving},
      {"disposition_failures",
       TarvikBatchDisposition{
           .dirtyNames = {"/home/me/shop/lib/main.dart", "/home/me/shop/lib/cart.dart"},
           .failures = {{"/home/me/shop/lib/main.dart", "디스크 공간이 부족합니다"},
                        {"/home/me/shop/lib/cart.dart", "파일이 다른 곳에서 바뀌었습니다: 다시 열어 확인하세요"}},
           .purpose = TarvikClosePurpose::switchWorkspace}},
      {"disposition_quit_running",
       TarvikBatchDisposition{.runningSessions = {{"zsh"}, {"flutter run -d chrome"}}, .purpose = TarvikClosePurpose::quitApp}},
      {"disposition_switch", switching},
      {"disposition_switch_saving", switchingSaving},
      {"disposition_forty_unsaved",
       TarvikBatchDisposition{.dirtyNames = files(40), .purpose = TarvikClosePurpose::closeWorkspace},
       3},
  };
  for (const GoldenCase& c : cases) {
    for (const double scale : look_test::kTextScales) {
      SCOPED_TRACE(std::string(c.name) + look_test::scaleSuffix(scale));
      engine::WidgetTester t({800, 640});
      t.host().setMedia({.textScaleFactor = scale});
      const engine::Key anchor = engine::ValueKey(std::string("page"));
      t.pumpWidget(kit::KuvoApp({.home = page(anchor),
                                 .theme = TarvikTheme::dark(),
                                 .darkTheme = TarvikTheme::dark(),
                                 .themeMode = CoreThemeMode::dark}));
      t.pumpAndSettle();
      const TarvikDispositionRequest request = c.request;
      kit::showDialog([request](engine::BuildContext&) -> engine::WidgetRef {
        return TarvikDirtyDispositionDialog({.request = request, .onChoice = [](TarvikDispositionChoice) {}});
      }, t.element(engine::find::byKey(anchor)), {.barrierDismissible = false});
      t.pumpAndSettle();
      if (c.scrollRows > 0) {
        t.scroll(engine::find::byKey(engine::ValueKey(std::string("tarvik.disposition.dirty_list"))),
                 {0, 24 * scale * c.scrollRows});
        t.pumpAndSettle();
      }
      look_test::expectLookGolden(t, c.name, scale);
    }
  }
}

}  // namespace tarvik::views::disposition_golden_test
