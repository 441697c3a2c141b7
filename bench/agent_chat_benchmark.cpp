// The agent chats' hot paths, each beside its baseline in the same run:
// - a key typed into the builder chat's composer, to the frame that shows it, in a session
//   whose stored row holds 3 MB of edits (every change of the chat rewrites its row in the
//   session database), against the same key in an empty session;
// - a page of scrolling through a managed conversation of 200 messages, to its painted
//   frame, against the engine's plain lazy list of the same texts in the same place.
//
// Paragraph layouts are cached process-wide by content; every measured step starts with
// that cache empty, as when the user types or scrolls to text not laid out yet.
#include "app/agent/agent_test_support.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/agent/server_llm_provider.hpp"
#include "app/agent/tarvik_agent_session.hpp"
#include "app/agent/views/managed_agent_chat_view.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/builder/views/workspace_chat_view.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "app/views/tarvik_chat_composer.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace tarvik {
namespace {

using engine::WidgetRef;
using Json = nlohmann::ordered_json;

constexpr engine::Size kWindow{1280, 800};

WidgetRef darkApp(WidgetRef home) {
  return kit::KuvoApp({.home = engine::ColoredBox({.color = engine::Color(0xFF0D0F12u), .child = std::move(home)}),
                       .title = "Tarvik",
                       .theme = views::TarvikTheme::dark(),
                       .darkTheme = views::TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

void prepareLook() {
  views::ensureTarvikFontsRegistered();
  views::registerTarvikIcons();
}

// ---------------------------------------------------------------------------------------
// A key in the builder composer.

/// The session database's rows, as the application hands them to the store.
class DatabaseRows final : public BuilderSessionRows {
 public:
  explicit DatabaseRows(DesktopSessionDatabase& database) : database_(database) {}
  void writeSession(const Json& row) override { database_.writeSession(row); }
  void activate(const std::string& project, const std::string& id) override { database_.activate(project, id); }
  std::vector<Json> readSessions() override { return database_.readSessions(); }
  void close() override {}

 private:
  DesktopSessionDatabase& database_;
};

/// A Dart file of about `bytes` bytes, different for every `seed`.
std::string dartSource(int seed, std::size_t bytes) {
  std::string out;
  for (int line = 0; out.size() < bytes; ++line) {
    out += "  final widget" + std::to_string(seed) + "_" + std::to_string(line) +
           " = Text('예약 화면의 안내 문구 " + std::to_string(line) + "');\n";
  }
  return out;
}

/// A stored session whose turns hold `editBytes` of before and after texts in all.
Json heavySessionRow(const std::string& project, std::size_t editBytes) {
  Json turns = Json::array();
  constexpr std::size_t kPerFile = 50000;
  for (int i = 0; editBytes > 0 && i < 1000; ++i) {
    const std::string path = "lib/screen_" + std::to_string(i) + ".dart";
    const std::string before = dartSource(i, kPerFile);
    std::string after = before;
    after.replace(after.find("안내"), 6, "설명");
    Json edit{{"directory", project}, {"before", {{path, before}}}, {"after", {{path, after}}}};
    turns.push_back(Json{{"prompt", "화면 " + std::to_string(i) + "의 안내 문구를 설명으로 바꿔 줘"},
                         {"reply", "바꿨어요."},
                         {"undone", false},
                         {"feedback", nullptr},
                         {"edit", std::move(edit)}});
    editBytes = editBytes > 2 * kPerFile ? editBytes - 2 * kPerFile : 0;
  }
  return Json{{"version", 1},
              {"id", "heavy"},
              {"project", project},
              {"createdAt", "2026-03-01T10:20:30.123"},
              {"builder", nullptr},
              {"chat", {{"draft", ""}, {"phase", "applied"}, {"error", nullptr}, {"turns", std::move(turns)}}}};
}

void BM_KeyInBuilderComposer(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  const bool heavy = state.range(0) != 0;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("tarvik-bench-builder-" + std::to_string(::getpid()) + (heavy ? "-heavy" : "-empty"));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string project = (dir / "project").string();
  {
    engine::WidgetTester tester(kWindow);
    DesktopSessionDatabase database(dir / "sessions.sqlite");
    if (heavy) database.writeSession(heavySessionRow(project, 3 * 1024 * 1024));
    // As the application gives it: a draft is written once the typing paused.
    platform::Subscription draftWrite;
    BuilderSessionStore store(std::make_unique<DatabaseRows>(database), nullptr, [&](std::function<void()> write) {
      draftWrite = tester.clock().callAfter(std::chrono::milliseconds(400), std::move(write));
    });
    auto& chat = store.workspaceChatFor(store.activeFor(project));
    tester.pumpWidget(darkApp(WorkspaceChatView({.controller = &chat, .projectPath = project, .canApply = [] { return true; }})));
    tester.pumpAndSettle();
    for (int click = 0; click < 2 && !tester.dispatcher().textInputClient(); ++click) {
      tester.tap(engine::find::byType<engine::EditableText>());
      tester.pumpAndSettle();
    }
    auto& field = *tester.widget<views::TarvikChatComposer>(engine::find::byType<views::TarvikChatComposer>()).props.controller;
    const std::string start = "로그인 버튼 색을 바꿔";
    field.setText(start);
    field.setSelection(engine::TextSelection::collapsed(static_cast<int>(start.size())));
    tester.pumpAndSettle();
    tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    tester.pump();
    if (field.text() == start || chat.draft() != field.text()) {
      state.SkipWithError("the key did not reach the chat's draft");
    } else {
      int typed = 0;
      for (auto _ : state) {
        state.PauseTiming();
        if (++typed % 32 == 0) {
          field.setText(start);
          field.setSelection(engine::TextSelection::collapsed(static_cast<int>(start.size())));
          tester.pump();
        }
        engine::clearTextLayoutCache();
        state.ResumeTiming();
        tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
        tester.pump();
      }
    }
    state.SetLabel(heavy ? "session row of 3 MB of edits" : "empty session");
    tester.pumpWidget(engine::SizedBox({}));
    store.dispose();
    draftWrite = {};
    database.close();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KeyInBuilderComposer)->Arg(1)->Arg(0)->ArgName("heavy")->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// A page of scrolling through a managed conversation.

constexpr int kTurns = 100;

std::string messageText(int i, bool fromUser) {
  if (fromUser) return "요청 " + std::to_string(i) + ": 예약 화면의 날짜 선택을 주말까지 보이게 해 주세요.";
  return "응답 " + std::to_string(i) +
         ": 날짜 선택 목록에 토요일과 일요일을 더했어요. 주말은 빨간색으로 보이고, 지난 날짜는 고를 수 없게 "
         "흐리게 보여요. 다른 화면은 그대로예요.";
}

/// The managed agent over a scripted service, with one conversation of 2 × `kTurns`
/// messages.
class LongConversation {
 public:
  explicit LongConversation(engine::WidgetTester& tester)
      : tester_(tester),
        runtime_(LlmProviderRegistry({std::make_shared<ServerLlmProvider>(client_)}), tester.clock()),
        host_(tester.loop().executor(),
              [](ManagedAgentRequestContext, AgentEvent) -> awaitable<void> { co_return; }, "owner",
              [](const ManagedAgentRequestContext&) -> awaitable<void> { co_return; },
              {{AgentBackendKind::tarvikAgent, &runtime_}},
              [](ManagedAgentRequestContext) -> awaitable<void> { co_return; }) {
    for (int i = 0; i < kTurns; ++i) transport_.script.push_back(testing::reply(messageText(i, false)));
    auto c = tester.loop().runUntilComplete(host_.start(std::nullopt, "/tmp", messageText(0, true), false));
    id_ = c->id;
    settle();
    for (int i = 1; i < kTurns; ++i) {
      tester.loop().runUntilComplete(host_.send(id_, messageText(i, true)));
      settle();
    }
  }
  ~LongConversation() {
    tester_.loop().runUntilComplete(host_.close());
    host_.dispose();
    // The close that disposing started runs out before the host goes.
    tester_.runAsync([] { return false; }, std::chrono::milliseconds(50));
  }
  void settle() {
    tester_.runAsync(
        [this] {
          auto c = host_.conversation(id_);
          return c && c->phase == ManagedAgentPhase::idle;
        },
        std::chrono::seconds(5));
  }
  ManagedAgentHost& host() { return host_; }
  const std::string& id() const { return id_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : host_.conversation(id_)->messages) out.push_back(m.text);
    return out;
  }

 private:
  engine::WidgetTester& tester_;
  testing::ScriptedIdeAiTransport transport_;
  IdeAiClient client_{transport_};
  TarvikAgentRuntime runtime_;
  ManagedAgentHost host_;
  std::string id_;
};

/// Pages through `scrollable`'s position to the end and back, one page to each frame.
void pageThrough(benchmark::State& state, engine::WidgetTester& tester, engine::ScrollPosition& position) {
  tester.pump();
  if (position.maxScrollExtent() < 4 * position.viewportDimension()) {
    state.SkipWithError("the transcript is shorter than four pages");
    return;
  }
  double direction = 1;
  for (auto _ : state) {
    state.PauseTiming();
    double next = position.pixels() + direction * position.viewportDimension();
    if (next > position.maxScrollExtent() || next < 0) {
      direction = -direction;
      next = position.pixels() + direction * position.viewportDimension();
    }
    engine::clearTextLayoutCache();
    state.ResumeTiming();
    position.jumpTo(next);
    tester.pump();
  }
}

engine::ScrollPosition& positionOf(engine::WidgetTester& tester) {
  auto* element = dynamic_cast<engine::StatefulElement*>(tester.findAll(engine::find::byType<engine::Scrollable>()).front());
  return dynamic_cast<engine::ScrollableState&>(element->state()).position();
}

void BM_PageThroughManagedTranscriptOf200Messages(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester tester(kWindow);
  {
    LongConversation conversation(tester);
    tester.pumpWidget(darkApp(ManagedAgentChatView({.host = &conversation.host(), .sessionId = conversation.id()})));
    tester.pumpAndSettle();
    if (conversation.texts().size() != 2 * kTurns) {
      state.SkipWithError(("the conversation holds " + std::to_string(conversation.texts().size()) + " messages").c_str());
    } else {
      pageThrough(state, tester, positionOf(tester));
    }
    tester.pumpWidget(engine::SizedBox({}));
  }
  state.SetLabel("managed chat page, 200 messages");
}
BENCHMARK(BM_PageThroughManagedTranscriptOf200Messages)->Unit(benchmark::kMicrosecond);

void BM_Baseline_PageThroughLazyListOf200Texts(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(true);
  engine::WidgetTester tester(kWindow);
  std::vector<std::string> texts;
  {
    LongConversation conversation(tester);
    texts = conversation.texts();
  }
  tester.pumpWidget(darkApp(engine::ListView(
      {.itemCount = static_cast<int>(texts.size()),
       .itemBuilder = [&texts](engine::BuildContext&, int i) -> WidgetRef {
         return engine::Padding({.padding = engine::EdgeInsets::symmetric(16, 6), .child = engine::Text(texts[i])});
       }})));
  tester.pumpAndSettle();
  pageThrough(state, tester, positionOf(tester));
  state.SetLabel("engine lazy list, same 200 texts");
}
BENCHMARK(BM_Baseline_PageThroughLazyListOf200Texts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
