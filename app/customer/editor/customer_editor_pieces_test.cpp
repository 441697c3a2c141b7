#include "app/customer/editor/customer_build_badge.hpp"
#include "app/customer/editor/customer_editor_body.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/editor/customer_editor_history.hpp"
#include "app/customer/editor/customer_editor_notice.hpp"
#include "app/customer/editor/customer_editor_toolbar.hpp"
#include "app/customer/editor/customer_saved_request.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik {
namespace customer_editor_pieces_test {

using engine::LogicalKeyboardKey;
using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;
using namespace std::chrono_literals;

engine::Key keyOf(const std::string& name) { return engine::ValueKey(name); }

engine::WidgetRef filler(const std::string& name, std::uint32_t argb) {
  return engine::Container({.key = keyOf(name), .color = engine::Color(argb), .child = engine::Center({.child = customerText(name)})});
}

engine::Finder firstOf(const WidgetTester& t, const engine::Finder& finder) {
  const engine::Element* first = t.findAll(finder).front();
  return {[first](const engine::Element& e) { return &e == first; }, "first of " + finder.description};
}

void expectGolden(WidgetTester& tester, const std::string& name) {
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

CustomerProject sampleProject(platform::WallTime now) {
  CustomerProject project;
  project.id = "p1";
  project.name = "민아네 카페";
  project.revisions = {{.id = "r1", .label = "기본 앱", .createdAt = now - 72h},
                       {.id = "r2", .label = "메뉴판 색 바꾸기", .createdAt = now - 1h},
                       {.id = "r3", .label = "예약 버튼 추가", .createdAt = now - 30s}};
  project.currentRevisionId = "r3";
  return project;
}

TEST(CustomerEditorBody, WidthDecidesSidebarAndWhetherTheColumnAndStageStandSideBySide) {
  const struct {
    double width;
    bool collapsed;
    bool previewMode;
    bool sidebar;
    bool sideBySide;
  } cases[] = {
      {1100, false, false, true, false},   // 840 remain beside the sidebar: stacked
      {1110, false, false, true, true},    // 850 remain
      {1099, false, false, false, true},   // no sidebar under 1,100
      {1400, true, false, false, true},    // collapsed never shows it
      {800, false, false, false, false},
      {800, false, true, false, false},    // preview mode ignores the width
      {1400, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const Size window{c.width, 900};
    WidgetTester tester(window);
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerEditorBody({.sidebar = filler("sidebar", 0xFF1D2025),
                            .sidebarCollapsed = c.collapsed,
                            .conversation = filler("conversation", 0xFF272B31),
                            .preview = filler("preview", 0xFF31353C),
                            .previewMode = c.previewMode}),
        1.0, window));
    tester.pump();
    EXPECT_EQ(tester.exists(find::byKey(keyOf("sidebar"))), c.sidebar);
    const double mainLeft = c.sidebar ? 260 : 0;
    if (c.previewMode) {
      EXPECT_FALSE(tester.exists(find::byKey(keyOf("conversation"))));
      EXPECT_EQ(tester.getRect(find::byKey(keyOf("preview"))),
                (engine::Rect::fromLTWH(mainLeft, 0, c.width - mainLeft, 900)));
      continue;
    }
    const auto conversation = tester.getRect(find::byKey(keyOf("conversation")));
    const auto preview = tester.getRect(find::byKey(keyOf("preview")));
    if (c.sideBySide) {
      EXPECT_EQ(conversation, (engine::Rect::fromLTWH(mainLeft, 0, 400, 900)));
      EXPECT_EQ(preview, (engine::Rect::fromLTWH(mainLeft + 400, 0, c.width - mainLeft - 400, 900)));
    } else {
      EXPECT_EQ(conversation, (engine::Rect::fromLTWH(mainLeft, 0, c.width - mainLeft, 460)));
      EXPECT_EQ(preview, (engine::Rect::fromLTWH(mainLeft, 460, c.width - mainLeft, 680)));
    }
  }
}

TEST(CustomerEditorBody, CodeViewKeepsItsScrollWhileHiddenAndHistoryCoversTheRightEdge) {
  const Size window{1200, 700};
  WidgetTester tester(window);
  engine::ScrollController scroll;
  int closes = 0;
  auto show = [&](bool codeMode, bool historyOpen) {
    engine::WidgetList lines;
    for (int i = 0; i < 80; ++i) lines.push_back(engine::SizedBox({.height = 21, .child = customerText("줄 " + std::to_string(i + 1))}));
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerEditorBody({.sidebar = filler("sidebar", 0xFF1D2025),
                            .conversation = filler("conversation", 0xFF272B31),
                            .preview = filler("preview", 0xFF31353C),
                            .history = CustomerEditorHistory(
                                {.project = sampleProject(platform::WallTime(std::chrono::seconds(1'767'225'600))),
                                 .now = platform::WallTime(std::chrono::seconds(1'767'225'600)),
                                 .onRestore = [](const std::string&) {}}),
                            .historyOpen = historyOpen,
                            .onCloseHistory = [&] { ++closes; },
                            .code = engine::SingleChildScrollView(
                                {.key = keyOf("code"), .controller = &scroll, .child = engine::Column({.children = lines})}),
                            .codeMode = codeMode}),
        1.0, window));
    tester.pump();
  };
  show(true, false);
  scroll.jumpTo(300);
  tester.pump();
  show(false, false);
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("conversation"))));
  show(true, false);
  EXPECT_EQ(scroll.offset(), 300);
  // The sidebar going at a narrower window leaves the code view where it was.
  tester.host().setSize({1000, 700}, 1.0);
  show(true, false);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("sidebar"))));
  EXPECT_EQ(scroll.offset(), 300);
  tester.host().setSize({1200, 700}, 1.0);

  show(false, true);
  EXPECT_EQ(tester.getRect(find::byKey(keyOf("editor.history.panel"))), (engine::Rect::fromLTWH(880, 0, 320, 700)));
  expectGolden(tester, "customer_editor_body_history");
  tester.tap(find::text("닫기"));
  EXPECT_EQ(closes, 1);
}

