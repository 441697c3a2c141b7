#include "app/cloud/workspace/customer_command_search.hpp"

#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik {
namespace customer_command_search_test {

using engine::Size;
using engine::WidgetTester;
namespace find = engine::find;

std::vector<std::string> headings(const std::vector<kit::CommandGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.heading);
  return out;
}

std::vector<std::string> values(const kit::CommandGroup& group) {
  std::vector<std::string> out;
  for (const auto& item : group.items) out.push_back(item.value);
  return out;
}

CustomerProject app(std::string id, std::string name) {
  CustomerProject p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

CustomerRemoteProject remoteApp(std::string id, std::string name, std::string state) {
  CustomerRemoteProject p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.state = std::move(state);
  return p;
}

const std::vector<CustomerProject> kProjects{app("p1", "카페 앱"), app("team:p2", "Travel Log")};
const std::vector<CustomerRemoteProject> kRemote{remoteApp("r1", "주문 서버", "ready"), remoteApp("r2", "새 서버", "creating"),
                                                 remoteApp("r3", "실패한 서버", "failed")};

TEST(CustomerCommandGroups, FixedOrderAndTheFullStackGroupOnlyWithCommands) {
  const auto all = customerCommandGroups(kProjects, kRemote, {CustomerRemoteCommand::create, CustomerRemoteCommand::restart});
  EXPECT_EQ(headings(all), (std::vector<std::string>{"내 앱", "풀스택 앱", "메뉴"}));
  EXPECT_EQ(values(all[0]), (std::vector<std::string>{"project:p1", "project:team:p2"}));
  EXPECT_EQ(values(all[1]), (std::vector<std::string>{"remote-project:r1", "remote-command:create", "remote-command:restart"}));
  EXPECT_EQ(values(all[2]), (std::vector<std::string>{"home", "apps", "share", "knowledge", "settings"}));
  EXPECT_EQ(all[2].items[1].label, "내 앱");

  EXPECT_EQ(headings(customerCommandGroups({}, kRemote, {})), std::vector<std::string>{"메뉴"});
}

TEST(CustomerCommandChoice, OnlyThePrefixIsCut) {
  const std::pair<const char*, CustomerCommandChoice> cases[] = {
      {"project:team:p2", CustomerOpenProject{"team:p2"}},
      {"remote-project:r:1", CustomerOpenRemoteProject{"r:1"}},
      {"remote-command:closeSession", CustomerRunRemoteCommand{CustomerRemoteCommand::closeSession}},
      {"remote-command:nothing", CustomerUnknownChoice{}},
      {"share", CustomerOpenPage{CustomerPage::share}},
      {"editors", CustomerUnknownChoice{}},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(customerCommandChoice(value), want) << value;
}

/// A session controller on the tester's loop that never reaches a server, given a
/// snapshot by hand.
class CommandSearch : public ::testing::Test {
 protected:
  CommandSearch() {
    CustomerSnapshot snapshot;
    snapshot.account.email = "mina@example.com";
    snapshot.projects = kProjects;
    controller->setSnapshot(std::move(snapshot));
  }

  void show() {
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerCommandSearch({.controller = controller.get(),
                               .onRunRemote = [this](CustomerRemoteCommand) { events.push_back("run"); },
                               .onOpenRemote = [this](std::string id) { events.push_back("remote " + id); },
                               .onClose = [this] {
                                 events.push_back("close page=" + std::string(platform::enumValueName(controller->page())));
                               }}),
        1.0, kWindow));
    tester.pump();
  }
  void expectGolden(const std::string& name) {
    const auto result = tester.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/customer_command_search_" + name + "_dark.png");
    EXPECT_TRUE(result.matches) << result.message;
  }

  static constexpr Size kWindow{720, 560};
  WidgetTester tester{kWindow};
  testing::OfflineCustomerController controller{tester.loop(), tester.clock()};
  std::vector<std::string> events;
};

TEST_F(CommandSearch, KoreanQueryThroughTheInputMethodFiltersAppsAndMenu) {
  show();
  EXPECT_TRUE(tester.exists(find::text("카페 앱")));
  EXPECT_TRUE(tester.exists(find::text("설정")));
  expectGolden("empty");

  tester.tap(find::byKey(engine::ValueKey(std::string("customer.command-search"))));
  tester.imeCompose("ㅇ");
  tester.pump();
  tester.imeCompose("앱");
  tester.imeCommit("앱");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("카페 앱")));
  EXPECT_TRUE(tester.exists(find::text("내 앱")));
  EXPECT_FALSE(tester.exists(find::text("Travel Log")));
  EXPECT_FALSE(tester.exists(find::text("설정")));
  expectGolden("filtered");

  tester.typeText("zz");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("검색 결과가 없어요")));
  EXPECT_TRUE(tester.exists(find::text("다른 이름으로 찾아보세요.")));
  expectGolden("no_results");
}

TEST_F(CommandSearch, ChoosingClosesFirstThenOpensTheEditor) {
  controller->navigate(CustomerPage::settings);
  show();
  tester.tap(find::text("Travel Log"));
  tester.pump();
  EXPECT_EQ(events, std::vector<std::string>{"close page=settings"});
  EXPECT_EQ(controller->page(), CustomerPage::editor);
  EXPECT_EQ(controller->selectedProjectId(), "team:p2");

  events.clear();
  show();
  tester.tap(find::text("공유"));
  tester.pump();
  EXPECT_EQ(events, std::vector<std::string>{"close page=editor"});
  EXPECT_EQ(controller->page(), CustomerPage::share);
  EXPECT_EQ(controller->selectedProjectId(), "team:p2");
}

}  // namespace customer_command_search_test
}  // namespace tarvik
