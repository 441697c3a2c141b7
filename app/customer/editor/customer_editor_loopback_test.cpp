// The customer editor over the session and conversations controllers against devcloud on
// loopback, its builds run by the scripted builder on the tester's fake clock.

#include "app/customer/editor/customer_editor.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/editor/customer_editor_test_support.hpp"
#include "app/customer/editor/customer_editor_toolbar.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/editing/editable_text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_editor_loopback_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;
using namespace std::chrono_literals;

using editor_test::byKey;

engine::Finder firstOf(const WidgetTester& t, const engine::Finder& finder) {
  const engine::Element* first = t.findAll(finder).front();
  return {[first](const engine::Element& e) { return &e == first; }, "first of " + finder.description};
}

TEST(CustomerPreviewAddress, OnlySecureOrLoopbackAddressesReachTheBrowser) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://preview.example.com/p/1", true},
      {"HTTPS://preview.example.com/", true},
      {"http://127.0.0.1:8080/preview/r1", true},
      {"http://localhost:3000/", true},
      {"http://[::1]:3000/", true},
      {"http://preview.example.com/p/1", false},
      {"http://127.0.0.1.example.com/", false},
      {"https://127.0.0.1.example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://user:secret@preview.example.com/", false},
      {"http://user@127.0.0.1/", false},
      {"https:///nohost", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(customerPreviewAddressAllowed(c.address), c.allowed) << c.address;
  }
  EXPECT_EQ(customerPreviewReloadToken("r_1"), customerPreviewReloadToken("r_1"));
  EXPECT_NE(customerPreviewReloadToken("r_1"), customerPreviewReloadToken("r_2"));
  EXPECT_GE(customerPreviewReloadToken("r_1"), 0);
}

TEST(CustomerAskToFix, AppendsTheLinesAfterABlankLine) {
  EXPECT_EQ(customerAskToFixText("", "lib/main.dart", 3, 5), "lib/main.dart의 3–5번째 줄을 고쳐 주세요.\n");
  EXPECT_EQ(customerAskToFixText("  색을 바꿔 주세요 \n", "a.dart", 3, 6),
            "색을 바꿔 주세요\n\na.dart의 3–6번째 줄을 고쳐 주세요.\n");
}

class EditorOverDevcloud : public editor_test::EditorDevcloudTest {
 protected:
  void SetUp() override {
    startSignedIn(true);
    ASSERT_TRUE(controller->project());
  }

  /// The editor as the shell shows it: keyed by the app, on the shell's surface in the
  /// product's dark app root.
  void show(bool collapsed = false) {
    CustomerController* c = controller.get();
    auto previews = &previewCalls;
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox({.color = engine::Color(0xFF0D0F12u), .child = engine::ListenableBuilder(
             {.listenable = c,
              .builder = [c, collapsed, previews](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                const CustomerProject* p = c->project();
                return engine::KeyedSubtree(
                    {.key = engine::ValueKey(p ? p->id : std::string()),
                     .child = CustomerEditor({.controller = c,
                                              .sidebarCollapsed = collapsed,
                                              .previewBuilder = [previews](const std::string& url, int token) -> engine::WidgetRef {
                                                previews->push_back(url + "#" + std::to_string(token));
                                                return engine::SizedBox::expand();
                                              }})});
              }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  std::vector<std::string> previewCalls;
};

TEST_F(EditorOverDevcloud, FirstSendCreatesTheConversationAndShowsTheNewRevision) {
  show();
  ASSERT_TRUE(until([&] { return shows("바꾸고 싶은 내용을 말해 주세요. 미리보기에서 확인할 수 있어요."); }));
  EXPECT_TRUE(shows("미리보기를 준비하고 있어요")) << "devcloud gives no preview address";
  const std::string before = controller->project()->currentRevisionId;
  type("메뉴판 색을 바꿔 주세요");
  send();
  const bool started = until([&] { return controller->building(); });
  ASSERT_TRUE(started);
  EXPECT_TRUE(showsKey("editor.steps"));
  EXPECT_TRUE(shows("고치는 중…"));
  EXPECT_TRUE(showsKey("customer.chat.request"));
  EXPECT_EQ(composerText(), "");
  ASSERT_TRUE(controller->buildConversationId());
  const std::string conversation = *controller->buildConversationId();
  ASSERT_TRUE(until([&] { return idle() && shows("방금 반영됐어요"); }));
  EXPECT_NE(controller->project()->currentRevisionId, before);
  EXPECT_EQ(startedWith("메뉴판 색을 바꿔 주세요"), 1u);
  EXPECT_FALSE(showsKey("editor.steps"));
  EXPECT_TRUE(showsKey("editor.conversation." + conversation)) << "the new conversation is listed";
  EXPECT_FALSE(showsKey("customer.chat.request")) << "the conversation now carries the request";
}

TEST_F(EditorOverDevcloud, AfterABuildAClickIntoTheComposerFocusesItAndTypingArrives) {
  show();
  ASSERT_TRUE(until([&] { return shows("바꾸고 싶은 내용을 말해 주세요. 미리보기에서 확인할 수 있어요."); }));
  type("메뉴판 색을 바꿔 주세요");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("방금 반영됐어요") && composer().props.enabled; }));
  // The composer was built disabled during the build; enabled again, it takes a click.
  tester.tap(byKey(std::string(CustomerEditorComposer::kFieldKey)));
  tester.pump();
  EXPECT_TRUE(composer().props.focus->hasFocus());
  tester.typeText("사진을 크게");
  tester.pump();
  EXPECT_EQ(composerText(), "사진을 크게");
}

TEST_F(EditorOverDevcloud, StopEndsTheBuildWithoutAFailureOrAnAppliedMark) {
  builder->enqueue({.runningFor = 600s});
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("예약 버튼 추가");
  send();
  ASSERT_TRUE(until([&] { return showsKey("editor.stop"); }));
  tester.tap(byKey("editor.stop"));
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_EQ(builder->cancelCount(), 1);
  EXPECT_FALSE(shows("이 수정은 하지 못했어요"));
  EXPECT_FALSE(shows("방금 반영됐어요"));
  EXPECT_FALSE(showsKey("editor.steps"));
}

TEST_F(EditorOverDevcloud, FailedBuildKeepsTheRequestToRetryRephraseOrRewrite) {
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "GENERATION_INVALID"});
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("사진을 크게");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이 수정은 하지 못했어요"); }));
  EXPECT_TRUE(shows("바뀐 것 없음 · 이전 화면 그대로"));
  EXPECT_FALSE(shows("방금 반영됐어요"));
  const std::string conversation = *controller->buildConversationId();

