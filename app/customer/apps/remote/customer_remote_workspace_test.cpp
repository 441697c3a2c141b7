// The remote workspace, its list and app editor against devcloud.

#include "app/customer/apps/remote/customer_remote_workspace.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/apps/remote/customer_remote_editor.hpp"
#include "app/customer/apps/remote/customer_remote_look.hpp"
#include "app/customer/apps/remote/customer_remote_test_support.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/records/customer_remote_copy.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::remote_test {
namespace {

class RemoteWorkspace : public RemoteOverDevcloud {
 protected:
  CustomerRemoteWorkspace::Props page(std::optional<std::string> initialName = std::nullopt) {
    return {.controller = controller.get(),
            .enabled = true,
            .onViewChanged = [this](CustomerRemoteView v) { views.push_back(v); },
            .previewBuilder = [this](const std::string& url, int reload) -> engine::WidgetRef {
              previews.push_back(url + "#" + std::to_string(reload));
              return engine::ColoredBox(
                  {.color = engine::Color(0xFFFFFFFFu),
                   .child = engine::Center({.child = customerText("미리보기 화면", {.color = engine::Color(0xFF222222u)})})});
            },
            .initialName = std::move(initialName)};
  }

  CustomerRemoteWorkspace::Props appPage() {
    auto props = page();
    props.view = CustomerRemoteView::app;
    return props;
  }

  void setRemote(const std::function<void(devcloud::DevCloudRemoteSettings&)>& change) {
    auto settings = cloud->remote().settings();
    change(settings);
    cloud->remote().setSettings(settings);
  }

  /// Loads, shows the app view of `appId` at `size` and waits for its preview.
  void openReady(const std::string& appId, engine::Size size = {1100, 760}) {
    run(controller->load());
    show(CustomerRemoteWorkspace(appPage()), size);
    tester.binding().spawn(controller->open(appId));
    ASSERT_TRUE(until([&] { return controller->previewUrl().has_value() && showsKey("customer.remote.stage"); }));
  }

  bool command(const std::string& name) { return showsKey("customer.remote.command." + name); }