/// Pumps views under an overlay, for tooltips and menus.
struct OverlayPump {
  WidgetTester& tester;
  Size window;
  engine::WidgetRef view{};
  engine::OverlayEntryRef entry{};
  void operator()(engine::WidgetRef next, double scale = 1.0) {
    view = std::move(next);
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return view; });
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), scale, window));
    tester.pumpAndSettle();
  }
};

struct ToolbarSeen {
  std::vector<std::string> events;
};

engine::WidgetRef toolbar(ToolbarSeen& seen, CustomerEditorToolbar::Props p) {
  p.onPreviewChanged = [&seen](bool preview) { seen.events.push_back(preview ? "preview" : "chat"); };
  p.onHistory = [&seen] { seen.events.push_back("history"); };
  p.onShare = [&seen] { seen.events.push_back("share"); };
  return engine::Align({.alignment = engine::Alignment::topLeft(), .child = CustomerEditorToolbar(std::move(p))});
}

TEST(CustomerEditorToolbar, CompactUnderFiveHundredOrLargeTextAndTheCodeChoiceOnlyWithItsAction) {
  views::registerTarvikIcons();
  const struct {
    double width;
    double scale;
    bool compact;
  } cases[] = {{1200, 1.0, false}, {500, 1.0, false}, {499, 1.0, true}, {1200, 1.6, true}, {1200, 1.5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.scale));
    EXPECT_EQ(CustomerEditorToolbar::compactFor(c.width, c.scale), c.compact);
    const Size window{c.width, 60};
    WidgetTester tester(window);
    ToolbarSeen seen;
    tester.pumpWidget(views::look_test::lookRoot(toolbar(seen, {.status = "수정 가능", .canEdit = true}), c.scale, window));
    tester.pump();
    EXPECT_EQ(tester.exists(find::byKey(keyOf("editor.status"))), !c.compact);
    EXPECT_EQ(tester.exists(find::byKey(keyOf("editor.mode.strip"))), c.compact);
    EXPECT_FALSE(tester.exists(find::text("코드")));
    EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.history.toggle"))));
    if (c.width == 1200 && c.scale == 1.6) expectGolden(tester, "customer_editor_toolbar_large_text");
  }
}

