#include "app/run/preview/editor_preview_tab.hpp"

#include "app/run/preview/editor_preview_toolbar.hpp"
#include "app/run/preview/preview_annotation_card.hpp"
#include "app/run/preview/preview_annotation_list.hpp"
#include "app/run/preview/preview_workspace_pane.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using namespace std::chrono_literals;
using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;

engine::Key k(const std::string& name) { return engine::ValueKey(name); }

// --- pure rules -------------------------------------------------------------------------

TEST(PreviewReloadLabel, EveryEventAndTheSecondsRule) {
  using K = FlutterReloadKind;
  const std::vector<std::pair<FlutterReloadEvent, std::string>> cases = {
      {FlutterReloadStarted{K::reload}, "반영 중…"},
      {FlutterReloadStarted{K::restart}, "다시 시작 중…"},
      {FlutterReloadSucceeded{K::reload, 99ms}, "반영됨 · 0.1초 미만"},
      {FlutterReloadSucceeded{K::reload, 100ms}, "반영됨 · 0.1초"},
      {FlutterReloadSucceeded{K::restart, 1234ms}, "다시 시작됨 · 1.2초"},
      {FlutterReloadFailed{K::reload, "lib/main.dart:12"}, "반영 실패 · lib/main.dart:12"},
      {FlutterReloadFailed{K::restart, std::nullopt}, "다시 시작 실패"},
      {FlutterReloadNoClient{K::reload}, "반영할 화면이 연결되지 않음"},
  };
  for (const auto& [event, label] : cases) EXPECT_EQ(previewLabel(event), label);
}

TEST(PreviewToolbarRules, WidthsAddressAndToggle) {
  EXPECT_TRUE(previewToolbarIsCompact(399.4));
  EXPECT_FALSE(previewToolbarIsCompact(399.5));
  EXPECT_EQ(previewToolbarAddress(PreviewIdle{}, true), "");
  EXPECT_EQ(previewToolbarAddress(PreviewIdle{}, false), "주소 없음");
  const PreviewShowing showing{.url = "http://user:secret@localhost:5173/app/?x=1"};
  EXPECT_EQ(previewToolbarAddress(showing, true), "localhost:5173");
  EXPECT_EQ(previewToolbarAddress(showing, false), "localhost:5173");
  EXPECT_EQ(previewStatusTone(PreviewEnded{}), CoreBadgeTone::destructive);

  using C = PreviewInspectorUnavailableCause;
  EXPECT_FALSE(previewInspectToggleEnabled(PreviewInspectOff{}, false));
  EXPECT_EQ(previewInspectToggleMessage(PreviewInspectOff{}, false), "디버그 연결이 필요해요");
  EXPECT_TRUE(previewInspectToggleEnabled(PreviewInspectOff{}, true));
  EXPECT_EQ(previewInspectToggleMessage(PreviewInspectOff{}, true), "요소를 눌러 AI에게 수정 요청");
  EXPECT_EQ(previewInspectToggleMessage(PreviewInspectArming{}, true), "요소 선택 끄기");
  EXPECT_TRUE(previewInspectToggleEnabled(PreviewInspectUnavailable{"x", C::noIsolate}, true));
  EXPECT_FALSE(previewInspectToggleEnabled(PreviewInspectUnavailable{"x", C::noIsolate}, false));
  EXPECT_FALSE(previewInspectToggleEnabled(PreviewInspectUnavailable{"x", C::noInspector}, true));
}

TEST(PreviewWorkspaceRules, ThresholdsAndShares) {
  EXPECT_TRUE(previewWorkspaceIsWide(1096, 768));
  EXPECT_FALSE(previewWorkspaceIsWide(1095, 768));
  EXPECT_TRUE(previewWorkspaceIsWide(696, 368));
  EXPECT_FALSE(previewWorkspaceIsWide(695, 368));
  EXPECT_DOUBLE_EQ(previewDockShare(1200, true), 400.0 / 1200);
  EXPECT_DOUBLE_EQ(previewDockShare(1000, true), 320.0 / 1000);
  EXPECT_DOUBLE_EQ(previewDockShare(2000, true), 0.2);
  EXPECT_DOUBLE_EQ(previewDockShare(600, false), 0.35);
}

