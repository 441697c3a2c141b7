// The customer editor's hot paths, each beside its baseline in the same run:
// - a key typed into the composer of the chat editor whose conversation holds 500 sent
//   requests, to the frame that shows it, against the same key in the kit's text area
//   alone, as wide as the composer's field, in the same app frame (and the same key beside
//   a thread of one request, which tells the thread's share from the rest of the editor's);
// - a wheel step of the source view over a 20,000-line Dart file, to its painted frame,
//   against the same step of the code control alone, as large as the view's code area,
//   with the same text, look and colouring (plain, and with lines chosen, so that the
//   selection band and the chip follow the code);
// - the conversation search over 2,000 conversations: the list's filter and grouping per
//   query, against a plain lower-cased substring scan of the same titles, and a query
//   keystroke in the list itself to its next frame.
//
// Paragraph layouts are cached process-wide by content; every measured step starts with
// that cache empty, as when the user types or scrolls to text not laid out yet.
#include "app/customer/editor/customer_editor.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/in_memory_credential_vault.hpp"
#include "app/cloud/unconfigured_customer_service.hpp"
#include "app/customer/editor/customer_conversation_list.hpp"
#include "app/customer/editor/customer_editor_composer.hpp"
#include "app/customer/editor/customer_source_syntax.hpp"
#include "app/customer/editor/customer_source_view.hpp"
#include "app/customer/records/customer_conversation.hpp"
#include "app/design/components/form/text_area.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/editor/forge/forge_editor.hpp"
#include "app/editor/forge/forge_syntax_highlighter.hpp"
#include "app/editor/tarvik_editor_theme.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr engine::Size kWindow{1280, 800};

engine::Finder byKey(const std::string& key) { return engine::find::byKey(engine::ValueKey(key)); }

/// The page in the product's dark app root, as the customer workspace shows it.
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

void forgetLaidOutText(benchmark::State& state) {
  state.PauseTiming();
  engine::clearTextLayoutCache();
  state.ResumeTiming();
}

// ---------------------------------------------------------------------------------------
// A key in the composer beside 500 sent requests.

constexpr int kThreadMessages = 500;

const std::array<std::string, 6> kInstructions{
    "메뉴판 글씨를 조금 더 크게 해 주세요",
    "예약 버튼을 화면 아래쪽에 고정하고, 눌렀을 때 날짜를 먼저 고르게 해 주세요. 주말은 빨간색으로 보여 주세요.",
    "첫 화면 사진을 가게 외관 사진으로 바꿔 주세요",
    "가격표에 부가세 포함이라고 작게 적어 주세요",
    "리뷰 목록에서 별점이 높은 순서로 보이게 하고, 사진이 있는 리뷰는 맨 위로 올려 주세요. 글자 색은 지금보다 조금 밝게 해 주세요.",
    "영업시간 안내를 Open 10:00 – 22:00 으로 바꿔 주세요",
};

/// A cloud client whose only conversation is `thread`; nothing reaches a server.
class ThreadService final : public CustomerServerService {
 public:
  using CustomerServerService::CustomerServerService;
  awaitable<std::vector<CustomerConversation>> conversations(std::string) override {
    co_return std::vector<CustomerConversation>{thread};
  }
  awaitable<CustomerConversation> conversation(std::string, std::string) override { co_return thread; }
  CustomerConversation thread;
};

/// The session controller of a signed-in owner with one app, whose conversation holds
/// `kThreadMessages` requests: most applied (each with the revision it made), some failed
/// or cancelled.
class LongThread {
 public:
  LongThread(platform::EventLoop& loop, platform::Clock& clock, int messages = kThreadMessages) : loop_(loop) {
    const std::string base = "http://127.0.0.1:9/";
    CustomerServiceEnvironment environment;
    environment.executor = loop.executor();
    environment.clock = &clock;
    environment.loginPort = 0;
    service_ = std::make_unique<ThreadService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(vault_, base), base,
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(vault_, base, CustomerSessionEntry::session));
    controller_ = std::make_unique<CustomerController>(*service_, loop.executor(), clock);

