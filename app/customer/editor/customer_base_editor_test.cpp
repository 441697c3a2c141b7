// The base app editor over the session and conversations controllers against devcloud on
// loopback, its first customisation run by the scripted builder on the tester's fake clock.

#include "app/customer/editor/customer_base_editor.hpp"

#include "app/cloud/workspace/customer_app_sidebar.hpp"
#include "app/cloud/workspace/customer_workspace.hpp"
#include "app/customer/editor/customer_base_start.hpp"
#include "app/customer/editor/customer_build_badge.hpp"
#include "app/customer/editor/customer_editor.hpp"
#include "app/customer/editor/customer_editor_test_support.hpp"
#include "app/customer/editor/customer_editor_toolbar.hpp"
#include "app/customer/editor/customer_source_view.hpp"
#include "app/customer/editor/customer_web_preview.hpp"
#include "app/customer/preview/customer_base_preview.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/animation/reduced_motion.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_base_editor_test {

namespace find = engine::find;
using editor_test::byKey;
using namespace std::chrono_literals;

TEST(CustomerBaseKind, TheFirstRowWhoseFirstWordOccursWins) {
  const struct {
    const char* instruction;
    std::optional<std::size_t> kind;
  } cases[] = {
      {"성수동 카페예요. 이름은 오늘의커피", 2},
      {"강남에 있는 네일샵이에요", 0},
      {"필라테스 스튜디오예요", 3},
      // Table order decides, not the place in the text.
      {"카페 옆 미용실이에요", 1},
      {"동네 빵집이에요", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(customerBaseKindOf(c.instruction), c.kind) << c.instruction;
  EXPECT_EQ(customerBaseSuggestions()[0].itemWord, "네일 시술");
}

TEST(CustomerBaseKind, ANameEndingInAppIsNotGivenASecondApp) {
  EXPECT_EQ(customerBaseConvertedTitle("내 가게 앱"), "내 가게 앱으로 바꿨어요");
  EXPECT_EQ(customerBaseConvertedTitle("오늘의커피"), "오늘의커피 앱으로 바꿨어요");
  EXPECT_EQ(customerBaseConvertedTitle("앱"), "앱으로 바꿨어요");
}

/// The stand-in of the web preview: the base app's page is drawn by the native mock, any
/// other page is a plain white surface.
class FakeWebPage final : public engine::StatelessWidget {
 public:
  FakeWebPage(std::string url, bool base) : url(std::move(url)), base(base) {}
  engine::WidgetRef build(engine::BuildContext&) const override {
    if (base) return CustomerBasePreviewViewport({.appName = "단골 예약"});
    return engine::ColoredBox({.color = engine::Color(0xFFFFFFFFu), .child = engine::SizedBox::expand()});
  }
  std::string url;
  bool base;
};

class BaseEditorOverDevcloud : public editor_test::EditorDevcloudTest {
 protected:
  void SetUp() override { startSignedIn(false); }

  /// Like `until` with five seconds, which these steps used: at most five seconds pass on
  /// the fake clock, but devcloud's answers get up to nine seconds of real time, which a
  /// loaded machine may need.
  bool briefly(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    for (int round = 1; round <= 60; ++round) {
      tester.runAsync(done, 150ms);
      if (done()) {
        tester.runAsync([] { return false; }, 30ms);
        tester.pumpAndSettle();
        // True before the work it waits for had begun (a request not yet sent): wait on.
        if (done()) return true;
      }
      if (round % 12 == 0) {
        tester.clock().advance(1s);
        tester.pump();
      }
    }
    return false;
  }

  /// The editor as the shell shows it: keyed "base." and the app id, in the dark app root.
  void show(bool webView = true) {
    CustomerController* c = controller.get();
    auto previews = &previewCalls;
    const std::string baseUrl = client->basePreviewUrl().value_or("");
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = engine::Color(0xFF0D0F12u),
              .child = engine::ListenableBuilder(
                  {.listenable = c,
                   .builder = [c, previews, baseUrl, webView](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                     const CustomerProject* p = c->project();
                     const std::string key = "base." + (c->startingFromBase() || !p ? std::string() : p->id);
                     CustomerPreviewBuilder builder;
                     if (webView) {
                       builder = [previews, baseUrl](const std::string& url, int token) -> engine::WidgetRef {
                         previews->push_back(url + "#" + std::to_string(token));
                         return std::make_shared<FakeWebPage>(url, url == baseUrl);
                       };
                     }
                     return engine::KeyedSubtree(
                         {.key = engine::ValueKey(key),
                          .child = CustomerBaseEditor({.controller = c, .previewBuilder = std::move(builder)})});
                   }})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  /// Makes the first app from the base app.
  void makeApp() {
    run(controller->startFromBase());
    ASSERT_TRUE(controller->project());
  }

  /// Gives the new copy a page of its own that has not loaded yet.
  std::string givePreviewPage() {
    CustomerSnapshot snapshot = *controller->snapshot();
    const std::string url = "http://127.0.0.1:9/preview/" + controller->project()->id + "/";
    for (auto& p : snapshot.projects) {
      if (p.id == controller->project()->id) p.previewUrl = url;
    }
    controller->setSnapshot(std::move(snapshot));
    return url;
  }

  std::string phaseShown() {
    for (const char* phase : {"opening", "ready", "converting", "converted"}) {
      if (showsKey(std::string("customer.base.") + phase)) return phase;
    }
    return "none";
  }

  bool buttonEnabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(key)).props.onPressed);
  }

  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + ".png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  /// Waits for the conversations to load and the editor to offer the composer.
  bool readyToTalk() {
    return until([&] { return phaseShown() == "ready" && composer().props.enabled; });
  }

  engine::ReducedMotion::Scope motion_{true};
  std::vector<std::string> previewCalls;
};