TEST(PreviewInspectNoticeText, DraftWinsThenCountThenSent) {
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectOn{}, false, 2, 0), "요청 2개 · 더 고르거나 채팅으로 보내세요");
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectOn{}, true, 2, 0), "요소를 골랐어요 · 요청을 적고 추가하세요");
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectArming{}, false, 0, 3),
            "요청 3개를 채팅에 담았어요 · 채팅에서 확인하고 보내세요");
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectOn{}, false, 0, 0), "요소를 눌러 AI에게 보낼 수정 요청을 남겨 보세요");
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectReset{}, false, 0, 0), "앱이 다시 시작돼 요소 선택이 꺼졌어요");
  EXPECT_EQ(previewInspectNoticeText(PreviewInspectOff{}, false, 1, 0), std::nullopt);
}

TEST(PreviewScreenInfoValue, ComparesAndHashesEveryField) {
  const PreviewScreenInfo a{"app", "데스크탑", 1280, 800, "다크"};
  PreviewScreenInfo b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<PreviewScreenInfo>{}(a), std::hash<PreviewScreenInfo>{}(b));
  b.theme = "라이트";
  EXPECT_NE(a, b);
}

// --- request views ----------------------------------------------------------------------

PreviewSelection sampleSelection(int pathLength = 3, bool substituted = false) {
  PreviewSelection s{.valueId = "v" + std::to_string(pathLength - 1),
                     .widgetType = "ElevatedButton",
                     .text = std::string("저장"),
                     .location = PreviewSourceLocation{"lib/screens/home.dart", 42, 7},
                     .path = {},
                     .bounds = PreviewBounds{120.4, 39.6},
                     .isProject = true,
                     .substitutedFrom = std::nullopt};
  for (int i = 0; i < pathLength; ++i) s.path.push_back({.valueId = "v" + std::to_string(i), .widgetType = "W" + std::to_string(i), .location = std::nullopt});
  if (substituted) s.substitutedFrom = "InkWell";
  return s;
}

class PreviewViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  void pump(engine::WidgetRef child, engine::Size size = {520, 640}) {
    t.pumpWidget(views::look_test::lookPage(std::move(child), 1.0, size));
    t.pumpAndSettle();
  }
  engine::WidgetTester t{{520, 640}};
};

TEST_F(PreviewViewsTest, CardSubmitsOnlyNonBlankTextWithTheCurrentIntent) {
  std::vector<std::pair<std::string, PreviewAnnotationIntent>> added;
  const auto draft = sampleSelection();
  pump(PreviewAnnotationCard({.draft = draft,
                              .draftPath = draft.path,
                              .onAdd = [&](const std::string& s, PreviewAnnotationIntent i) { added.emplace_back(s, i); }}));
  EXPECT_TRUE(t.exists(text("무엇을 바꿀까요?")));
  t.enterText(byKey(k("tarvik.preview.inspect.card.request")), "   ");
  t.pump();
  t.tap(byKey(k("tarvik.preview.inspect.card.add")));
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter, {.meta = true});
  t.pump();
  EXPECT_TRUE(added.empty());

  t.enterText(byKey(k("tarvik.preview.inspect.card.request")), "");
  t.tap(byKey(k("tarvik.preview.inspect.intent.question")));
  t.pump();
  EXPECT_TRUE(t.exists(text("무엇이 궁금한가요?")));
  t.enterText(byKey(k("tarvik.preview.inspect.card.request")), " a ");
  t.sendKeyEvent(engine::LogicalKeyboardKey::enter, {.control = true});
  t.pump();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].first, " a ");
  EXPECT_EQ(added[0].second, PreviewAnnotationIntent::question);
}

TEST_F(PreviewViewsTest, PathChipsShowTheLastFourAndTheOutsideElement) {
  for (const int length : {7, 4}) {
    const auto draft = sampleSelection(length, length == 7);
    pump(PreviewPathChips({.path = draft.path, .selectedValueId = draft.valueId, .outsideName = draft.substitutedFrom}));
    EXPECT_EQ(t.exists(text("…")), length == 7) << length;
    EXPECT_EQ(t.exists(byKey(k("tarvik.preview.inspect.path.v2"))), length == 4) << length;
    EXPECT_TRUE(t.exists(byKey(k("tarvik.preview.inspect.path.v" + std::to_string(length - 4)))));
    EXPECT_EQ(t.exists(byKey(k("tarvik.preview.inspect.path.framework"))), length == 7);
  }
}