    CustomerProject project;
    project.id = "p1";
    project.name = "민아네 카페";
    const platform::WallTime start = clock.wallNow() - std::chrono::hours(24 * 90);
    project.revisions.push_back({.id = "r0", .label = "기본 앱", .createdAt = start});
    CustomerConversation& thread = service_->thread;
    thread.id = "c1";
    thread.title = "메뉴판 다듬기";
    thread.updatedAt = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow());
    for (int i = 0; i < messages; ++i) {
      CustomerConversationMessage m;
      m.id = "m" + std::to_string(i);
      m.instruction = kInstructions[static_cast<std::size_t>(i) % kInstructions.size()] + " (" + std::to_string(i + 1) + ")";
      m.kind = "edit";
      m.state = i % 17 == 5 ? "failed" : i % 23 == 7 ? "cancelled" : "succeeded";
      if (m.state == "succeeded") {
        const std::string revision = "r" + std::to_string(i + 1);
        project.revisions.push_back({.id = revision, .label = m.instruction.substr(0, 24), .createdAt = start + std::chrono::hours(i)});
        m.revisionId = revision;
      }
      thread.messages.push_back(std::move(m));
    }
    project.currentRevisionId = project.revisions.back().id;
    CustomerSnapshot snapshot;
    snapshot.account.email = "owner@example.com";
    snapshot.account.displayName = "민아";
    snapshot.projects = {std::move(project)};
    controller_->setSnapshot(std::move(snapshot));
  }
  ~LongThread() {
    controller_->dispose();
    loop_.runUntilComplete(controller_->closed());
  }
  CustomerController* controller() { return controller_.get(); }

 private:
  platform::EventLoop& loop_;
  InMemoryCredentialVault vault_;
  std::unique_ptr<ThreadService> service_;
  std::unique_ptr<CustomerController> controller_;
};

const std::string kDraft = "사진 아래 설명 글을 두 줄로 줄여 주세요";

/// Types key after key into the focused field, to the frame after each; every 32 keys
/// (untimed) the text goes back to `kDraft`, so that it keeps its length.
void typeInto(benchmark::State& state, engine::WidgetTester& tester, engine::TextEditingController& controller) {
  const engine::TextEditingValue start = controller.value();
  tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
  tester.pump();
  if (controller.text() == start.text) {
    state.SkipWithError("the key did not reach the field");
    return;
  }
  controller.setValue(start);
  tester.pump();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++typed % 32 == 0) {
      controller.setValue(start);
      tester.pump();
    }
    engine::clearTextLayoutCache();
    state.ResumeTiming();
    tester.dispatcher().handleTextInput(engine::TextCommitEvent{"x"});
    tester.pump();
  }
}

void BM_KeyInComposerBeside500Messages(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester(kWindow);
  const int messages = static_cast<int>(state.range(0));
  LongThread session(tester.loop(), tester.clock(), messages);
  tester.pumpWidget(darkApp(CustomerEditor({.key = engine::ValueKey(std::string("p1")), .controller = session.controller()})));
  const auto loaded = [&] { return tester.exists(byKey("editor.message.m" + std::to_string(messages - 1))); };
  tester.runAsync([&] {
    tester.pump();
    return loaded();
  });
  tester.pumpAndSettle();
  if (!loaded()) {
    state.SkipWithError("the conversation did not load");
    return;
  }
  // A click into the field. The first one after the editor appears leaves the focus with
  // the route's scope under this tester; a second one lands.
  for (int click = 0; click < 2 && !tester.dispatcher().textInputClient(); ++click) {
    tester.tap(byKey(std::string(CustomerEditorComposer::kFieldKey)));
    tester.pumpAndSettle();
  }
  engine::TextEditingController& draft =
      *tester.widget<CustomerEditorComposer>(engine::find::byType<CustomerEditorComposer>()).props.controller;
  draft.setText(kDraft);
  draft.setSelection(engine::TextSelection::collapsed(static_cast<int>(kDraft.size())));
  tester.pumpAndSettle();
  typeInto(state, tester, draft);
  state.SetLabel("chat editor, " + std::to_string(messages) + " requests in the thread");
}
BENCHMARK(BM_KeyInComposerBeside500Messages)->Arg(kThreadMessages)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Baseline_KeyInKitTextAreaAlone(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester(kWindow);
  // The composer's field: the 400-wide column less its padding and the composer's own.
  engine::TextEditingController draft(kDraft);
  tester.pumpWidget(darkApp(engine::Align(
      {.alignment = engine::Alignment::bottomLeft(),
       .child = engine::SizedBox({.width = 332, .child = kit::TextArea({.maxLength = 100000, .hintText = "무엇을 바꿀까요?", .lines = 4, .controller = &draft})})})));
  tester.pumpAndSettle();
  for (int click = 0; click < 2 && !tester.dispatcher().textInputClient(); ++click) {
    tester.tap(engine::find::byType<engine::EditableText>());
    tester.pumpAndSettle();
  }
  draft.setSelection(engine::TextSelection::collapsed(static_cast<int>(kDraft.size())));
  tester.pumpAndSettle();
  typeInto(state, tester, draft);
  state.SetLabel("kit text area, four lines, same width");
}
BENCHMARK(BM_Baseline_KeyInKitTextAreaAlone)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// A wheel step of the source view over a 20,000-line file.

