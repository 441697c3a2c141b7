// A query keystroke in the customer workspace's command search over 2,000 apps, to its
// next frame, against the kit's palette given the same 2,000 entries directly in the same
// dialog frame. Both type the same sequence of queries into the palette's field.
#include "app/cloud/workspace/customer_command_search.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_workspace_test_support.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

constexpr int kApps = 2000;
const std::array<std::string, 6> kQueries{"앱", "앱 1", "앱 12", "앱 1", "앱", "메"};

std::vector<CustomerProject> apps() {
  std::vector<CustomerProject> out;
  for (int i = 0; i < kApps; ++i) {
    CustomerProject p;
    p.id = "p" + std::to_string(i);
    p.name = "앱 " + std::to_string(i) + " 주문 관리";
    out.push_back(std::move(p));
  }
  return out;
}

/// Types each query in turn into the palette's field, one frame each.
void run(benchmark::State& state, engine::WidgetTester& tester, engine::WidgetRef page) {
  views::ensureTarvikFontsRegistered();
  tester.pumpWidget(kit::KuvoApp({.home = std::move(page),
                                  .title = "Tarvik",
                                  .theme = views::TarvikTheme::dark(),
                                  .darkTheme = views::TarvikTheme::dark(),
                                  .themeMode = CoreThemeMode::dark}));
  tester.pumpAndSettle();
  tester.tap(engine::find::byKey(engine::ValueKey(std::string("customer.command-search"))));
  tester.pump();
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::clearTextLayoutCache();
    const std::string& q = kQueries[next++ % kQueries.size()];
    state.ResumeTiming();
    tester.dispatcher().textInputClient()->replaceAllText(q);
    tester.pump();
  }
}

void BM_KeystrokeInCommandSearchOf2000Apps(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({720, 600});
  testing::OfflineCustomerController controller(tester.loop(), tester.clock());
  CustomerSnapshot snapshot;
  snapshot.projects = apps();
  controller->setSnapshot(std::move(snapshot));
  run(state, tester, CustomerCommandSearch({.controller = controller.get()}));
}
BENCHMARK(BM_KeystrokeInCommandSearchOf2000Apps)->Unit(benchmark::kMicrosecond);

/// The kit's palette holding the query itself, given the same groups once.
class KitPalettePage final : public engine::StatefulWidget {
 public:
  explicit KitPalettePage(std::vector<kit::CommandGroup> groups) : groups(std::move(groups)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  std::vector<kit::CommandGroup> groups;
};

class KitPalettePageState final : public engine::State<KitPalettePage> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return CustomerDialog({.children = {kit::Command({.key = engine::ValueKey(std::string("customer.command-search")),
                                                      .groups = widget().groups,
                                                      .query = query_,
                                                      .placeholder = "앱 검색 · 메뉴 이동",
                                                      .emptyTitle = "검색 결과가 없어요",
                                                      .emptyDescription = "다른 이름으로 찾아보세요.",
                                                      .onQueryChanged = [this](const std::string& q) {
                                                        setState([&] { query_ = q; });
                                                      }})},
                           .maxWidth = 520});
  }

 private:
  std::string query_;
};

std::unique_ptr<engine::StateBase> KitPalettePage::createState() const { return std::make_unique<KitPalettePageState>(); }

void BM_Baseline_KitPaletteGivenTheSame2000Entries(benchmark::State& state) {
  engine::ReducedMotion::Scope motion(false);
  engine::WidgetTester tester({720, 600});
  run(state, tester, std::make_shared<KitPalettePage>(customerCommandGroups(apps(), {}, {})));
}
BENCHMARK(BM_Baseline_KitPaletteGivenTheSame2000Entries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik

BENCHMARK_MAIN();
