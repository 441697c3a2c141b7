#include "app/run/preview/editor_preview_tab.hpp"
#include "app/run/preview/editor_preview_toolbar.hpp"
#include "app/run/preview/preview_annotation_card.hpp"
#include "app/run/preview/preview_annotation_list.hpp"
#include "app/run/preview/preview_tab_test_support.hpp"
#include "app/views/tarvik_icons.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "platform/webview/testing/fake_web_view_controller.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik {
namespace {

void expectTabGolden(engine::WidgetTester& t, const std::string& name, bool dark) {
  const auto result =
      t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png");
  EXPECT_TRUE(result.matches) << result.message;
}

engine::WidgetRef goldenPage(engine::WidgetRef child) {
  return engine::Align({.alignment = engine::Alignment::topLeft(),
                        .child = engine::Padding({.padding = engine::EdgeInsets::all(16), .child = std::move(child)})});
}

PreviewSelection goldenSelection() {
  PreviewSelection s{.valueId = "v5",
                     .widgetType = "SaveButton",
                     .text = std::string("저장하기"),
                     .location = PreviewSourceLocation{"lib/screens/home.dart", 42, 7},
                     .path = {},
                     .bounds = PreviewBounds{120.4, 39.6},
                     .isProject = true,
                     .substitutedFrom = std::string("InkWell")};
  for (const char* type : {"MyApp", "HomeScreen", "Scaffold", "Column", "ActionRow", "SaveButton"}) {
    s.path.push_back({.valueId = "v" + std::to_string(s.path.size()), .widgetType = type, .location = std::nullopt});
  }
  return s;
}

class EditorPreviewGolden : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { views::registerTarvikIcons(); }
  engine::WidgetTester& make(engine::Size size) {
    tester = std::make_unique<engine::WidgetTester>(size);
    return *tester;
  }
  void show(engine::WidgetRef child) {
    tester->pumpWidget(preview_test::app(goldenPage(std::move(child)), GetParam()));
    tester->pumpAndSettle();
  }
  std::unique_ptr<engine::WidgetTester> tester;
};

TEST_P(EditorPreviewGolden, ToolbarAtTheWidthThresholds) {
  auto& t = make({660, 700});
  std::vector<engine::WidgetRef> rows;
  for (const double width : {399.0, 400.0, 599.0, 600.0}) {
    auto picker = kit::Button({.child = kit::Icon({.name = {"lucide", "palette"}, .style = CoreIconStyle{.size = 16}}),
                               .onPressed = [] {},
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::sm,
                               .shape = CoreButtonShape::square});
    rows.push_back(engine::Text(std::to_string(static_cast<int>(width))));
    rows.push_back(engine::SizedBox(
        {.width = width,
         .child = EditorPreviewToolbar({.state = PreviewShowing{.url = "http://localhost:5173/"},
                                        .device = views::TarvikPreviewDevice::presets()[0],
                                        .themePicker = picker,
                                        .inspectToggle = PreviewInspectToggle({.mode = PreviewInspectOn{}, .attached = true}),
                                        .onRefresh = [] {}})}));
  }
  rows.push_back(engine::SizedBox(
      {.width = 600,
       .child = EditorPreviewToolbar({.state = PreviewIdle{}, .device = views::TarvikPreviewDevice::presets()[2]})}));
  show(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start, .spacing = 10, .children = std::move(rows)}));
  expectTabGolden(t, "preview_toolbar_widths", GetParam());
}

TEST_P(EditorPreviewGolden, DraftCardWithPathAndSubstitution) {
  auto& t = make({640, 560});
  const auto draft = goldenSelection();
  show(engine::SizedBox({.width = 460,
                         .child = PreviewAnnotationCard({.draft = draft,
                                                                   .draftPath = draft.path,
                                                                   .onChangeTarget = [](const std::string&) {},
                                                                   .onCancel = [] {},
                                                                   .onOpenSource = [](const PreviewSourceLocation&) {}})}));
  expectTabGolden(t, "preview_draft_card", GetParam());
}

