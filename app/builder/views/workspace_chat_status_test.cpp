#include "app/builder/views/workspace_chat_status.hpp"

#include "app/design/components/layout/step_item.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/animation/reduced_motion.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using engine::find::byKey;
using Json = nlohmann::ordered_json;

engine::Key statusTestKey(const std::string& suffix) { return engine::ValueKey("tarvik.workspace_chat.status." + suffix); }

TEST(WorkspaceChatStatus, MessagesDescribeTheOneComponent) {
  auto [create, update] = WorkspaceChatStatus::messages({.title = "t", .detail = "d", .progress = true, .step = 1});
  EXPECT_EQ(create.dump(),
            R"({"version":"v0.9","createSurface":{"surfaceId":"status","catalogId":"im.tarvik.workspace_chat.v1","sendDataModel":false}})");
  EXPECT_EQ(update.dump(),
            R"({"version":"v0.9","updateComponents":{"surfaceId":"status","components":[{"id":"root","component":"AppStatus","title":"t","detail":"d","warning":false,"progress":true,"step":1}]}})");
}

TEST(A2uiSurfaceRenderer, DrawsOnlyComponentsThatPassTheirSchema) {
  A2uiSurfaceRenderer renderer({workspaceChatCatalog()});
  auto [create, update] = WorkspaceChatStatus::messages({.title = "t", .detail = "d"});
  EXPECT_FALSE(renderer.handle(update)) << "no surface yet";
  EXPECT_TRUE(renderer.handle(create));
  EXPECT_TRUE(renderer.handle(update));
  EXPECT_NE(renderer.surface("status"), nullptr);

  auto with = [&](const std::function<void(Json&)>& change) {
    Json message = update;
    change(message["updateComponents"]["components"][0]);
    renderer.handle(message);
    return renderer.surface("status") != nullptr;
  };
  EXPECT_FALSE(with([](Json& c) { c.erase("title"); }));
  EXPECT_FALSE(with([](Json& c) { c.erase("detail"); }));
  EXPECT_FALSE(with([](Json& c) { c["step"] = "2"; }));
  EXPECT_FALSE(with([](Json& c) { c["step"] = 1.5; }));
  EXPECT_FALSE(with([](Json& c) { c["component"] = "Other"; }));
  EXPECT_TRUE(with([](Json& c) { c.erase("step"); })) << "step is optional";

  Json old = create;
  old["version"] = "v0.8";
  EXPECT_FALSE(renderer.handle(old));
  Json unknownCatalog = create;
  unknownCatalog["createSurface"]["catalogId"] = "elsewhere";
  EXPECT_FALSE(renderer.handle(unknownCatalog));
}

class StatusViewTest : public ::testing::Test {
 protected:
  StatusViewTest() { views::registerTarvikIcons(); }
  void show(WorkspaceChatStatus::Props props) {
    tester.pumpWidget(views::look_test::lookPage(engine::SizedBox({.width = 420, .child = WorkspaceChatStatus(props)}), 1.0,
                                                 {452, 200}));
    tester.pumpAndSettle();
  }
  std::vector<std::pair<CoreStepStatus, bool>> steps() {
    std::vector<std::pair<CoreStepStatus, bool>> out;
    for (int i = 0; i < 3; ++i) {
      const auto& item = tester.widget<kit::StepItem>(byKey(statusTestKey("step." + std::to_string(i))));
      out.emplace_back(item.props.status, item.props.note == std::optional<std::string>("대기"));
    }
    return out;
  }
  engine::WidgetTester tester{{452, 200}};
  engine::ReducedMotion::Scope motion{true};
};

TEST_F(StatusViewTest, ProgressStepsAndCards) {
  using S = CoreStepStatus;
  show({.title = "고치는 중", .detail = "잠시만요", .progress = true, .step = 0});
  EXPECT_EQ(steps(), (std::vector<std::pair<S, bool>>{{S::current, false}, {S::todo, true}, {S::todo, true}}));
  views::look_test::expectLookGolden(tester, "chat_status_step0", 1.0);
  show({.title = "고치는 중", .detail = "잠시만요", .progress = true, .step = 1});
  EXPECT_EQ(steps(), (std::vector<std::pair<S, bool>>{{S::done, false}, {S::current, false}, {S::todo, true}}))
      << "a changed step is described again";
  views::look_test::expectLookGolden(tester, "chat_status_step1", 1.0);
  show({.title = "고치는 중", .detail = "잠시만요", .progress = true, .step = 2});
  EXPECT_EQ(steps(), (std::vector<std::pair<S, bool>>{{S::done, false}, {S::done, false}, {S::current, false}}));
  views::look_test::expectLookGolden(tester, "chat_status_step2", 1.0);

  show({.title = "바꿀 곳을 찾지 못했어요", .detail = "화면에서 바꿀 요소를 골라 다시 요청해 주세요.", .warning = true});
  EXPECT_TRUE(tester.exists(byKey(statusTestKey("warning"))));
  views::look_test::expectLookGolden(tester, "chat_status_warning", 1.0);
  show({.title = "화면을 고쳤어요", .detail = "파일 2개에 반영했어요."});
  EXPECT_TRUE(tester.exists(byKey(statusTestKey("check"))));
  views::look_test::expectLookGolden(tester, "chat_status_done", 1.0);

  // Only the boolean true turns the warning on.
  tester.pumpWidget(views::look_test::lookPage(
      workspaceChatCatalog().components.at("AppStatus").build(
          Json{{"title", "t"}, {"detail", "d"}, {"warning", "true"}, {"progress", false}}),
      1.0, {452, 200}));
  EXPECT_FALSE(tester.exists(byKey(statusTestKey("warning"))));
  EXPECT_TRUE(tester.exists(byKey(statusTestKey("check"))));
}

}  // namespace
}  // namespace tarvik