constexpr int kSourceLines = 20'000;
const std::string kSourcePath = "lib/main.dart";

std::string sourceLine(int i) {
  switch (i % 4) {
    case 0:
      return "class MenuItem" + std::to_string(i) + " extends StatelessWidget {";
    case 1:
      return "  final String title = '메뉴 " + std::to_string(i) + "'; // 가격은 부가세 포함";
    case 2:
      return "  Widget build(BuildContext context) => Text(title, style: const TextStyle(fontSize: " +
             std::to_string(12 + i % 9) + "));";
    default:
      return "}";
  }
}

const std::string& sourceText() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < kSourceLines; ++i) out += sourceLine(i) + "\n";
    return out;
  }();
  return text;
}

/// Answers one revision's files: the long file, which opens first, and a small one.
class SourceFilesService final : public UnconfiguredCustomerService {
 public:
  awaitable<std::map<std::string, std::string>> sourceFiles(std::string, std::string) override {
    co_return std::map<std::string, std::string>{{kSourcePath, sourceText()}, {"pubspec.yaml", "name: cafe\n"}};
  }
};

/// The code control as the source view sets it up: the code font at 21 per line, the
/// view's dark colours and its syntax scheme, every span at the regular weight.
ForgeEditorLook sourceLook() {
  views::ensureTarvikFontsRegistered();
  engine::TextStyle style = views::tarvikFontStyle(views::kTarvikGeistMono);
  std::vector<std::string> fallbacks = style.fontFamilyFallback.value_or(std::vector<std::string>{});
  fallbacks.push_back(std::string(views::kTarvikPretendard));
  style.fontFamilyFallback = std::move(fallbacks);
  style.fontSize = 13;
  style.height = 1.6153846153846154;
  style.fontWeight = engine::FontWeight::w400;
  style.color = engine::Color(0xFFF2F2F5);
  const TarvikSyntaxScheme scheme{.background = engine::Color(0xFF0D1013),
                                  .foreground = engine::Color(0xFFF2F2F5),
                                  .roles = {{TarvikSyntaxRole::keyword, engine::Color(0xFFC792EA)},
                                            {TarvikSyntaxRole::modifier, engine::Color(0xFFC792EA)},
                                            {TarvikSyntaxRole::string, engine::Color(0xFFC3E88D)},
                                            {TarvikSyntaxRole::type, engine::Color(0xFFFFCB6B)},
                                            {TarvikSyntaxRole::classType, engine::Color(0xFFFFCB6B)},
                                            {TarvikSyntaxRole::function, engine::Color(0xFF82AAFF)},
                                            {TarvikSyntaxRole::method, engine::Color(0xFF82AAFF)}}};
  ForgeEditorLook look;
  look.textStyle = style;
  look.lineHeight = CustomerSourceView::kLineHeight;
  // The view paints the background below the control, as here.
  look.background = engine::Color(0x00000000);
  look.gutterText = engine::Color(0xFF5C626B);
  look.selection = engine::Color(0xFF2B4270);
  look.cursor = engine::Color(0xFFF2F2F5);
  look.scopes = TarvikEditorTheme::toHighlightTheme(scheme);
  for (auto& [name, scope] : look.scopes) scope.fontWeight = engine::FontWeight::w400;
  for (std::size_t i = 0; i < kTarvikSyntaxRoleCount; ++i)
    look.tokenColors.push_back(scheme.colorOf(static_cast<TarvikSyntaxRole>(i)));
  return look;
}

/// Lines 3 to 6 chosen, as a mouse drag leaves them.
constexpr int kChosenFrom = 2;
constexpr int kChosenTo = 5;

/// Scrolls by one wheel notch per frame, down to the end and back up again.
void wheelSteps(benchmark::State& state, engine::WidgetTester& tester, engine::Offset at) {
  const int steps = static_cast<int>(kSourceLines * CustomerSourceView::kLineHeight / engine::kWheelNotchPixels) - 40;
  int step = 0;
  for (auto _ : state) {
    forgetLaidOutText(state);
    const bool down = (step++ / steps) % 2 == 0;
    tester.scrollAt(at, {0, down ? engine::kWheelNotchPixels : -engine::kWheelNotchPixels});
    tester.pump();
  }
}

