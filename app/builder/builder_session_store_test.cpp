#include "app/builder/builder_session_store.hpp"

#include "app/builder/workspace_editor_test_support.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

/// Rows kept in memory the way the session database keeps them.
struct MemoryRows final : BuilderSessionRows {
  struct Shared {
    std::vector<Json> rows;
    std::map<std::string, std::string> active;
    bool failWrites = false;
    bool closed = false;
    int writes = 0;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  void writeSession(const Json& row) override {
    if (shared->failWrites) throw std::runtime_error("disk full");
    ++shared->writes;
    for (auto& r : shared->rows) {
      if (r["id"] == row["id"]) {
        r = row;
        return;
      }
    }
    shared->rows.push_back(row);
  }
  void activate(const std::string& project, const std::string& id) override {
    if (shared->failWrites) throw std::runtime_error("disk full");
    shared->active[project] = id;
  }
  std::vector<Json> readSessions() override {
    auto rows = shared->rows;
    for (auto& r : rows) r["active"] = shared->active[r["project"].get<std::string>()] == r["id"].get<std::string>();
    return rows;
  }
  void close() override { shared->closed = true; }
};

Json chat(std::string phase, Json turns = Json::array(), std::string draft = "") {
  return Json{{"draft", std::move(draft)}, {"phase", std::move(phase)}, {"error", nullptr}, {"turns", std::move(turns)}};
}

Json row(std::string id, Json chatValue, int version = 1) {
  return Json{{"version", version}, {"id", std::move(id)},       {"project", "/p"},
              {"createdAt", "2026-03-01T10:20:30.123"}, {"builder", nullptr}, {"chat", std::move(chatValue)}};
}

TEST(BuilderSessionStore, CreatesActivatesAndStartsNewSessions) {
  auto rows = std::make_unique<MemoryRows>();
  auto shared = rows->shared;
  BuilderSessionStore store(std::move(rows));
  BuilderSession& first = store.activeFor("/p");
  EXPECT_EQ(first.id().size(), 32u);
  EXPECT_EQ(store.revision(), 0u);
  EXPECT_EQ(shared->active["/p"], first.id());
  EXPECT_EQ(&store.startNew("/p"), &first);

  store.workspaceChatFor(first).setDraft(" ");
  EXPECT_EQ(first.workspaceTitle(), std::nullopt);
  BuilderSession& second = store.startNew("/p");
  EXPECT_NE(&second, &first);
  EXPECT_EQ(&store.activeFor("/p"), &second);
  EXPECT_EQ(store.sessionsFor("/p").size(), 2u);
  const auto written = shared->rows.back();
  EXPECT_EQ(written["version"], 1);
  EXPECT_EQ(written["builder"], (Json{{"entries", Json::array()}, {"streaming", ""}, {"interrupted", false}, {"error", nullptr}}));
  EXPECT_TRUE(written["chat"].is_null());
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], " ");

  store.activate("/p", "nobody");
  EXPECT_EQ(&store.activeFor("/p"), &second);  // the last session when the active id names none
}