TEST(CustomerEditorToolbar, ModeSwitchRunsTheMatchingActionAndCodeModeShowsReadOnly) {
  views::registerTarvikIcons();
  const Size window{900, 60};
  WidgetTester tester(window);
  ToolbarSeen seen;
  OverlayPump pump{tester, window};
  auto show = [&](bool codeMode, bool previewMode) {
    pump(toolbar(seen, {.status = "수정 가능",
                       .canEdit = true,
                       .previewMode = previewMode,
                       .codeMode = codeMode,
                       .revisionCount = 3,
                       .onOpenCode = [&seen] { seen.events.push_back("code"); }}));
  };
  show(false, false);
  EXPECT_FALSE(tester.exists(find::text("읽기 전용")));
  expectGolden(tester, "customer_editor_toolbar");
  tester.tap(firstOf(tester, find::text("코드")));
  tester.tap(firstOf(tester, find::text("미리보기")));
  tester.tap(find::text("변경 기록 3"));
  tester.tap(find::text("공유"));
  show(true, true);
  EXPECT_EQ(tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).mode(),
            views::TarvikCustomerEditorMode::code);
  EXPECT_TRUE(tester.exists(find::text("읽기 전용")));
  tester.tap(firstOf(tester, find::text("대화")));
  EXPECT_EQ(seen.events, (std::vector<std::string>{"code", "preview", "history", "share", "chat"}));
}

TEST(CustomerEditorToolbar, AnAppNameTurnsItIntoTheSwitchingBarWithTheSameModeRules) {
  views::registerTarvikIcons();
  const Size window{1100, 60};
  WidgetTester tester(window);
  OverlayPump pump{tester, window};
  ToolbarSeen seen;
  std::vector<std::string> switched;
  pump(toolbar(seen, {.status = "저장됨",
                      .codeMode = true,
                      .revisionCount = 2,
                      .onOpenCode = [&seen] { seen.events.push_back("code"); },
                      .appName = std::string("민아네 카페"),
                      .appId = "p1",
                      .apps = {{"p1", "민아네 카페"}, {"p2", "동네 빵집"}},
                      .onSwitchApp = [&](const std::string& id) { switched.push_back(id); }}));
  const auto& bar = tester.widget<views::TarvikCustomerEditorBar>(find::byKey(keyOf("editor.appbar")));
  EXPECT_EQ(bar.props.mode, views::TarvikCustomerEditorMode::code);
  EXPECT_TRUE(bar.props.readOnly);
  EXPECT_TRUE(bar.props.codeAvailable);
  EXPECT_EQ(bar.props.historyCount, 2);
  EXPECT_EQ(bar.props.apps.size(), 2u);
  bar.props.onModeChanged(views::TarvikCustomerEditorMode::preview);
  bar.props.onModeChanged(views::TarvikCustomerEditorMode::code);
  bar.props.onModeChanged(views::TarvikCustomerEditorMode::chat);
  bar.props.onSwitchApp("p2");
  EXPECT_EQ(seen.events, (std::vector<std::string>{"preview", "code", "chat"}));
  EXPECT_EQ(switched, std::vector<std::string>{"p2"});
}

struct ComposerHarness {
  engine::TextEditingController controller;
  engine::FocusNode focus;
  int sends = 0;
  WidgetTester t{{520, 200}};

  void pump(bool enabled) {
    t.pumpWidget(engine::DefaultShortcutsAndActions(
        {.child = engine::DefaultTextEditingShortcuts(
             {.child = views::look_test::lookPage(
                  engine::SizedBox({.width = 480,
                                    .child = CustomerEditorComposer({.controller = &controller,
                                                                     .focus = &focus,
                                                                     .hint = "무엇을 바꿀까요?",
                                                                     .enabled = enabled,
                                                                     .onSend = [this] { ++sends; }})}),
                  1.0, {520, 200})})}));
    t.pumpAndSettle();
  }
  bool sendEnabled() {
    return static_cast<bool>(t.widget<CustomerButton>(find::byKey(keyOf("editor.composer.send"))).props.onPressed);
  }
};

