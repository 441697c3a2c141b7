// Dragging a card across the kanban board against scrolling a plain list.
// The board holds four columns of 500 cards; a card of the first column is dragged up and
// down that column, 10 pixels per pointer move, and each move is followed by its frame
// (session update, hover index, column rebuilds, layout and paint). The baseline scrolls
// an engine `ListView` of the same 500 card views by the same 10 pixels per frame.
#include "app/views/board/flexi_board_view.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/theme/theme.hpp"

#include "engine/headless/headless_host.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr int kCards = 500;
constexpr engine::Size kWindow{900, 700};

struct Task {
  std::string title;
  bool operator==(const Task&) const = default;
};

WidgetRef cardView(const std::string& title) {
  static const engine::TextStyle style = [] {
    engine::TextStyle s = views::tarvikFontStyle(views::kTarvikPretendard);
    s.fontSize = 14;
    s.color = engine::Color(0xFFF2F4F6);
    return s;
  }();
  return engine::Container({.height = 64,
                            .padding = engine::EdgeInsets::symmetric(12, 10),
                            .decoration = engine::BoxDecoration{.color = engine::Color(0xFF1C2026),
                                                                .borderRadius = engine::BorderRadius::circular(10)},
                            .child = engine::Text({.text = title, .style = style, .maxLines = 1})});
}

FlexiBoardWorkspace<Task> bigBoard() {
  std::vector<FlexiBoardColumnRef<Task>> columns;
  for (int c = 0; c < 4; ++c) {
    std::vector<FlexiBoardCard<Task>> cards;
    for (int i = 0; i < kCards; ++i) {
      const std::string id = std::to_string(c) + ":" + std::to_string(i);
      cards.push_back({id, {"작업 " + id}, std::nullopt, std::nullopt});
    }
    columns.push_back(std::make_shared<const FlexiBoardColumn<Task>>(
        FlexiBoardColumn<Task>{std::to_string(c), "", std::move(cards)}));
  }
  return {{std::make_shared<const FlexiBoardBoard<Task>>(FlexiBoardBoard<Task>{"sessions", "작업 보드", std::move(columns)})},
          std::nullopt};
}

struct Host {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  engine::HeadlessHost host{loop, {.size = kWindow, .clock = &clock}};
  void frame() {
    clock.advance(16ms);
    host.pumpFrame();
  }
  void pointer(engine::PointerEventKind kind, engine::Offset at) {
    host.binding().platformDispatcher().handlePointerEvent(
        {.kind = kind,
         .timeStamp = std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch()),
         .pointer = 1,
         .position = at,
         .buttons = kind == engine::PointerEventKind::up ? 0 : engine::kPrimaryButton});
  }
};

WidgetRef themed(WidgetRef child) {
  engine::MediaQueryData data;
  data.size = kWindow;
  return engine::MediaQuery(
      {.data = std::move(data),
       .child = kit::Theme({.data = views::TarvikTheme::dark(),
                            .child = engine::Directionality({.textDirection = engine::TextDirection::ltr,
                                                             .child = std::move(child)})})});
}

/// The pointer's height for move `i`: up and down between 260 and 460, 10 pixels a move,
/// inside the column's still zone so no auto-scroll runs.
double sweep(int i) {
  const int step = i % 40;
  return step < 20 ? 260 + 10 * step : 460 - 10 * (step - 20);
}

void BM_BoardDragMove(benchmark::State& state) {
  views::ensureTarvikFontsRegistered();
  const auto workspace = bigBoard();
  DragSession* session = nullptr;
  FlexiBoardPhysics physics;
  physics.columnWidth = 200;
  Host h;
  h.host.setRoot(themed(FlexiBoard<Task>(
      {.workspace = workspace,
       .physics = physics,
       .policies = {[](const FlexiBoardMove<Task>& m, const FlexiBoardWorkspace<Task>&) { return m.isSameColumn(); }},
       .theme = {},
       .cardBuilder = [](engine::BuildContext&, const FlexiBoardCard<Task>& card,
                         FlexiBoardCardDragDetails) { return cardView(card.value.title); },
       .columnHeaderBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>&) -> WidgetRef {
         return engine::SizedBox({.height = 36});
       },
       .emptyColumnBuilder = [](engine::BuildContext&, const FlexiBoardColumn<Task>&) -> WidgetRef {
         return engine::SizedBox({});
       },
       .onCardMoved = {},
       .onSession = [&session](DragSession& s) { session = &s; },
       .onColumnReorder = {}})));
  for (int i = 0; i < 3; ++i) h.frame();
  h.pointer(engine::PointerEventKind::down, {110, 12 + 36 + 32});
  h.frame();
  if (!session || !session->active()) {
    state.SkipWithError("the drag did not start");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    h.pointer(engine::PointerEventKind::move, {110, sweep(i++)});
    h.frame();
  }
  h.pointer(engine::PointerEventKind::up, {110, sweep(i)});
  h.frame();
  state.SetLabel("pointer move to painted frame, 4 columns of 500 cards");
}
BENCHMARK(BM_BoardDragMove)->Unit(benchmark::kMillisecond);

void BM_Baseline_ListScroll(benchmark::State& state) {
  views::ensureTarvikFontsRegistered();
  std::vector<std::string> titles;
  for (int i = 0; i < kCards; ++i) titles.push_back("작업 0:" + std::to_string(i));
  engine::ScrollController scroll;
  Host h;
  h.host.setRoot(themed(engine::Align(
      {.alignment = engine::Alignment::topLeft(),
       .child = engine::SizedBox(
           {.width = 200,
            .child = engine::ListView({.controller = &scroll,
                                       .itemCount = kCards,
                                       .itemBuilder = [&titles](engine::BuildContext&, int i) -> WidgetRef {
                                         return engine::Padding(
                                             {.padding = engine::EdgeInsets::only(0, 0, 0, 10),
                                              .child = cardView(titles[static_cast<std::size_t>(i)])});
                                       }})})})));
  for (int i = 0; i < 3; ++i) h.frame();
  int i = 0;
  for (auto _ : state) {
    scroll.jumpTo(sweep(i++) - 260);
    h.frame();
  }
  state.SetLabel("engine ListView of the same 500 cards, 10 px per frame");
}
BENCHMARK(BM_Baseline_ListScroll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
BENCHMARK_MAIN();