TEST(BuilderSessionStore, RowsRoundTripAndInterruptedWorkComesBackFailed) {
  const Json feedback{{"headline", "앱"},
                      {"text", "화면 피드백 · 앱\n\n#1 [수정] Text"},
                      {"items", {{{"number", 1}, {"intent", "수정"}, {"kind", "Text"}, {"label", nullptr},
                                  {"request", ""}, {"source", "lib/a.dart:3"}}}}};
  const Json turns = {{{"prompt", "화면 피드백을 반영해 주세요"}, {"reply", "고쳤어요"}, {"undone", false},
                       {"feedback", feedback},
                       {"edit", {{"directory", "/p"}, {"before", {{"a", "1"}}}, {"after", {{"a", "2"}}}}}}};
  auto rows = std::make_unique<MemoryRows>();
  auto shared = rows->shared;
  shared->rows = {row("s1", chat("editing", turns)), row("s2", chat("planning"))};
  shared->active["/p"] = "s1";
  BuilderSessionStore store(std::move(rows));
  BuilderSession& session = store.activeFor("/p");
  EXPECT_EQ(session.id(), "s1");
  EXPECT_EQ(session.workspaceTitle(), "화면 피드백을 반영해 주세요");
  EXPECT_EQ(session.workspaceStatus(), "멈춤");
  auto& controller = store.workspaceChatFor(session);
  EXPECT_EQ(controller.phase(), WorkspaceChatPhase::failed);
  EXPECT_EQ(controller.error(), "앱이 종료되어 작업이 중단됐어요. 파일과 변경 기록을 확인해 주세요.");
  EXPECT_EQ(session.workspaceTitle(), "화면 피드백 · 요소 1개");
  EXPECT_EQ(controller.turns()[0].edit->reply, "고쳤어요");
  Json expected = chat("failed", turns);
  expected["error"] = "앱이 종료되어 작업이 중단됐어요. 파일과 변경 기록을 확인해 주세요.";
  EXPECT_EQ(controller.snapshot(), expected);
  const WorkspaceChatController planning(nullptr, chat("planning"));
  EXPECT_EQ(planning.error(), "앱이 종료되어 요청이 중단됐어요. 다시 보내 주세요.");

  controller.setDraft("더");
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], "더");
  EXPECT_EQ(store.revision(), 1u);
  EXPECT_EQ(BuilderSessionStore::parseLocalTime(shared->rows[0]["createdAt"]),
            BuilderSessionStore::parseLocalTime("2026-03-01T10:20:30.123"));
  EXPECT_EQ(shared->rows[0]["createdAt"], "2026-03-01T10:20:30.123");
}

TEST(BuilderSessionStore, RefusesBadRowsAndSnapshots) {
  auto turn = [](Json change) {
    Json t{{"prompt", "p"}, {"reply", ""}, {"undone", false}, {"feedback", nullptr}, {"edit", nullptr}};
    for (auto& [k, v] : change.items()) t[k] = v;
    return chat("idle", Json::array({t}));
  };
  const Json badItem{{"headline", nullptr}, {"text", "t"},
                     {"items", {{{"number", "1"}, {"intent", "수정"}, {"kind", "K"}, {"label", nullptr},
                                 {"request", ""}, {"source", nullptr}}}}};
  const std::vector<std::pair<Json, std::string>> cases{
      {row("a", nullptr, 2), "Unknown session version"},
      {row("a", "chat"), "Invalid local chat"},
      {row("a", [] { auto c = chat("idle"); c["assembling"] = "yes"; return c; }()), "Invalid local chat"},
      {row("a", chat("thinking")), "Invalid local chat"},
      {row("a", turn({{"undone", "no"}})), "Invalid local turn"},
      {row("a", turn({{"feedback", "x"}})), "Invalid local feedback"},
      {row("a", turn({{"feedback", badItem}})), "Invalid local feedback item"},
      {row("a", turn({{"edit", {{"directory", "/p"}, {"before", {}}}}})), "Invalid local edit"},
  };
  for (const auto& [r, message] : cases) {
    try {
      BuilderSessionStore::validateRow(r);
      ADD_FAILURE() << message;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  Json accepted = chat("idle");
  accepted["assembling"] = true;
  EXPECT_NO_THROW(BuilderSessionStore::validateRow(row("a", accepted)));
  auto rows = std::make_unique<MemoryRows>();
  rows->shared->rows = {row("a", "chat")};
  EXPECT_THROW(BuilderSessionStore(std::move(rows)), platform::FormatError);
}

TEST(BuilderSessionStore, AFailedWriteKeepsItsErrorUntilRetryAndDisposeStopsWrites) {
  auto rows = std::make_unique<MemoryRows>();
  auto shared = rows->shared;
  BuilderSessionStore store(std::move(rows));
  auto& session = store.activeFor("/p");
  auto& controller = store.workspaceChatFor(session);
  shared->failWrites = true;
  controller.setDraft("a");
  EXPECT_EQ(store.saveError(), std::string(BuilderSessionStore::kSaveErrorText));
  shared->failWrites = false;
  controller.setDraft("ab");
  EXPECT_TRUE(store.saveError());
  store.retrySave();
  EXPECT_FALSE(store.saveError());
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], "ab");

  store.dispose();
  const int writes = shared->writes;
  EXPECT_TRUE(shared->closed);
  EXPECT_EQ(writes, shared->writes);
}