TEST(CustomerEditorComposer, SendFollowsNonBlankTextAndEnterNeverSends) {
  views::registerTarvikIcons();
  ComposerHarness h;
  h.pump(true);
  EXPECT_FALSE(h.sendEnabled());
  h.t.tap(find::byKey(keyOf("editor.composer.field")));
  h.t.pumpAndSettle();
  h.t.typeText("  ");
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.sendEnabled());
  h.t.typeText("메뉴");
  h.t.pumpAndSettle();
  EXPECT_TRUE(h.sendEnabled());

  // Enter breaks the line, and a composition in progress stays whole.
  h.t.imeCompose("판");
  h.t.sendKeyEvent(LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sends, 0);
  EXPECT_TRUE(h.controller.text().starts_with("  메뉴"));
  h.t.imeCommit("판");
  h.t.sendKeyEvent(LogicalKeyboardKey::enter);
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sends, 0);
  EXPECT_NE(h.controller.text().find("메뉴판"), std::string::npos);
  EXPECT_NE(h.controller.text().find('\n'), std::string::npos);

  expectGolden(h.t, "customer_editor_composer");
  h.t.tap(find::byKey(keyOf("editor.composer.send")));
  h.t.pumpAndSettle();
  EXPECT_EQ(h.sends, 1);
  EXPECT_NE(h.controller.text().find("메뉴판"), std::string::npos) << "the owner clears the text";

  h.controller.setText(" \n ");
  h.t.pumpAndSettle();
  EXPECT_FALSE(h.sendEnabled());

  h.controller.setText("사진 바꿔 줘");
  h.pump(false);
  EXPECT_FALSE(h.sendEnabled());
  expectGolden(h.t, "customer_editor_composer_disabled");
}

CustomerConversationMessage message(std::string id, std::string state, std::optional<std::string> revision = {}) {
  return {.id = std::move(id),
          .instruction = "예약 버튼을 더 크게 해 줘",
          .kind = "edit",
          .state = std::move(state),
          .revisionId = std::move(revision)};
}