TEST_F(BaseEditorOverDevcloud, WithoutAnAppItOpensAndListsOnlyTheCustomisation) {
  show();
  EXPECT_EQ(phaseShown(), "opening");
  EXPECT_TRUE(shows("가게 맞추기"));
  const auto& sidebar = tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>());
  EXPECT_EQ(sidebar.props.list.selectedConversationId, std::optional<std::string>("customize"));
  EXPECT_EQ(sidebar.props.appName, "우리 가게");
  EXPECT_FALSE(composer().props.enabled);
  EXPECT_EQ(composer().props.hint, "앱이 열리면 바로 말할 수 있어요");
  EXPECT_TRUE(showsKey("customer.base.dim"));
  EXPECT_TRUE(shows("여는 중"));
  EXPECT_FALSE(tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).props.onShare);

  // A copy without a page of its own is opened as soon as it exists.
  makeApp();
  ASSERT_TRUE(readyToTalk());
  EXPECT_FALSE(showsKey("customer.base.dim"));
  EXPECT_TRUE(shows("샘플 데이터로 보여요"));
  ASSERT_FALSE(previewCalls.empty());
  const CustomerProject& p = *controller->project();
  EXPECT_EQ(previewCalls.back(),
            *client->basePreviewUrl() + "#" + std::to_string(customerPreviewReloadToken(p.currentRevisionId)))
      << "an untouched copy shows the base app's page, reloaded by revision";
}

TEST_F(BaseEditorOverDevcloud, WithoutAWebViewTheUntouchedCopyShowsThroughTheNativeMock) {
  makeApp();
  show(false);
  ASSERT_TRUE(readyToTalk());
  EXPECT_TRUE(tester.exists(find::byType<CustomerBasePreview>()));
  EXPECT_FALSE(shows("미리보기를 준비하고 있어요"));
}

TEST_F(BaseEditorOverDevcloud, ACopyWhosePageNeverLoadsOpensAfterTwelveSeconds) {
  makeApp();
  givePreviewPage();
  show();
  // The picture waits for the conversations, which devcloud lists in its own time; the
  // fake clock stands still meanwhile.
  ASSERT_TRUE(tester.runAsync([&] {
    tester.pump();
    return !shows("대화를 불러오고 있어요");
  }));
  EXPECT_EQ(phaseShown(), "opening");
  EXPECT_TRUE(shows("미리보기 준비 중"));
  expectGolden("customer_base_editor_opening_dark");
  tester.pump(11s);
  tester.pumpAndSettle();
  EXPECT_EQ(phaseShown(), "opening");
  tester.pump(1s);
  tester.pumpAndSettle();
  EXPECT_EQ(phaseShown(), "ready");
}

TEST_F(BaseEditorOverDevcloud, OnlyTheCopysOwnPageReportingLoadedOpensIt) {
  makeApp();
  const std::string url = givePreviewPage();
  show();
  ASSERT_EQ(phaseShown(), "opening");
  engine::Element& page = tester.element(find::byType<FakeWebPage>());
  page.dispatchNotification(views::TarvikPreviewLoaded("http://127.0.0.1:9/other/"));
  tester.pumpAndSettle();
  EXPECT_EQ(phaseShown(), "opening");
  page.dispatchNotification(views::TarvikPreviewLoaded(url));
  tester.pumpAndSettle();
  EXPECT_EQ(phaseShown(), "ready");
  // The timer was cancelled with the load: nothing happens when it would have fired.
  tester.pump(13s);
  tester.pumpAndSettle();
  EXPECT_EQ(phaseShown(), "ready");
}