/// Answers every completion once the test opens the gate.
class GatedCompleter final : public WorkspaceTextCompleter {
 public:
  platform::SharedResult<void> gate;
  platform::SharedResult<void> asked;
  std::string reply;
  awaitable<void> complete(std::string, std::string, platform::CancelSignal, PieceSink onPiece) override {
    if (!asked.isReady()) asked.set();
    auto wait = gate;
    co_await wait.get();
    onPiece(reply);
  }
};

class BuilderSessionChatTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    put("lib/a.dart", "alpha\n");
    launcher.list({"lib/a.dart"});
    completer->reply = Json{{"reply", "바꿨어요"},
                            {"edits", Json::array({Json{{"path", "lib/a.dart"}, {"old", "alpha"}, {"replacement", "ALPHA"}}})}}
                           .dump();
  }
  BuilderRequest request(std::string text) const { return BuilderRequest{std::move(text), root.string(), {}, std::nullopt}; }
  std::shared_ptr<GatedCompleter> completer = std::make_shared<GatedCompleter>();
  testing::ListingLauncher launcher;
};

TEST_F(BuilderSessionChatTest, EachSessionsChatEditsWithTheStoresCompleterAndTheLauncher) {
  auto rows = std::make_unique<MemoryRows>();
  auto shared = rows->shared;
  BuilderSessionStore store(std::move(rows), completer);
  auto& session = store.activeFor(root.string());
  auto& chat = store.workspaceChatFor(session, &launcher);
  ASSERT_NE(chat.editor(), nullptr);
  EXPECT_EQ(&store.workspaceChatFor(session, &launcher), &chat);
  completer->gate.set();
  run(chat.send(request("알파를 바꿔 줘"), [] { return true; }));
  EXPECT_EQ(get("lib/a.dart"), "ALPHA\n");
  EXPECT_EQ(chat.phase(), WorkspaceChatPhase::applied);
  EXPECT_EQ(shared->rows[0]["chat"]["phase"], "applied");

  // Another session has an editor of its own; without a launcher a chat has none.
  auto& other = store.startNew(root.string());
  ASSERT_NE(&other, &session);
  EXPECT_NE(store.workspaceChatFor(other, &launcher).editor(), chat.editor());
  BuilderSessionStore bare(std::make_unique<MemoryRows>());
  EXPECT_EQ(bare.workspaceChatFor(bare.activeFor("/p"), &launcher).editor(), nullptr);
}

TEST_F(BuilderSessionChatTest, ARequestStillRunningWhenTheStoreGoesAwayEndsWithoutWriting) {
  auto store = std::make_unique<BuilderSessionStore>(std::make_unique<MemoryRows>(), completer);
  auto& chat = store->workspaceChatFor(store->activeFor(root.string()), &launcher);
  std::optional<platform::SharedResult<void>> running =
      platform::SharedResult<void>::start(loop.executor(), chat.send(request("알파를 바꿔 줘"), [] { return true; }));
  auto asked = completer->asked;
  run(asked.get());
  // The controller and its editor go with the store while the request waits for its reply.
  store->dispose();
  store.reset();
  completer->gate.set();
  run(running->get());
  EXPECT_EQ(get("lib/a.dart"), "alpha\n");
}