TEST(CustomerSavedRequest, EachStateShowsItsOutcome) {
  views::registerTarvikIcons();
  const platform::WallTime now = platform::WallTime(std::chrono::seconds(1'767'225'600));
  const CustomerProject project = sampleProject(now);
  const struct {
    CustomerConversationMessage message;
    bool detailed;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
    bool rewrite;
    /// Whether its badge is in the warning colours; none without a badge.
    std::optional<bool> warning;
  } cases[] = {
      {message("m1", "failed"), false, {"수정 실패"}, {"고치는 중"}, true, true},
      {message("m2", "queued"), false, {"고치는 중"}, {"요청 다시 쓰기"}, false, false},
      {message("m3", "running", "r2"), false, {"고치는 중", "메뉴판 색 바꾸기"}, {"요청 다시 쓰기"}, false, false},
      {message("m4", "cancelled"), false, {"취소됨"}, {}, true, false},
      {message("m5", "succeeded", "r3"), true, {"수정 요청 전달됨", "화면 수정 완료", "미리보기에 반영", "바꿨어요"}, {}, false,
       std::nullopt},
      {message("m6", "succeeded", "gone"), false, {"반영됨 저장된 버전"}, {"화면 수정 완료"}, false, false},
      {message("m7", "failed", "gone"), false, {"수정 실패", "저장된 버전"}, {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.id);
    const Size window{420, 360};
    WidgetTester tester(window);
    std::vector<std::string> rewrites;
    tester.pumpWidget(views::look_test::lookPage(
        engine::SizedBox({.width = 380,
                          .child = CustomerSavedRequest({.message = c.message,
                                                         .project = project,
                                                         .onRewrite = [&](const std::string& text) { rewrites.push_back(text); },
                                                         .appliedText = "버튼을 바꿨어요",
                                                         .detailedSteps = c.detailed})}),
        1.0, window));
    tester.pump();
    EXPECT_TRUE(tester.exists(find::byKey(keyOf("editor.message." + c.message.id))));
    for (const auto& text : c.shown) EXPECT_TRUE(tester.exists(find::textContaining(text))) << text;
    for (const auto& text : c.absent) EXPECT_FALSE(tester.exists(find::textContaining(text))) << text;
    EXPECT_EQ(tester.exists(find::text("요청 다시 쓰기")), c.rewrite);
    ASSERT_EQ(tester.exists(find::byType<CustomerBuildBadge>()), c.warning.has_value());
    if (c.warning) EXPECT_EQ(tester.widget<CustomerBuildBadge>(find::byType<CustomerBuildBadge>()).props.warning, *c.warning);
    if (c.rewrite) {
      tester.tap(find::text("요청 다시 쓰기"));
      EXPECT_EQ(rewrites, std::vector<std::string>{"예약 버튼을 더 크게 해 줘"});
    }
  }
}

TEST(CustomerEditorPieces, MessagesNoticeAndBadgesLook) {
  views::registerTarvikIcons();
  const platform::WallTime now = platform::WallTime(std::chrono::seconds(1'767'225'600));
  const CustomerProject project = sampleProject(now);
  const Size window{440, 760};
  WidgetTester tester(window);
  tester.pumpWidget(views::look_test::lookPage(
      engine::SizedBox(
          {.width = 400,
           .child = engine::Column(
               {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                .spacing = 16,
                .children = {CustomerSavedRequest({.message = message("m1", "succeeded", "r3"),
                                                   .project = project,
                                                   .appliedText = "예약 버튼을 키웠어요",
                                                   .detailedSteps = true}),
                             CustomerSavedRequest({.message = message("m2", "running"), .project = project}),
                             CustomerSavedRequest({.message = message("m3", "failed", "gone"),
                                                   .project = project,
                                                   .onRewrite = [](const std::string&) {}}),
                             CustomerEditorNotice({.title = "수정하지 못했어요",
                                                   .body = "잠시 뒤 다시 보내 주세요. 쓴 내용은 그대로 있어요.",
                                                   .action = CustomerButton({.label = "다시 보내기", .onPressed = [] {},
                                                                             .quiet = true, .height = 32})}),
                             engine::Row({.spacing = 8,
                                          .children = {CustomerBuildBadge({.label = "빌드 중"}),
                                                       CustomerBuildBadge({.label = "확인 필요", .warning = true}),
                                                       CustomerBuildBadge({.label = "반영됨 예약 버튼 추가",
                                                                           .compact = true})}})}})}),
      1.0, window));
  tester.pump();
  expectGolden(tester, "customer_editor_messages");
}

TEST(CustomerEditorHistory, NewestFirstWithAgesAndRestoreOnlyForEarlierVersions) {
  views::registerTarvikIcons();
  const platform::WallTime now = platform::WallTime(std::chrono::seconds(1'767'225'600));  // 2026-01-01 00:00 UTC
  const CustomerProject project = sampleProject(now);
  const struct {
    std::string id;
    std::string age;
  } ages[] = {{"r3", "방금"}, {"r2", "12월 31일"}, {"r1", "처음"}};
  for (const auto& a : ages) {
    const auto& revision = *std::find_if(project.revisions.begin(), project.revisions.end(),
                                          [&](const CustomerRevision& r) { return r.id == a.id; });
    EXPECT_EQ(CustomerEditorHistory::ageLabel(project, revision, a.id == "r1", now), a.age) << a.id;
  }
  // A time ahead of the clock is not "방금"; the first revision is "처음" only when not current.
  CustomerProject current = project;
  current.currentRevisionId = "r1";
  EXPECT_EQ(CustomerEditorHistory::ageLabel(current, current.revisions[0], true, now), "12월 29일");
  EXPECT_EQ(CustomerEditorHistory::ageLabel(project, {.id = "x", .label = "x", .createdAt = now + 5s}, false, now),
            "1월 1일");

  const Size window{340, 420};
  WidgetTester tester(window);
  std::vector<std::string> restored;
  tester.pumpWidget(views::look_test::lookRoot(
      engine::Align({.alignment = engine::Alignment::topLeft(),
                     .child = engine::SizedBox(
                         {.width = 320,
                          .child = CustomerEditorHistory({.project = project,
                                                          .now = now,
                                                          .onRestore = [&](const std::string& id) { restored.push_back(id); }})})}),
      1.0, window));
  tester.pump();
  EXPECT_LT(tester.getRect(find::byKey(keyOf("editor.revision.r3"))).top,
            tester.getRect(find::byKey(keyOf("editor.revision.r1"))).top);
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("editor.revision.restore.r3"))));
  tester.tap(find::byKey(keyOf("editor.revision.restore.r1")));
  EXPECT_EQ(restored, std::vector<std::string>{"r1"});
  expectGolden(tester, "customer_editor_history");

  tester.pumpWidget(views::look_test::lookRoot(
      CustomerEditorHistory({.project = project, .now = now, .allowRestore = false}), 1.0, window));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("되돌리기")));
  tester.pumpWidget(views::look_test::lookRoot(CustomerEditorHistory({.now = now}), 1.0, window));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("수정한 내용이 여기에 쌓여요.")));
}

}  // namespace customer_editor_pieces_test
}  // namespace tarvik