/// Lets the colouring catch up, then shows its frame.
void settleColouring(engine::WidgetTester& tester) {
  tester.runAsync([] { return false; }, 1500ms);
  tester.pumpAndSettle();
}

/// Shows the source view over the long file and waits until its code is shown and
/// coloured; false when it never is.
bool showSourceView(engine::WidgetTester& tester, SourceFilesService& service) {
  tester.pumpWidget(darkApp(CustomerSourceView({.client = &service, .projectId = "p1", .revisionId = "r1", .onAsk = {}})));
  tester.runAsync([&] {
    tester.pump();
    return tester.exists(byKey("source.editor"));
  });
  settleColouring(tester);
  return tester.exists(byKey("source.editor"));
}

/// The code area's size in the source view, for the control alone: measured on a view of
/// its own, so that the baselines need no other case to have run before them (cases may
/// run in any order, interleaved).
engine::Size sourceViewCodeArea() {
  static const engine::Size area = [] {
    prepareLook();
    engine::ReducedMotion::Scope motion(false);
    engine::WidgetTester tester(kWindow);
    SourceFilesService service;
    return showSourceView(tester, service) ? tester.getRect(byKey("source.editor")).size() : engine::Size{};
  }();
  return area;
}

void sourceViewScroll(benchmark::State& state, bool chosen) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester(kWindow);
  SourceFilesService service;
  if (!showSourceView(tester, service)) {
    state.SkipWithError("the source did not load");
    return;
  }
  const engine::Rect area = tester.getRect(byKey("source.editor"));
  if (chosen) {
    // From the middle of line 3 into line 6, dragged with the mouse.
    auto gesture = tester.startGesture({area.left + 120, area.top + kChosenFrom * 21 + 10});
    tester.pump();
    gesture.moveTo({area.left + 200, area.top + kChosenTo * 21 + 10});
    tester.pump();
    gesture.up();
    tester.pumpAndSettle();
    if (!tester.exists(byKey("source.chip"))) {
      state.SkipWithError("no lines were chosen");
      return;
    }
  }
  wheelSteps(state, tester, area.center());
  state.SetLabel(chosen ? "source view, lines chosen: band and chip follow" : "source view");
}

void controlScroll(benchmark::State& state, bool chosen) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  const engine::Size codeArea = sourceViewCodeArea();
  if (codeArea.width <= 0) {
    state.SkipWithError("the source view did not load, whose code area it takes");
    return;
  }
  engine::WidgetTester tester(kWindow);
  ForgeController code(sourceText());
  ForgeScrollController scroll;
  engine::FocusNode focus("code");
  const HighlightModes modes = customerSourceSyntax(kSourcePath);
  ForgeSyntaxHighlighter highlighter(modes.begin()->second, code, tester.loop(), tester.binding().scheduler());
  tester.pumpWidget(darkApp(engine::Align(
      {.alignment = engine::Alignment::bottomRight(),
       .child = engine::Container({.width = codeArea.width,
                                  .height = codeArea.height,
                                  .color = engine::Color(0xFF0D1013),
                                  .child = ForgeEditor({.controller = &code,
                                                        .scrollController = &scroll,
                                                        .focusNode = &focus,
                                                        .look = sourceLook(),
                                                        .highlighter = &highlighter})})})));
  settleColouring(tester);
  if (chosen) {
    const int from = code.text().offsetOf({kChosenFrom, 20});
    const int to = code.text().offsetOf({kChosenTo, 12});
    code.setSelection({from, to});
    tester.pumpAndSettle();
  }
  wheelSteps(state, tester, tester.getRect(engine::find::byType<ForgeEditor>()).center());
  state.SetLabel(chosen ? "code control alone, same lines chosen" : "code control alone");
}