TEST_P(EditorPreviewGolden, RequestListWithAStaleRequest) {
  auto& t = make({640, 560});
  auto selection = goldenSelection();
  selection.substitutedFrom.reset();
  std::vector<PreviewAnnotation> annotations{
      {.number = 1, .intent = PreviewAnnotationIntent::change, .note = "버튼 색을 브랜드 색으로 바꿔 주세요", .selection = selection, .stale = false},
      {.number = 2, .intent = PreviewAnnotationIntent::question, .note = "이 간격은 어디서 정해지나요?", .selection = selection, .stale = true}};
  show(engine::SizedBox({.width = 460, .child = PreviewAnnotationList({.annotations = annotations,
                                                                                .hovered = 1,
                                                                                .onRemove = [](int) {},
                                                                                .onClear = [] {},
                                                                                .onSend = [] {},
                                                                                .onCopy = [] {},
                                                                                .onRecheck = [] {}})}));
  expectTabGolden(t, "preview_request_list_stale", GetParam());
}

TEST_P(EditorPreviewGolden, InspectorNotices) {
  auto& t = make({640, 560});
  std::vector<engine::WidgetRef> notices;
  notices.push_back(PreviewInspectNotice({.mode = PreviewInspectReset{}, .onEnable = [] {}}));
  notices.push_back(PreviewInspectNotice({.mode = PreviewInspectArming{}, .onDisable = [] {}}));
  notices.push_back(PreviewInspectNotice({.mode = PreviewInspectOn{}, .hasDraft = true, .annotationCount = 2, .onDisable = [] {}}));
  notices.push_back(PreviewInspectNotice({.mode = PreviewInspectOn{}, .annotationCount = 2, .onDisable = [] {}}));
  notices.push_back(PreviewInspectNotice({.mode = PreviewInspectOn{}, .sentCount = 3, .onDisable = [] {}}));
  show(engine::SizedBox({.width = 560,
                         .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                  .spacing = 8,
                                                  .children = std::move(notices)})}));
  expectTabGolden(t, "preview_inspect_notices", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorPreviewGolden, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Dark") : std::string("Light"); });

// The tab's own buttons are the product's, whose theme is dark only.
TEST(EditorPreviewTabGolden, EmptyStatesAndAFramedPage) {
  views::registerTarvikIcons();
  engine::WidgetTester t({1290, 1080});
  platform::webview::FakeWebViewFactory factory;
  const RunTarget app{.name = "app", .kind = RunTargetKind::flutterApp, .directory = "/w/app"};
  const std::vector<PreviewRunState> states = {
      PreviewIdle{},
      PreviewWaiting{},
      PreviewFailed{"flutter 를 찾을 수 없어요"},
      PreviewEnded{1},
      PreviewShowing{.url = "http://127.0.0.1:8123/", .lastReload = FlutterReloadFailed{FlutterReloadKind::reload, "lib/main.dart:12"}},
      PreviewShowing{.url = "http://127.0.0.1:8123/", .lastReload = FlutterReloadSucceeded{FlutterReloadKind::reload, std::chrono::milliseconds(1234)}},
  };
  std::vector<engine::WidgetRef> cells;
  for (std::size_t i = 0; i < states.size(); ++i) {
    EditorPreviewTab::Props p{.targets = {app}, .selectedTargetId = app.id(), .state = states[i]};
    p.onRun = [] {};
    p.onHide = [] {};
    p.onShowOutput = [] {};
    p.onStop = [] {};
    p.keepLastGood = i != 4;
    p.webViewFactory = &factory;
    // A fixed picture in place of the browser's page.
    p.surface = [](platform::webview::WebViewController&) {
      return engine::WidgetRef(engine::Container(
          {.color = engine::Color(0xFFF4F1EA),
           .child = engine::Center({.child = engine::Container({.padding = engine::EdgeInsets::symmetric(18, 10),
                                                                .decoration = engine::BoxDecoration{
                                                                    .color = engine::Color(0xFF2F6FDE),
                                                                    .borderRadius = engine::BorderRadius::circular(8)},
                                                                .child = engine::Text({.text = "OK",
                                                                                       .style = {.color = engine::Color(0xFFFFFFFF),
                                                                                                 .fontSize = 20}})})})}));
    };
    cells.push_back(engine::SizedBox({.width = 420, .height = 520, .child = EditorPreviewTab(p)}));
  }
  t.pumpWidget(preview_test::app(
      engine::Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(cells)}), true));
  t.pumpAndSettle();
  expectTabGolden(t, "preview_tab_states", true);
  t.pumpWidget(engine::SizedBox({}));
  t.pump();
}

}  // namespace
}  // namespace tarvik
