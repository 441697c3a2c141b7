#include "app/agent/views/managed_new_session_dialog.hpp"

#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/views/tarvik_button.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/overlays/overlay.hpp"
#include "platform/async/shared_result.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using engine::find::text;
using engine::find::textContaining;
using ProviderKey = ManagedAgentHost::ProviderKey;

engine::Key newSessionTestKey(const std::string& suffix) { return engine::ValueKey("managed.new_session." + suffix); }

const ProviderKey kTarvikKey{AgentBackendKind::tarvikAgent, "tarvik"};
const ProviderKey kCodexKey{AgentBackendKind::tarvikAgent, "codex"};

class NewSessionDialogTest : public ::testing::Test {
 protected:
  NewSessionDialogTest() { views::registerTarvikIcons(); }
  ~NewSessionDialogTest() override { tester.pumpWidget(engine::SizedBox({})); }

  void show(bool twoProviders, double width = 720, double height = 640, double textScale = 1.0) {
    ManagedProviderChoices providers{{kTarvikKey, AgentProvider{"tarvik", "Tarvik AI"}}};
    if (twoProviders) providers.push_back({kCodexKey, AgentProvider{"codex", "Codex", AgentBackendKind::tarvikAgent, "gpt-5"}});
    tester.host().setSize({width, height}, 1.0);
    if (!entry) entry = std::make_shared<engine::OverlayEntry>([this](engine::BuildContext&) { return dialog; });
    dialog = ManagedNewSessionDialog(
        {.projects = {{"/work/booking", "예약 앱"}, {"/work/shop", "쇼핑몰"}},
         .currentProject = "/work/booking",
         .providers = std::move(providers),
         .initialProvider = kTarvikKey,
         .ownerName = "김하늘",
         .branch = std::string("main"),
         .editorContext = ManagedEditorContext("lib/booking.dart", "cancel()", "v1", 3, 1, 6, 1),
         .initialPrompt = std::nullopt,
         .onStart = [this](ManagedSessionDraft d) { return started(std::move(d)); },
         .onClose = [this] { ++closes; }});
    entry->markNeedsBuild();
    tester.pumpWidget(views::look_test::lookRoot(engine::Overlay({.initialEntries = {entry}}), textScale, {width, height}));
    tester.pumpAndSettle();
  }
  awaitable<void> started(ManagedSessionDraft d) {
    drafts.push_back(d);
    if (gate) co_await gate->get();
  }
  std::string branch() {
    return tester.widget<kit::Select<std::string>>(byKey(newSessionTestKey("branch"))).props.items.at(0).label;
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(byKey(newSessionTestKey(key))).props.onPressed);
  }
  void chooseProject(const std::string& path) {
    tester.widget<kit::Select<std::string>>(byKey(newSessionTestKey("project"))).props.onChanged(path);
    tester.pumpAndSettle();
  }

  engine::WidgetTester tester{{720, 640}};
  engine::ReducedMotion::Scope motion{true};
  engine::WidgetRef dialog;
  engine::OverlayEntryRef entry;
  std::vector<ManagedSessionDraft> drafts;
  std::optional<platform::SharedResult<void>> gate;
  int closes = 0;
};

TEST_F(NewSessionDialogTest, OneProviderHasNoAgentChoiceAndNamesOnlyTheApp) {
  show(false);
  EXPECT_FALSE(tester.exists(byKey(newSessionTestKey("provider"))));
  EXPECT_TRUE(tester.exists(text("기준: booking.dart · 3~5줄")));
  views::look_test::expectLookGolden(tester, "new_session_one_provider", 1.0);
  tester.enterText(byKey(newSessionTestKey("prompt")), "   ");
  tester.tap(byKey(newSessionTestKey("send")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("앱을 고르고 할 일을 적어 주세요.")));
  EXPECT_TRUE(drafts.empty());
  tester.tap(byKey(newSessionTestKey("cancel")));
  EXPECT_EQ(closes, 1);
}