TEST_F(PreviewViewsTest, StaleRequestsMustBeRecheckedBeforeSending) {
  int sent = 0, rechecked = 0;
  PreviewAnnotation a{.number = 1, .note = "색을 바꿔 주세요", .selection = sampleSelection(), .stale = true};
  auto list = [&](bool stale) {
    a.stale = stale;
    return PreviewAnnotationList({.annotations = {a}, .onSend = [&] { ++sent; }, .onRecheck = [&] { ++rechecked; }});
  };
  pump(list(true));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.preview.inspect.list.recheck"))));
  EXPECT_FALSE(t.exists(byKey(k("tarvik.preview.inspect.list.copy"))));
  EXPECT_TRUE(t.exists(byKey(k("tarvik.preview.inspect.row.stale"))));
  EXPECT_TRUE(t.exists(text("home.dart:42")));
  t.tap(byKey(k("tarvik.preview.inspect.list.send")));
  t.tap(byKey(k("tarvik.preview.inspect.list.recheck")));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(rechecked, 1);
  pump(list(false));
  EXPECT_FALSE(t.exists(byKey(k("tarvik.preview.inspect.list.recheck"))));
  t.tap(byKey(k("tarvik.preview.inspect.list.send")));
  EXPECT_EQ(sent, 1);
}

TEST_F(PreviewViewsTest, TurningCompactWithTheOptionsClosedClosesThePopoversAfterTheFrame) {
  int closed = 0;
  auto toolbar = [&](double width) {
    return engine::SizedBox({.width = width,
                             .child = EditorPreviewToolbar({.state = PreviewIdle{},
                                                            .device = views::TarvikPreviewDevice::presets()[2],
                                                            .onClosePopovers = [&] { ++closed; }})});
  };
  pump(toolbar(480));
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(t.exists(text("주소 없음")));
  pump(toolbar(390));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(t.exists(byKey(k("tarvik.preview.status"))));
  pump(toolbar(380));
  EXPECT_EQ(closed, 1);
}

// --- workspace pane ---------------------------------------------------------------------

/// Counts its own creations: a second creation means the view lost its state.
class PreviewCountedView final : public engine::StatefulWidget {
 public:
  PreviewCountedView(std::string label, int* created) : StatefulWidget(), label(std::move(label)), created(created) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  std::string label;
  int* created;
};
class PreviewCountedState final : public engine::State<PreviewCountedView> {
 public:
  void initState() override { ++*widget().created; }
  engine::WidgetRef build(engine::BuildContext&) override { return engine::Text(widget().label); }
};
std::unique_ptr<engine::StateBase> PreviewCountedView::createState() const { return std::make_unique<PreviewCountedState>(); }

TEST(PreviewWorkspacePaneTest, PlacementsAndWidthsKeepBothViewsMounted) {
  views::registerTarvikIcons();
  int work = 0, preview = 0;
  engine::WidgetTester t({1200, 700});
  auto pane = [&](PreviewPlacement placement, bool only = false) {
    return views::look_test::lookRoot(
        PreviewWorkspacePane({.placement = placement,
                              .workArea = std::make_shared<PreviewCountedView>("work", &work),
                              .preview = std::make_shared<PreviewCountedView>("preview", &preview),
                              .minWorkWidth = 768,
                              .previewOnly = only}),
        1.0, {1200, 700});
  };
  t.pumpWidget(pane(PreviewPlacement::dock));
  t.pumpAndSettle();
  EXPECT_NEAR(t.getRect(text("preview")).left, 800, 30);
  t.pumpWidget(pane(PreviewPlacement::hidden));
  t.pumpAndSettle();
  t.pumpWidget(pane(PreviewPlacement::dock, true));
  t.pumpAndSettle();
  t.pumpWidget(pane(PreviewPlacement::dock));
  t.pumpAndSettle();
  EXPECT_EQ(work, 1);
  EXPECT_EQ(preview, 1);

  // 1095 with the right-hand panel is narrow: the preview goes below with the note.
  engine::WidgetTester narrow({1095, 700});
  narrow.pumpWidget(views::look_test::lookRoot(
      PreviewWorkspacePane({.placement = PreviewPlacement::dock,
                            .workArea = engine::Text("work"),
                            .preview = engine::Text("preview"),
                            .minWorkWidth = 768}),
      1.0, {1095, 700}));
  narrow.pumpAndSettle();
  EXPECT_TRUE(narrow.exists(text("좁은 창에서는 프리뷰를 아래에 나눠 표시합니다")));
  EXPECT_GT(narrow.getRect(text("preview")).top, 700 * 0.6);
}

}  // namespace
}  // namespace tarvik
