// A key press in the kit's text inputs, to the frame that shows it, against the same key
// in a bare engine editable text holding the same text. Both run under the liquid-glass
// surface style in the same app frame; the kit field adds its label, prefix, suffix and
// glass surface, the area its hint layer and surface around 1,000 lines.
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/text_area.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/editing/editable_text.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace tarvik::kit {
namespace {

using engine::WidgetRef;

constexpr engine::Size kWindow{800, 700};
constexpr int kAreaLines = 20;

std::string lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "요청 " + std::to_string(i) + ": 화면 상단의 버튼 색을 바꿔 주세요 value = " + std::to_string(i * 7) + ";";
    if (i + 1 < count) text += '\n';
  }
  return text;
}

/// Types key after key into the focused input; every 32 keys (untimed) the text goes back
/// to what it was, so that it keeps its length however many iterations run.
void typeInto(benchmark::State& state, const std::string& text,
              const std::function<WidgetRef(engine::TextEditingController&, engine::FocusNode&)>& input) {
  ensureKitFontsRegistered();
  engine::ReducedMotion::Scope motion(false);
  engine::TextEditingController controller(text);
  engine::FocusNode node("input");
  engine::WidgetTester tester(kWindow);
  tester.pumpWidget(KuvoApp({.home = engine::Padding({.padding = engine::EdgeInsets::all(24),
                                                      .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                                                              .child = input(controller, node)})}),
                             .title = "Tarvik IDE",
                             .theme = ThemeData::fromCore(CoreThemePresets::light()),
                             .themeMode = CoreThemeMode::light,
                             .surfaceStyle = CoreSurfaceStyleId::liquidGlass}));
  tester.pumpAndSettle();
  // Focused by a click, as a user would (the text area owns its focus node).
  tester.tap(engine::find::byType<engine::EditableText>());
  tester.pumpAndSettle();
  const int middle = int(text.find('\n', text.size() / 2));
  controller.setSelection(engine::TextSelection::collapsed(middle > 0 ? middle : int(text.size())));
  tester.pump();
  const engine::TextEditingValue start = controller.value();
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

const std::string kOneLine = "Tarvik 프로젝트 이름 field value 0123456789";

void BM_KeyPressInKitTextField(benchmark::State& state) {
  typeInto(state, kOneLine, [](engine::TextEditingController& c, engine::FocusNode& n) {
    return engine::SizedBox({.width = 480,
                             .child = TextField({.controller = &c,
                                                 .focusNode = &n,
                                                 .label = "프로젝트 이름",
                                                 .prefix = Icon({.name = {"lucide", "folder"}}),
                                                 .suffix = engine::Text("px")})});
  });
}
BENCHMARK(BM_KeyPressInKitTextField)->Unit(benchmark::kMicrosecond);

void BM_Baseline_KeyPressInEditableText(benchmark::State& state) {
  typeInto(state, kOneLine, [](engine::TextEditingController& c, engine::FocusNode& n) {
    return engine::SizedBox({.width = 480, .child = engine::EditableText({.controller = &c, .focusNode = &n})});
  });
}
BENCHMARK(BM_Baseline_KeyPressInEditableText)->Unit(benchmark::kMicrosecond);

void BM_KeyPressInKitTextArea1000Lines(benchmark::State& state) {
  typeInto(state, lines(1000), [](engine::TextEditingController& c, engine::FocusNode& n) {
    (void)n;
    return engine::SizedBox(
        {.width = 640, .child = TextArea({.maxLength = 1000000, .hintText = "요청", .lines = kAreaLines, .controller = &c})});
  });
}
BENCHMARK(BM_KeyPressInKitTextArea1000Lines)->Unit(benchmark::kMicrosecond);

void BM_Baseline_KeyPressIn1000LineEditableText(benchmark::State& state) {
  typeInto(state, lines(1000), [](engine::TextEditingController& c, engine::FocusNode& n) {
    return engine::SizedBox({.width = 640,
                             .child = engine::EditableText(
                                 {.controller = &c, .focusNode = &n, .maxLines = kAreaLines, .minLines = kAreaLines})});
  });
}
BENCHMARK(BM_Baseline_KeyPressIn1000LineEditableText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvik::kit

BENCHMARK_MAIN();