TEST_F(BaseEditorOverDevcloud, APageTheBrowserCannotOpenIsSaidSoAndIsNotCalledSampleData) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  ASSERT_TRUE(shows("샘플 데이터로 보여요"));
  const std::string url = *client->basePreviewUrl();
  tester.element(find::byType<FakeWebPage>()).dispatchNotification(views::TarvikPreviewRecovery(url, true));
  tester.pumpAndSettle();
  EXPECT_FALSE(shows("샘플 데이터로 보여요"));
  EXPECT_TRUE(showsKey(CustomerWebPreview::kFailureKey));
  // The stage's badge is the only one while the conversation holds no request.
  const auto& badge = tester.widget<CustomerBuildBadge>(find::byType<CustomerBuildBadge>());
  EXPECT_EQ(badge.props.label, CustomerWebPreview::kFailedStatus);
  EXPECT_TRUE(badge.props.warning);
  expectGolden("customer_base_editor_preview_failed_dark");

  // Another page's failure is not this one's; this page's recovery ends it.
  tester.element(find::byType<FakeWebPage>()).dispatchNotification(views::TarvikPreviewRecovery(url, false));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("샘플 데이터로 보여요"));
  EXPECT_FALSE(showsKey(CustomerWebPreview::kFailureKey));
  tester.element(find::byType<FakeWebPage>())
      .dispatchNotification(views::TarvikPreviewRecovery("http://127.0.0.1:9/other/", true));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("샘플 데이터로 보여요"));
}

TEST_F(BaseEditorOverDevcloud, AnUnsafePageAddressIsNeverHandedToTheBrowser) {
  makeApp();
  CustomerSnapshot snapshot = *controller->snapshot();
  snapshot.projects.front().previewUrl = "https://user:secret@preview.example.com/";
  controller->setSnapshot(std::move(snapshot));
  show();
  tester.pump(12s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows("미리보기를 준비하고 있어요"));
  for (const auto& call : previewCalls) EXPECT_EQ(call.find("secret"), std::string::npos) << call;
}

TEST_F(BaseEditorOverDevcloud, ACafeLineBecomesACafeAppWithCafeNextSteps) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  tester.tap(byKey("customer.base.suggestion.2"));
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "성수동 카페예요. 이름은 오늘의커피");
  send();
  ASSERT_TRUE(until([&] { return phaseShown() == "converting"; }));
  EXPECT_EQ(composerText(), "");
  EXPECT_TRUE(showsKey("customer.chat.request"));
  EXPECT_TRUE(shows("카페 주문 앱으로 맞추고 있어요. 이름 · 메뉴 · 색을 함께 바꿔요."));
  EXPECT_TRUE(shows("바꾸는 중"));
  EXPECT_FALSE(composer().props.enabled);
  expectGolden("customer_base_editor_converting_dark");

  ASSERT_TRUE(until([&] { return idle() && phaseShown() == "converted" && showsKey("customer.base.converted-card"); }));
  EXPECT_EQ(startedWith("성수동 카페예요. 이름은 오늘의커피"), 1u);
  ASSERT_EQ(builder->started().size(), 1u);
  EXPECT_EQ(builder->started().front().kind, "customize");
  EXPECT_TRUE(shows("내 가게 앱으로 바꿨어요"));
  EXPECT_TRUE(shows("메뉴 항목 넣기"));
  EXPECT_TRUE(shows("방금 바뀌었어요"));
  EXPECT_TRUE(showsKey("customer.chat.request")) << "the line stays above the result";
  EXPECT_EQ(composer().props.hint, "무엇을 바꿀까요?");
  expectGolden("customer_base_editor_converted_dark");

  tester.tap(byKey("customer.base.next.2"));
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "로고 넣기 해 주세요.");
  EXPECT_EQ(builder->started().size(), 1u) << "a next step only fills the composer";

  // Another conversation keeps the result to the one that made it.
  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(briefly([&] { return !showsKey("customer.base.converted-card") && idle(); }));
  EXPECT_TRUE(shows("바꾸고 싶은 내용을 말해 주세요. 미리보기에서 확인할 수 있어요."));
}