  // The rephrase puts the instruction back and clears the failure.
  tester.tap(byKey("editor.rephrase"));
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "사진을 크게");
  EXPECT_FALSE(shows("이 수정은 하지 못했어요"));

  // Sent again, failing again, then retried: the same instruction in the same conversation.
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "GENERATION_INVALID"});
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이 수정은 하지 못했어요"); }));
  EXPECT_EQ(composerText(), "");
  tester.tap(byKey("editor.retry"));
  ASSERT_TRUE(until([&] { return idle() && startedWith("사진을 크게") == 3u; }));
  EXPECT_EQ(controller->buildConversationId(), conversation);
  EXPECT_TRUE(shows("방금 반영됐어요"));

  // The failed message offers to rewrite it.
  ASSERT_TRUE(shows("요청 다시 쓰기") || tester.findAll(find::text("요청 다시 쓰기")).size() > 1);
  type("다른 내용");
  tester.tap(firstOf(tester, find::text("요청 다시 쓰기")));
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "사진을 크게");
}

TEST_F(EditorOverDevcloud, AnotherConversationHidesTheBuildUntilItIsSelectedAgain) {
  builder->enqueue({.runningFor = 600s});
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("첫 화면 글씨 키우기");
  send();
  ASSERT_TRUE(until([&] { return showsKey("editor.steps"); }));
  const std::string first = *controller->buildConversationId();
  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(until([&] { return !showsKey("editor.steps"); }, 5));
  EXPECT_FALSE(shows("첫 화면 글씨 키우기")) << "neither the request nor its message shows here";
  EXPECT_EQ(tester.widget<CustomerEditorComposer>(find::byType<CustomerEditorComposer>()).props.hint,
            "다른 앱 작업이 끝나면 고칠 수 있어요");
  tester.tap(byKey("editor.conversation." + first));
  ASSERT_TRUE(until([&] { return showsKey("editor.steps"); }, 5));
  EXPECT_TRUE(shows("첫 화면 글씨 키우기"));
  tester.tap(byKey("editor.stop"));
  ASSERT_TRUE(until([&] { return idle(); }));
}