TEST(BuilderSessionStore, ATypedDraftIsWrittenOnceTheTypingPausedAndAtTheLatestOnDispose) {
  auto rows = std::make_unique<MemoryRows>();
  auto shared = rows->shared;
  std::vector<std::function<void()>> later;
  BuilderSessionStore store(std::move(rows), nullptr, [&](std::function<void()> fn) { later.push_back(std::move(fn)); });
  auto& chat = store.workspaceChatFor(store.activeFor("/p"));
  const int written = shared->writes;
  const auto revision = store.revision();
  chat.setDraft("안");
  chat.setDraft("안녕");
  EXPECT_EQ(shared->writes, written);
  EXPECT_EQ(store.revision(), revision);
  ASSERT_EQ(later.size(), 1u);
  // A key since the write was scheduled: it waits another round, then writes once.
  std::exchange(later, {}).front()();
  EXPECT_EQ(shared->writes, written);
  ASSERT_EQ(later.size(), 1u);
  std::exchange(later, {}).front()();
  EXPECT_EQ(shared->writes, written + 1);
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], "안녕");

  // A change of the conversation is written at once, draft and all.
  chat.setDraft("안녕하");
  chat.addFeedback({BuilderSelection{.widgetType = "Text", .text = "예약"}}, ScreenFeedbackContext{});
  EXPECT_EQ(shared->writes, written + 2);
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], "안녕하");
  EXPECT_GT(store.revision(), revision);
  ASSERT_EQ(later.size(), 1u);
  later.front()();
  EXPECT_EQ(shared->writes, written + 2);

  // Dispose writes what still waits; a callback that comes later does nothing.
  later.clear();
  chat.setDraft("끝");
  store.dispose();
  EXPECT_EQ(shared->rows[0]["chat"]["draft"], "끝");
  EXPECT_TRUE(shared->closed);
  ASSERT_EQ(later.size(), 1u);
  later.front()();
}

TEST(WorkspaceChatFeedback, ComesFromTheSentMessage) {
  BuilderSelection located{.widgetType = "Text", .text = "안녕", .sourcePath = "lib/a.dart", .line = 12};
  BuilderSelection exact{.intent = BuilderSelectionIntent::question, .request = "왜?", .widgetType = "Icon",
                         .sourcePath = "lib/b.dart", .line = 12, .column = 3};
  BuilderSelection nowhere{.widgetType = "Row"};
  const ScreenFeedbackMessage message(ScreenFeedbackContext{"가게", "", 0, 0, ""}, {located, exact, nowhere});
  const auto feedback = WorkspaceChatFeedback::fromMessage(message);
  EXPECT_EQ(feedback.headline, "가게");
  EXPECT_EQ(feedback.text, message.text());
  ASSERT_EQ(feedback.items.size(), 3u);
  EXPECT_EQ(feedback.items[0].source, "lib/a.dart:12");
  EXPECT_EQ(feedback.items[0].label, "안녕");
  EXPECT_EQ(feedback.items[1].source, "lib/b.dart:12:3");
  EXPECT_EQ(feedback.items[1].intent, "질문");
  EXPECT_EQ(feedback.items[2].source, std::nullopt);
  EXPECT_EQ(WorkspaceChatFeedback::fromJson(feedback.toJson()), feedback);
  EXPECT_EQ(WorkspaceChatFeedback::fromMessage(ScreenFeedbackMessage(std::nullopt, {nowhere})).headline, std::nullopt);

  WorkspaceChatController controller(nullptr, std::nullopt);
  int notified = 0;
  auto listening = controller.addListener([&] { ++notified; });
  controller.addFeedback({}, {});
  controller.addFeedback({nowhere, nowhere}, {});
  controller.addFeedback({located}, {});
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(controller.pendingFeedback()->selections().size(), 3u);
}

}  // namespace
}  // namespace tarvik