TEST_F(BaseEditorOverDevcloud, AFailedCustomisationReturnsToReadyAndStaysWithItsConversation) {
  builder->enqueue({.outcome = devcloud::BuildState::failed, .errorCode = "GENERATION_INVALID"});
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  type("강남에 있는 네일샵이에요. 이름은 반짝네일");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이번에는 바꾸지 못했어요"); }));
  EXPECT_EQ(phaseShown(), "ready");
  EXPECT_TRUE(controller->project()->isUntouchedBase());
  EXPECT_TRUE(shows("샘플 데이터로 보여요"));
  EXPECT_TRUE(composer().props.enabled);
  expectGolden("customer_base_editor_failed_dark");

  // The failed line can be taken back into the composer.
  ASSERT_TRUE(shows("요청 다시 쓰기"));
  tester.tap(find::text("요청 다시 쓰기"));
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "강남에 있는 네일샵이에요. 이름은 반짝네일");

  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(briefly([&] { return !shows("이번에는 바꾸지 못했어요") && idle(); }));
  EXPECT_EQ(phaseShown(), "ready");
}

TEST_F(BaseEditorOverDevcloud, WhenTheServiceCannotBuildTheLineStaysAboveItsFailure) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  builder->setAvailable(false);
  type("동네 빵집이에요");
  send();
  ASSERT_TRUE(until([&] { return idle() && shows("이번에는 바꾸지 못했어요"); }));
  EXPECT_TRUE(builder->started().empty()) << "no job was made, so the conversation does not hold the line";
  EXPECT_EQ(phaseShown(), "ready");
  ASSERT_TRUE(showsKey("customer.chat.request"));
  EXPECT_TRUE(shows("동네 빵집이에요"));
  EXPECT_EQ(composerText(), "");
  // Above its failure, not below.
  EXPECT_LT(tester.getRect(byKey("customer.chat.request")).top, tester.getRect(find::text("이번에는 바꾸지 못했어요")).top);
}

TEST_F(BaseEditorOverDevcloud, StoppingTheCustomisationLeavesTheCopyReadyWithoutAFailure) {
  builder->enqueue({.runningFor = 600s});
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  type("동네 빵집이에요");
  send();
  ASSERT_TRUE(until([&] { return phaseShown() == "converting"; }));
  EXPECT_TRUE(shows("내 가게에 맞추고 있어요. 이름 · 메뉴 · 색을 함께 바꿔요.")) << "no kind of business is named";
  tester.tap(byKey("customer.base.stop"));
  ASSERT_TRUE(until([&] { return idle() && phaseShown() == "ready"; }));
  EXPECT_EQ(builder->cancelCount(), 1);
  EXPECT_FALSE(shows("이번에는 바꾸지 못했어요"));
  EXPECT_TRUE(controller->project()->isUntouchedBase());
}

TEST_F(BaseEditorOverDevcloud, EachConversationKeepsItsOwnDraft) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(briefly([&] { return idle() && composer().props.enabled; }));
  const std::string first = *tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list.selectedConversationId;
  type("첫 대화의 초안");
  tester.tap(byKey("editor.conversation.new"));
  ASSERT_TRUE(briefly([&] { return composer().props.enabled && composerText().empty(); }));
  tester.tap(byKey("editor.conversation." + first));
  ASSERT_TRUE(briefly([&] { return composerText() == "첫 대화의 초안"; }));

  // A delete answered no changes nothing.
  tester.tap(byKey("editor.conversation.menu." + first));
  tester.pumpAndSettle();
  tester.tap(byKey("editor.conversation.menu-item.trash-2"));
  tester.pumpAndSettle();
  ASSERT_TRUE(shows("대화를 삭제할까요?"));
  tester.tap(byKey("editor.dialog.no"));
  tester.pumpAndSettle();
  EXPECT_FALSE(shows("대화를 삭제할까요?"));
  EXPECT_EQ(composerText(), "첫 대화의 초안");
}

TEST_F(BaseEditorOverDevcloud, AFailedFirstConversationKeepsTheTextAndSendsNothing) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  type("홍대 앞 미용실이에요");
  cloud->close();
  run(cloud->drained());
  send();
  ASSERT_TRUE(until([&] { return shows("대화를 확인해 주세요"); }, 10));
  EXPECT_EQ(composerText(), "홍대 앞 미용실이에요");
  EXPECT_TRUE(builder->started().empty());
  EXPECT_FALSE(showsKey("customer.chat.request"));
  EXPECT_FALSE(composer().props.enabled) << "sending waits for the conversations to load again";
}