  std::vector<CustomerRemoteView> views;
  std::vector<std::string> previews;
};

TEST_F(RemoteWorkspace, TheFullPageLoadsFailsAndTellsWhenTheServiceIsAway) {
  relay->failSnapshots = 1;
  tester.host().setSize({900, 600}, 1.0);
  tester.pumpWidget(kit::KuvoApp({.home = CustomerRemoteWorkspace(page()),
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  EXPECT_TRUE(showsKey("customer.remote.loading"));
  EXPECT_TRUE(shows("불러오는 중이에요"));
  expectGolden("remote_loading");

  ASSERT_TRUE(until([&] { return showsKey("customer.remote.load_failed"); }, 2));
  EXPECT_TRUE(shows("앱 목록을 불러오지 못했어요"));
  expectGolden("remote_load_failed");

  setRemote([](auto& s) { s.enabled = false; });
  tester.tap(byKey("customer.remote.retry"));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.unavailable"); }, 2));
  EXPECT_TRUE(shows("지금은 풀스택 앱을 쓸 수 없어요"));
  expectGolden("remote_unavailable");
  EXPECT_TRUE(views.empty());
}

TEST_F(RemoteWorkspace, AHandedOverNameStartsOneCreation) {
  show(CustomerRemoteWorkspace(page("동네 빵집")));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.create.page"); }, 3));
  EXPECT_EQ(views, std::vector<CustomerRemoteView>{CustomerRemoteView::app});
  EXPECT_TRUE(controller->creatingApp());
  EXPECT_EQ(tester.widget<CustomerField>(byKey("customer.remote.create.name")).props.controller->text(), "동네 빵집");
  expectGolden("remote_create_handed_over");

  tester.tap(find::text("내 앱으로"));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.list"); }, 3));
  // Back on the list, the name is spent: nothing starts again.
  until([] { return false; }, 3);
  EXPECT_TRUE(showsKey("customer.remote.list"));
  EXPECT_EQ(views, (std::vector<CustomerRemoteView>{CustomerRemoteView::app, CustomerRemoteView::list}));
  EXPECT_FALSE(controller->creatingApp());
  EXPECT_TRUE(shows("아직 풀스택 앱이 없어요"));
  expectGolden("remote_list_empty");
}

TEST_F(RemoteWorkspace, AnUnavailableFirstAnswerEndsTheHandOver) {
  setRemote([](auto& s) { s.enabled = false; });
  show(CustomerRemoteWorkspace(page("동네 빵집")));
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.unavailable"); }, 3));

  setRemote([](auto& s) { s.enabled = true; });
  auto off = page("동네 빵집");
  off.enabled = false;
  show(CustomerRemoteWorkspace(off));
  show(CustomerRemoteWorkspace(page("동네 빵집")));
  until([] { return false; }, 1);
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.list"); }, 3));
  until([] { return false; }, 2);
  EXPECT_TRUE(views.empty());
  EXPECT_FALSE(controller->creatingApp());
}

TEST_F(RemoteWorkspace, TheEditorStacksBelow850AndStandsSideBySideFrom850) {
  const std::string app = builtApp("예약 앱");
  openReady(app, {849, 760});
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back().rfind(cloud->webOrigin(), 0), 0u);
  const auto thread = byKey("customer.remote.thread");
  const auto stage = byKey("customer.remote.stage");
  EXPECT_LE(tester.getRect(thread).bottom, tester.getRect(stage).top);
  expectGolden("remote_editor_849");

  show(CustomerRemoteWorkspace(appPage()), {850, 760});
  EXPECT_LE(tester.getRect(thread).right, tester.getRect(stage).left);
  EXPECT_EQ(tester.getRect(thread).top, tester.getRect(stage).top);

  show(CustomerRemoteWorkspace(appPage()), {1100, 760});
  expectGolden("remote_editor");
}

TEST_F(RemoteWorkspace, TheHeaderOffersWhatTheSessionAndTheTurnAllow) {
  setRemote([](auto& s) { s.idleTimeout = 20s; });
  const std::string app = builtApp("예약 앱");
  openReady(app);
  for (const char* name : {"newConversation", "history", "refreshPreview", "closeSession"}) EXPECT_TRUE(command(name)) << name;
  EXPECT_FALSE(command("restart"));
  EXPECT_FALSE(command("create"));

  builder->enqueue(devcloud::BuildScript{.runningFor = 30s, .statusLines = {"화면을 살펴보는 중", "공지 카드를 만드는 중"}});
  ASSERT_TRUE(run(controller->send("첫 화면에 공지 카드를 넣어 주세요")));
  ASSERT_TRUE(until([&] { return shows("고치는 중이에요"); }, 5));
  EXPECT_TRUE(showsKey("customer.remote.progress"));
  EXPECT_FALSE(command("closeSession"));
  EXPECT_FALSE(command("cancelTurn"));
  EXPECT_TRUE(showsKey("customer.remote.cancel"));
  expectGolden("remote_editor_running");

  tester.tap(byKey("customer.remote.cancel"));
  ASSERT_TRUE(until([&] { return shows("멈추는 중…") || shows("요청을 멈췄어요."); }, 5));
  EXPECT_FALSE(showsKey("customer.remote.cancel"));
  ASSERT_TRUE(until([&] { return shows("요청을 멈췄어요."); }, 40));

  ASSERT_TRUE(until([&] { return controller->session() && controller->session()->suspended(); }, 90));
  settle();
  EXPECT_TRUE(command("restart"));
  EXPECT_FALSE(command("closeSession"));
  EXPECT_TRUE(showsKey("customer.remote.status"));
  EXPECT_TRUE(shows("작업 공간이 쉬고 있어요"));
  EXPECT_TRUE(showsKey("customer.remote.restart"));
  expectGolden("remote_editor_resting");
}

TEST_F(RemoteWorkspace, AFailedTurnEndsInAmberWithTheNoticeBelowTheThread) {
  const std::string app = builtApp("예약 앱");
  openReady(app);
  builder->enqueue(devcloud::BuildScript{.runningFor = 2s, .outcome = devcloud::BuildState::failed});
  ASSERT_TRUE(run(controller->send("예약 버튼을 크게 해 주세요")));
  ASSERT_TRUE(until([&] { return !controller->turnActive() && controller->notice().has_value(); }));
  ASSERT_TRUE(controller->turn());
  const std::string failure = CustomerRemoteCopy::turnFailure(*controller->turn());
  // The turn's own line, then the notice after the thread.
  const auto lines = tester.findAll(find::text(failure));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(dynamic_cast<const engine::Text&>(lines[0]->widget()).props.style.color, kRemoteAmber);
  EXPECT_TRUE(showsKey("customer.remote.error"));
  EXPECT_TRUE(tester.widget<CustomerEditorComposer>(find::byType<CustomerEditorComposer>()).props.enabled);
  expectGolden("remote_editor_failed_turn");
}

TEST_F(RemoteWorkspace, NoTurnsLeftReadsInAmber) {
  setRemote([](auto& s) { s.dailyTurnLimit = 0; });
  const std::string app = builtApp("예약 앱");
  openReady(app);
  const auto& line = tester.widget<engine::Text>(find::text("오늘 쓸 수 있는 횟수를 다 썼어요"));
  EXPECT_EQ(line.props.style.color, kRemoteAmber);
}

TEST_F(RemoteWorkspace, APreviewAddressOutsideTheRuleIsNotOpened) {
  relay->previewAddress = "http://preview.example.com/app/";
  const std::string app = builtApp("예약 앱");
  run(controller->load());
  show(CustomerRemoteWorkspace(appPage()));
  tester.binding().spawn(controller->open(app));
  ASSERT_TRUE(until([&] { return controller->previewUrl().has_value(); }));
  EXPECT_FALSE(showsKey("customer.remote.stage"));
  EXPECT_TRUE(previews.empty());
  EXPECT_TRUE(shows("미리보기를 여는 중이에요"));

  relay->previewAddress = "https://preview.example.com/app/";
  tester.binding().spawn(controller->refreshPreview());
  ASSERT_TRUE(until([&] { return showsKey("customer.remote.stage"); }, 3));
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back().substr(0, previews.back().find('#')), "https://preview.example.com/app/");
}

TEST_F(RemoteWorkspace, TheSectionKeepsDeletingButNotCreatingWhileReadOnly) {
  const std::string ready = builtApp("예약 앱");
  (void)run(client->openRemoteSession(ready, "open-1"));
  tester.clock().advance(5s);
  builder->enqueue(devcloud::BuildScript{.runningFor = 1s, .outcome = devcloud::BuildState::failed});
  builtApp("동네 빵집");
  run(controller->load());
  auto embedded = page();
  embedded.embedded = true;
  embedded.view = CustomerRemoteView::list;
  show(engine::Padding({.padding = engine::EdgeInsets::all(24), .child = CustomerRemoteWorkspace(embedded)}), {900, 520});
  ASSERT_EQ(controller->snapshot()->projects.size(), 2u);
  EXPECT_TRUE(showsKey("customer.remote.create"));
  EXPECT_TRUE(shows("작업 공간이 켜져 있어요"));
  EXPECT_TRUE(shows("만들지 못했어요. 지우고 다시 만들어 주세요."));
  EXPECT_EQ(tester.findAll(find::text("열기")).size(), 1u) << "a failed app cannot be opened";
  expectGolden("remote_section");

  setRemote([](auto& s) { s.enabled = false; });
  run(controller->load());
  settle();
  ASSERT_TRUE(controller->refusalCode());
  EXPECT_TRUE(showsKey("customer.remote.readonly"));
  EXPECT_FALSE(showsKey("customer.remote.create"));
  EXPECT_FALSE(shows("열기"));
  EXPECT_EQ(tester.findAll(find::text("지우기")).size(), 2u);
  expectGolden("remote_section_readonly");

  // The app view of a refused feature leads back to the list.
  auto app = page();
  app.view = CustomerRemoteView::app;
  show(CustomerRemoteWorkspace(app));
  EXPECT_TRUE(showsKey("customer.remote.refused"));
  EXPECT_TRUE(showsKey("customer.remote.status.back"));
  EXPECT_FALSE(showsKey("customer.remote.editor"));
  expectGolden("remote_refused");
}

}  // namespace
}  // namespace tarvik::remote_test

