#include "app/shell/builder_session_rows.hpp"

#include "app/shell/desktop_session_database.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

class BuilderSessionRowsTest : public testing::TempWorkspace {
 protected:
  std::unique_ptr<DesktopBuilderSessionRows> openRows() {
    return std::make_unique<DesktopBuilderSessionRows>(run(DesktopSessionDatabase::open(base / "support", "scope-1")));
  }
};

TEST_F(BuilderSessionRowsTest, SessionsTheirChatsAndTheActiveOneSurviveAReopen) {
  std::string first;
  std::string second;
  {
    BuilderSessionStore store(openRows());
    first = store.activeFor("/p").id();
    store.workspaceChatFor(store.activeFor("/p")).setDraft("초안");
    second = store.startNew("/p").id();
    store.activate("/p", first);
    store.dispose();
  }
  BuilderSessionStore store(openRows());
  ASSERT_EQ(store.sessionsFor("/p").size(), 2u);
  EXPECT_EQ(store.sessionsFor("/p")[0]->id(), first);
  EXPECT_EQ(store.sessionsFor("/p")[1]->id(), second);
  auto& active = store.activeFor("/p");
  EXPECT_EQ(active.id(), first);
  EXPECT_EQ(store.workspaceChatFor(active).draft(), "초안");
  store.dispose();
}

TEST_F(BuilderSessionRowsTest, AnEditKeepsTheOrderItsFilesWereWrittenInThroughTheDatabase) {
  const Json edit{{"directory", "/p"},
                  {"before", {{"lib/z.dart", "z0"}, {"lib/a.dart", "a0"}}},
                  {"after", {{"lib/z.dart", "z1"}, {"lib/a.dart", "a1"}}}};
  const Json chat{{"draft", ""},
                  {"phase", "applied"},
                  {"error", nullptr},
                  {"turns", {{{"prompt", "p"}, {"reply", "r"}, {"undone", false}, {"feedback", nullptr}, {"edit", edit}}}}};
  {
    auto rows = openRows();
    rows->writeSession(Json{{"version", 1}, {"id", "s1"}, {"project", "/p"}, {"createdAt", "2026-03-01T10:20:30.123"},
                            {"builder", nullptr}, {"chat", chat}});
    rows->activate("/p", "s1");
    rows->close();
  }
  BuilderSessionStore store(openRows());
  auto& chatController = store.workspaceChatFor(store.activeFor("/p"));
  const auto turns = chatController.turns();
  ASSERT_EQ(turns.size(), 1u);
  const auto& restored = turns[0].edit;
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->before, (WorkspaceEditFiles{{"lib/z.dart", "z0"}, {"lib/a.dart", "a0"}}));
  EXPECT_EQ(restored->after, (WorkspaceEditFiles{{"lib/z.dart", "z1"}, {"lib/a.dart", "a1"}}));
  EXPECT_EQ(chatController.snapshot()["turns"][0]["edit"], edit);
  store.dispose();
}

}  // namespace
}  // namespace tarvik