TEST_F(BaseEditorOverDevcloud, ASelectionWhileTheFirstConversationIsMadeCancelsTheSend) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  ASSERT_TRUE(tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list.conversations.empty());
  // Another window made a conversation this editor has not listed yet.
  const std::string other = "OtherConversationMadeElsewhere00";
  run(client->createConversation(controller->project()->id, other));
  type("판교 필라테스 스튜디오예요");
  tester.tap(byKey(std::string(CustomerEditorComposer::kSendKey)));
  tester.pump();
  // The conversation is being made; the owner picks another entry meanwhile. devcloud
  // shares the test's loop and may have made it within that one pump, or made and
  // selected it (the typed line is then that conversation's draft): then there is no
  // moment to pick in.
  {
    const auto& list = tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list;
    if (list.onNewConversation || list.selectedConversationId) {
      GTEST_SKIP() << "the conversation was made within one pump";
    }
  }
  tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list.onSelectConversation(other);
  ASSERT_TRUE(until([&] {
    const auto& list = tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list;
    return idle() && !list.conversations.empty();
  }, 10));
  EXPECT_TRUE(builder->started().empty());
  EXPECT_EQ(tester.widget<CustomerAppSidebar>(find::byType<CustomerAppSidebar>()).props.list.selectedConversationId,
            std::optional<std::string>(other));
  EXPECT_EQ(composerText(), "판교 필라테스 스튜디오예요");
}

TEST_F(BaseEditorOverDevcloud, ALineQuestionFromTheCodeViewFillsTheComposerOnly) {
  makeApp();
  show();
  ASSERT_TRUE(readyToTalk());
  tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).props.onOpenCode();
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).props.codeMode);
  type("  색을 바꿔 주세요 ");
  tester.widget<CustomerSourceView>(find::byType<CustomerSourceView>()).props.onAsk("lib/main.dart", 7, 7);
  tester.pumpAndSettle();
  EXPECT_EQ(composerText(), "색을 바꿔 주세요\n\nlib/main.dart의 7–7번째 줄을 고쳐 주세요.\n");
  EXPECT_FALSE(tester.widget<CustomerEditorToolbar>(find::byType<CustomerEditorToolbar>()).props.codeMode);
  EXPECT_TRUE(builder->started().empty());
}

/// The customer workspace as the program shows it, with its own start, base editor and
/// editor pages.
class BaseEditorInTheShell : public editor_test::EditorDevcloudTest {
 protected:
  void SetUp() override { startSignedIn(false); }

  void show() {
    CustomerWorkspacePages pages;
    pages.baseEditor = customerBaseEditorPage();
    pages.editor = customerEditorPage();
    pages.baseStart = customerBaseStartPage();
    tester.pumpWidget(kit::KuvoApp({.home = CustomerWorkspace({.server = client.get(),
                                                               .controller = controller.get(),
                                                               .pages = std::move(pages),
                                                               .openUrl = [](std::string) -> awaitable<bool> { co_return false; },
                                                               .executor = tester.loop().executor(),
                                                               .clock = &tester.clock()}),
                                    .theme = views::TarvikTheme::dark(),
                                    .darkTheme = views::TarvikTheme::dark(),
                                    .themeMode = CoreThemeMode::dark}));
    tester.pumpAndSettle();
  }

  bool composerOpen() {
    return idle() && tester.exists(find::byType<CustomerEditorComposer>()) && composer().props.enabled;
  }

  /// Clicks into the composer's field and types there as a user does.
  void clickAndType(const std::string& text) {
    tester.tap(byKey(std::string(CustomerEditorComposer::kFieldKey)));
    tester.pump();
    EXPECT_TRUE(composer().props.focus->hasFocus()) << "a click focuses the field";
    tester.typeText(text);
    tester.pump();
  }

  engine::ReducedMotion::Scope motion_{true};
};

// The composer is built disabled while the page opens or a build runs; once enabled, a
// click into it must still focus it.
TEST_F(BaseEditorInTheShell, AClickIntoTheComposerFocusesItBeforeAndAfterTheConversion) {
  show();
  tester.tap(byKey("customer.base.start-button"));
  ASSERT_TRUE(until([&] { return composerOpen(); }));
  clickAndType("강남에 있는 미용실이에요");
  EXPECT_EQ(composerText(), "강남에 있는 미용실이에요");

  send();
  ASSERT_TRUE(until([&] { return showsKey("customer.base.converted-card") && composerOpen(); }));
  clickAndType("로고를 넣어 주세요");
  EXPECT_EQ(composerText(), "로고를 넣어 주세요");
}

}  // namespace customer_base_editor_test
}  // namespace tarvik