TEST_F(EditorOverDevcloud, RestoreShowsItsNoticeAndReapplyReturnsToTheLaterRevision) {
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("가격표 추가");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("방금 반영됐어요"); }));
  const CustomerProject app = *controller->project();
  ASSERT_EQ(app.revisions.size(), 2u);
  const std::string base = app.revisions.front().id;
  const std::string later = app.currentRevisionId;

  tester.tap(byKey("editor.history.toggle"));
  tester.pumpAndSettle();
  tester.tap(byKey("editor.revision.restore." + base));
  ASSERT_TRUE(until([&] { return idle() && showsKey("editor.restore.notice"); }));
  EXPECT_EQ(controller->project()->currentRevisionId, base);
  EXPECT_FALSE(shows("방금 반영됐어요"));
  tester.tap(byKey("editor.history.toggle"));
  tester.pumpAndSettle();
  const auto golden = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_editor_restored_dark.png");
  EXPECT_TRUE(golden.matches) << golden.message;
  tester.tap(byKey("editor.history.toggle"));
  tester.pumpAndSettle();
  tester.tap(byKey("editor.restore.reapply"));
  ASSERT_TRUE(until([&] { return idle() && !showsKey("editor.restore.notice"); }));
  EXPECT_EQ(controller->project()->currentRevisionId, later);
  EXPECT_TRUE(shows("방금 반영됐어요"));

  // Restored again, then another conversation: the notice is gone for good.
  tester.tap(byKey("editor.revision.restore." + base));
  ASSERT_TRUE(until([&] { return idle() && showsKey("editor.restore.notice"); }));
  const std::string conversation = *controller->buildConversationId();
  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(until([&] { return !showsKey("editor.restore.notice"); }, 5));
  tester.tap(byKey("editor.conversation." + conversation));
  ASSERT_TRUE(until([&] { return tester.exists(find::text("가격표 추가")); }, 5));
  EXPECT_FALSE(showsKey("editor.restore.notice"));
}

TEST_F(EditorOverDevcloud, SwitchingAppsAsksOnlyWithTextAndGivesAFreshEditor) {
  run(controller->startFromBase());
  ASSERT_EQ(controller->snapshot()->projects.size(), 2u);
  const std::string first = controller->snapshot()->projects.at(0).id;
  const std::string second = controller->snapshot()->projects.at(1).id;
  controller->openProject(first);
  show(true);
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  EXPECT_FALSE(showsKey("editor.conversation.new")) << "the collapsed workspace hides the app sidebar";
  auto switchTo = [&](const std::string& id) {
    tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).props.onSwitchApp(id);
    tester.pumpAndSettle();
  };

  type("간판 바꾸기");
  switchTo(second);
  ASSERT_TRUE(shows("다른 앱으로 이동할까요?"));
  tester.tap(find::text("취소"));
  tester.pumpAndSettle();
  EXPECT_EQ(controller->project()->id, first);
  EXPECT_EQ(composerText(), "간판 바꾸기");

  switchTo(second);
  tester.tap(find::text("이동"));
  ASSERT_TRUE(until([&] { return controller->project()->id == second; }, 5));
  EXPECT_EQ(composerText(), "") << "another app starts with an empty composer";

  // A blank composer switches at once.
  type("   ");
  switchTo(first);
  EXPECT_FALSE(shows("다른 앱으로 이동할까요?"));
  EXPECT_EQ(controller->project()->id, first);
}

TEST_F(EditorOverDevcloud, AFailedFirstConversationKeepsTheTextAndSendsNothing) {
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("로고를 바꿔 주세요");
  cloud->close();
  run(cloud->drained());
  send();
  ASSERT_TRUE(until([&] { return shows("대화를 확인해 주세요"); }, 10));
  EXPECT_EQ(composerText(), "로고를 바꿔 주세요");
  EXPECT_TRUE(builder->started().empty());
  EXPECT_FALSE(showsKey("customer.chat.request"));
  EXPECT_FALSE(tester.widget<CustomerEditorComposer>(find::byType<CustomerEditorComposer>()).props.enabled)
      << "sending waits for the conversations to load again";
}

TEST_F(EditorOverDevcloud, WithTheServiceGoneAFailedEditSaysTheChangeWasNotMadeAndCanBeRetried) {
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("메뉴판 색을 바꿔 주세요");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("방금 반영됐어요"); }));

  cloud->close();
  run(cloud->drained());
  type("사진을 크게");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이 수정은 하지 못했어요"); }, 10));
  // The list read after it fails too; what is reported is the change not made.
  EXPECT_FALSE(shows("대화를 확인해 주세요"));
  EXPECT_FALSE(tester.exists(find::textContaining("대화 목록을 불러오지 못했어요")));
  EXPECT_TRUE(tester.exists(find::textContaining("서비스에 연결하지 못했어요")));
  EXPECT_TRUE(shows("사진을 크게")) << "the request stays in the conversation";
  EXPECT_TRUE(static_cast<bool>(tester.widget<CustomerButton>(byKey("editor.retry")).props.onPressed));
}

TEST_F(EditorOverDevcloud, GoldenOfAFailedRequest) {
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "GENERATION_INVALID"});
  show();
  ASSERT_TRUE(until([&] { return !tester.exists(find::text("대화를 불러오고 있어요")); }));
  type("예약 화면에 전화 버튼을 넣어 주세요");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이 수정은 하지 못했어요"); }));
  const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_editor_failed_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

}  // namespace customer_editor_loopback_test
}  // namespace tarvik