void BM_SourceViewWheelStepOf20000Lines(benchmark::State& state) { sourceViewScroll(state, false); }
BENCHMARK(BM_SourceViewWheelStepOf20000Lines)->Unit(benchmark::kMicrosecond);
void BM_Baseline_CodeControlWheelStepOf20000Lines(benchmark::State& state) { controlScroll(state, false); }
BENCHMARK(BM_Baseline_CodeControlWheelStepOf20000Lines)->Unit(benchmark::kMicrosecond);
void BM_SourceViewWheelStepWithLinesChosen(benchmark::State& state) { sourceViewScroll(state, true); }
BENCHMARK(BM_SourceViewWheelStepWithLinesChosen)->Unit(benchmark::kMicrosecond);
void BM_Baseline_CodeControlWheelStepWithLinesChosen(benchmark::State& state) { controlScroll(state, true); }
BENCHMARK(BM_Baseline_CodeControlWheelStepWithLinesChosen)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------
// The conversation search over 2,000 conversations.

constexpr int kConversations = 2'000;

const std::array<std::string, 8> kTopics{"메뉴판 다듬기", "예약 버튼 Color", "첫 화면 사진", "가격표 정리",
                                         "리뷰 목록 순서", "Open 시간 안내", "쿠폰 배너", "지도 위치 수정"};

/// Typed and taken back a character at a time; the first matches an eighth of the list.
const std::array<std::string, 10> kQueries{"메", "메뉴", "메뉴판", "메뉴판 다듬기 1", "메뉴판 다듬기 12",
                                           "메뉴판 다듬기 1", "메뉴판", "COLOR", "color 3", "예약"};

std::vector<CustomerConversationListItem> conversationItems(Microseconds now) {
  std::vector<CustomerConversationListItem> items;
  for (int i = 0; i < kConversations; ++i) {
    items.push_back({.id = "c" + std::to_string(i),
                     .title = kTopics[static_cast<std::size_t>(i) % kTopics.size()] + " " + std::to_string(i),
                     // Spread over the last 120 days, a few hours apart.
                     .updatedAt = now - std::chrono::hours(i * 7 % (24 * 120))});
  }
  return items;
}

std::set<std::string> pinnedConversations() { return {"c3", "c40", "c777", "c1500"}; }

const Microseconds kListNow{std::chrono::microseconds(1'760'000'000'000'000)};

void BM_ConversationFilterPerQuery(benchmark::State& state) {
  const auto items = conversationItems(kListNow);
  const auto pinned = pinnedConversations();
  std::size_t next = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    const auto groups = CustomerConversationList::groups(items, pinned, kListNow, kQueries[next++ % kQueries.size()]);
    kept += groups.size();
    benchmark::DoNotOptimize(groups);
  }
  benchmark::DoNotOptimize(kept);
  state.SetLabel("sorted, filtered and grouped, 2,000 titles");
}
BENCHMARK(BM_ConversationFilterPerQuery)->Unit(benchmark::kMicrosecond);

std::string plainLowerCased(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void BM_Baseline_LowerCasedSubstringScan(benchmark::State& state) {
  const auto items = conversationItems(kListNow);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string needle = plainLowerCased(kQueries[next++ % kQueries.size()]);
    std::vector<const CustomerConversationListItem*> kept;
    for (const auto& item : items) {
      if (plainLowerCased(item.title).find(needle) != std::string::npos) kept.push_back(&item);
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetLabel("lower-cased titles searched for the query, 2,000 titles");
}
BENCHMARK(BM_Baseline_LowerCasedSubstringScan)->Unit(benchmark::kMicrosecond);

void BM_ConversationSearchKeystroke(benchmark::State& state) {
  prepareLook();
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester(kWindow);
  const auto items = conversationItems(kListNow);
  tester.pumpWidget(darkApp(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = engine::SizedBox({.width = 260,
                                  .child = CustomerConversationList({.items = items,
                                                                     .selectedId = std::string("c0"),
                                                                     .now = kListNow,
                                                                     .onNew = [] {},
                                                                     .onSelect = [](const std::string&) {},
                                                                     .pinnedIds = pinnedConversations(),
                                                                     .onRename = [](const std::string&) {},
                                                                     .onPin = [](const std::string&) {},
                                                                     .onDelete = [](const std::string&) {}})})})));
  tester.pumpAndSettle();
  tester.tap(byKey("editor.conversation.search-toggle"));
  tester.pumpAndSettle();
  if (!tester.dispatcher().textInputClient()) {
    state.SkipWithError("the search field did not take the focus");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    forgetLaidOutText(state);
    tester.dispatcher().textInputClient()->replaceAllText(kQueries[next++ % kQueries.size()]);
    tester.pump();
  }
  state.SetLabel("conversation list, 2,000 conversations, query keystroke to frame");
}
BENCHMARK(BM_ConversationSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
