// The knowledge page against devcloud on loopback, on the tester's loop and fake clock.

#include "app/customer/apps/customer_knowledge_page.hpp"

#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/customer/apps/customer_apps_devcloud_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace customer_knowledge_loopback_test {

using engine::Size;
namespace find = engine::find;

engine::Finder byKey(const std::string& key) { return find::byKey(engine::ValueKey(key)); }

class KnowledgeOverDevcloud : public testing::AppsOverDevcloud {
 protected:
  void show(CustomerServerService& server, const CustomerProject& app) {
    tester.host().setSize(Size{1100, 900}, 1.0);
    tester.pumpWidget(kit::KuvoApp(
        {.home = engine::ColoredBox(
             {.color = engine::Color(0xFF0D0F12u),
              .child = CustomerKnowledgePage({.projectId = app.id, .projectName = app.name, .server = &server})}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    ASSERT_TRUE(until([&] { return tester.exists(byKey("knowledge.document.overview")); }));
  }
  void tapAndWait(const std::string& key, const std::function<bool()>& done) {
    tester.tap(byKey(key));
    tester.pump();
    ASSERT_TRUE(until(done));
  }
  bool shows(const std::string& text) const { return tester.exists(find::text(text)); }
  bool dialogShown() const { return tester.exists(byKey("knowledge.dialog")); }
};

TEST_F(KnowledgeOverDevcloud, WriteThenPublishThenWithdraw) {
  signIn(1);
  const CustomerProject app = controller->snapshot()->projects[0];
  show(controller->client(), app);
  EXPECT_TRUE(shows("문서 4편"));
  EXPECT_EQ(tester.findAll(find::text("작성 전")).size(), 4u);
  EXPECT_TRUE(shows("아직 게시하지 않았어요"));

  tester.tap(byKey("knowledge.document.overview"));
  tester.pumpAndSettle();
  tester.enterText(byKey("knowledge.dialog.summary"), "동네 빵집 소개");
  tester.enterText(byKey("knowledge.dialog.content"), "아침 7시에 문을 열어요.");
  tapAndWait("knowledge.dialog.save", [&] { return !dialogShown(); });
  EXPECT_TRUE(shows("동네 빵집 소개"));
  EXPECT_TRUE(shows("최신"));

  // Another client saves first: this page's version is stale now.
  auto& other = newClient();
  ASSERT_TRUE(run(other.restore()));
  const CustomerKnowledge fresh = run(other.loadKnowledge(app.id));
  run(other.saveKnowledge(app.id, "usage", "", "주문은 앱에서", fresh.version, fresh.sourceRevisionId));
  tester.tap(byKey("knowledge.document.rules"));
  tester.pumpAndSettle();
  tester.enterText(byKey("knowledge.dialog.content"), "휴무는 월요일");
  tapAndWait("knowledge.dialog.save", [&] { return tester.exists(byKey("knowledge.dialog-error")); });
  EXPECT_TRUE(shows("다른 곳에서 문서가 변경됐어요. 내용을 복사해 두고 다시 열어 주세요."));
  EXPECT_EQ(tester.widget<CustomerField>(byKey("knowledge.dialog.content")).props.controller->text(), "휴무는 월요일");
  tester.tap(byKey("knowledge.dialog.close"));
  tester.pumpAndSettle();

  // The page does not reload by itself; shown again it loads the other save.
  EXPECT_EQ(tester.findAll(find::text("최신")).size(), 1u);
  tester.pumpWidget(engine::SizedBox({}));
  show(other, app);
  ASSERT_TRUE(until([&] { return tester.findAll(find::text("최신")).size() == 2u; }));

  tapAndWait("knowledge.publish", [&] { return tester.exists(byKey("knowledge.publish-dialog")); });
  tester.tap(byKey("knowledge.publish.overview"));
  tester.pump();
  tapAndWait("knowledge.publish.confirm", [&] { return !tester.exists(byKey("knowledge.publish-dialog")); });
  const std::string address = tester.widget<engine::Text>(byKey("knowledge.copy")).props.text;
  // devcloud's web origin is loopback http: shown whole.
  EXPECT_EQ(address.rfind(cloud->webOrigin() + "customer/knowledge/", 0), 0u) << address;
  EXPECT_TRUE(shows("앱 소개 1편 공개 중"));

  tapAndWait("knowledge.publish", [&] { return tester.exists(byKey("knowledge.publish-dialog")); });
  tester.tap(byKey("knowledge.publish.overview"));
  tester.pump();
  EXPECT_EQ(tester.widget<CustomerButton>(byKey("knowledge.publish.confirm")).props.label, "게시 중지");
  tapAndWait("knowledge.publish.confirm", [&] { return !tester.exists(byKey("knowledge.publish-dialog")); });
  EXPECT_TRUE(shows("아직 게시하지 않았어요"));
}

}  // namespace customer_knowledge_loopback_test
}  // namespace tarvik