TEST_F(NewSessionDialogTest, StartsOnceSendsTrimmedAndKeepsEverythingOnFailure) {
  show(true);
  EXPECT_TRUE(tester.exists(byKey(newSessionTestKey("provider"))));
  tester.tap(byKey(newSessionTestKey("start")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("앱·에이전트를 고르고 할 일을 적어 주세요.")));

  platform::SharedResult<void> held;
  gate = held;
  tester.enterText(byKey(newSessionTestKey("prompt")), "  환불 처리  ");
  tester.widget<kit::Select<ProviderKey>>(byKey(newSessionTestKey("provider"))).props.onChanged(kCodexKey);
  tester.pumpAndSettle();
  tester.tap(byKey(newSessionTestKey("send")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("시작 중…")));
  EXPECT_FALSE(enabled("start"));
  EXPECT_FALSE(enabled("send"));
  EXPECT_FALSE(enabled("cancel"));
  tester.tap(byKey(newSessionTestKey("start")));
  tester.pumpAndSettle();
  ASSERT_EQ(drafts.size(), 1u) << "a second activation finds the dialog starting";
  EXPECT_EQ(drafts[0].prompt, "환불 처리");
  EXPECT_EQ(drafts[0].provider, kCodexKey);
  EXPECT_EQ(drafts[0].project, "/work/booking");
  EXPECT_TRUE(drafts[0].fileApproval);
  ASSERT_TRUE(drafts[0].editorContext);
  EXPECT_FALSE(tester.exists(text("앱·에이전트를 고르고 할 일을 적어 주세요."))) << "starting clears the error";

  held.fail(std::make_exception_ptr(platform::StateError("먼저 앱을 열어 주세요.")));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(text("먼저 앱을 열어 주세요.")));
  EXPECT_TRUE(enabled("start"));
  EXPECT_TRUE(tester.exists(text("세션 시작")));
  EXPECT_EQ(tester.widget<kit::TextField>(byKey(newSessionTestKey("prompt"))).props.controller->text(), "  환불 처리  ")
      << "the typed prompt stays";
  views::look_test::expectLookGolden(tester, "new_session_two_providers_failed", 1.0);

  // Other failures: the AI service's own text, else the fixed one.
  for (auto [error, want] : std::vector<std::pair<std::exception_ptr, std::string>>{
           {std::make_exception_ptr(IdeAiFailure(IdeAiFailureKind::offline)), IdeAiCopy::of(IdeAiFailureKind::offline)},
           {std::make_exception_ptr(std::runtime_error("x")), "세션을 시작하지 못했어요. 잠시 후 다시 시도해 주세요."}}) {
    platform::SharedResult<void> next;
    gate = next;
    tester.tap(byKey(newSessionTestKey("start")));
    tester.pumpAndSettle();
    next.fail(error);
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.exists(text(want))) << want;
  }
}

TEST_F(NewSessionDialogTest, AnotherProjectDropsTheSelectionAndTheBranch) {
  show(false);
  EXPECT_EQ(branch(), "main");
  chooseProject("/work/shop");
  EXPECT_FALSE(tester.exists(textContaining("기준: ")));
  EXPECT_EQ(branch(), "브랜치 정보 없음");
  chooseProject("/work/booking");
  EXPECT_FALSE(tester.exists(textContaining("기준: "))) << "the selection does not come back";
  EXPECT_EQ(branch(), "main");
  tester.enterText(byKey(newSessionTestKey("prompt")), "고쳐 줘");
  tester.tap(byKey(newSessionTestKey("file_approval")));
  tester.pumpAndSettle();
  tester.tap(byKey(newSessionTestKey("start")));
  tester.pumpAndSettle();
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_FALSE(drafts[0].editorContext);
  EXPECT_FALSE(drafts[0].fileApproval);
}

TEST_F(NewSessionDialogTest, NarrowAndLargeTextStackThePairs) {
  show(true, 420, 760);
  views::look_test::expectLookGolden(tester, "new_session_narrow", 1.0);
  const auto project = tester.getRect(byKey(newSessionTestKey("project")));
  const auto provider = tester.getRect(byKey(newSessionTestKey("provider")));
  EXPECT_GT(provider.top, project.top);
  show(true, 720, 900, 1.5);
  views::look_test::expectLookGolden(tester, "new_session_text_scale_1_5", 1.0);  // drawn at 1.5
  EXPECT_GT(tester.getRect(byKey(newSessionTestKey("branch"))).top, tester.getRect(byKey(newSessionTestKey("owner"))).top);
}

}  // namespace
}  // namespace tarvik
