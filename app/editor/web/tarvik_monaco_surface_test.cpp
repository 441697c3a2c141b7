#include "app/editor/web/tarvik_monaco_surface.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/web/monaco_interaction_controller.hpp"
#include "app/editor/web/testing/fake_monaco_page.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using testing::FakeMonacoPage;

EditorTabData readyTab(const std::string& pathKey, CodeLineEditingController& controller) {
  return EditorTabData{.id = EditorFileTabId{pathKey},
                       .title = pathKey.substr(pathKey.rfind('/') + 1),
                       .body = EditorTabReady{.controller = &controller}};
}

struct WebPageHarness {
  engine::ValueNotifier<int> version{0};
  engine::WidgetTester t{engine::Size{800, 600}};
  platform::webview::FakeWebViewFactory factory;
  TarvikMonacoHistoryHandoff handoff{t.loop().executor(), t.clock()};
  TarvikMonacoInteractionController interaction;
  CodeLineEditingController a{"alpha\n"};
  CodeLineEditingController b{"beta\n"};
  std::vector<std::string> saved;
  int activations = 0;
  TarvikEditorStackPage::Props props;
  std::unique_ptr<FakeMonacoPage> page;

  WebPageHarness() {
    views::registerTarvikIcons();
    props.tabs = {readyTab("lib/a.dart", a), readyTab("b.md", b),
                  EditorTabData{.id = EditorToolTabId{"preview"},
                                .title = "미리보기",
                                .body = EditorTabWidget{.view = engine::SizedBox({.key = engine::ValueKey(std::string("tool"))})}}};
    props.webDocumentPathOf = [](const std::string& key) -> std::optional<std::string> { return "/w/" + key; };
    props.webEditorBody = tarvikMonacoEditorBody(
        {.webViewFactory = &factory,
         .webView = [](platform::webview::WebViewController&, engine::FocusNode*) -> engine::WidgetRef {
           return engine::SizedBox({.key = engine::ValueKey(std::string("page"))});
         },
         .historyHandoff = &handoff,
         .groupId = 3,
         .interactionController = &interaction,
         .onSave = [this](const std::string& key) { saved.push_back(key); },
         .onActivateGroup = [this] { ++activations; }});
    props.editorBody = [](engine::BuildContext&, const EditorBodyRequest&) -> engine::WidgetRef {
      return engine::SizedBox({.key = engine::ValueKey(std::string("native"))});
    };
  }

  void show() {
    if (version.value() > 0) {
      version.setValue(version.value() + 1);
      t.pumpAndSettle();
      t.clock().flush();  // the page work the rebuild queued
      return;
    }
    version.setValue(1);
    t.pumpWidget(kit::KuvoApp(
        {.home = engine::ListenableBuilder({.listenable = &version,
                                            .builder = [this](engine::BuildContext&, const engine::WidgetRef&) -> engine::WidgetRef {
                                              return TarvikEditorStackPage(props);
                                            }}),
         .theme = views::TarvikTheme::dark(),
         .darkTheme = views::TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    if (!factory.controllers.empty() && !page) {
      page = std::make_unique<FakeMonacoPage>(*factory.controllers.front());
      page->emitReady();
      t.pumpAndSettle();
    }
  }
  bool has(const std::string& key) { return t.exists(engine::find::byKey(engine::ValueKey(key))); }
  ~WebPageHarness() {
    // The tree goes first: its surface still refers to the hand-off and the documents.
    t.pumpWidget(engine::SizedBox({}));
    t.pumpAndSettle();
  }
};

TEST(TarvikMonacoSurfaceWidget, AGroupGivenWebDocumentsEditsItsReadyFilesInOnePage) {
  WebPageHarness h;
  h.show();
  ASSERT_EQ(h.factory.controllers.size(), 1u);
  EXPECT_TRUE(h.has("tarvik.editor.body"));
  EXPECT_TRUE(h.has("page"));
  EXPECT_FALSE(h.has("native"));
  EXPECT_EQ(h.page->models.size(), 2u);
  EXPECT_EQ(h.page->models.at("file:///w/lib/a.dart").language, "dart");
  EXPECT_EQ(h.page->activeUri, "file:///w/lib/a.dart");
  EXPECT_NE(h.interaction.surface(), nullptr);

  h.page->type("file:///w/lib/a.dart", "alpha typed\n");
  h.page->pressSave();
  h.t.pumpAndSettle();
  EXPECT_EQ(h.a.text(), "alpha typed\n");
  EXPECT_EQ(h.saved, std::vector<std::string>{"lib/a.dart"});
  h.page->emitFocus(true);
  EXPECT_EQ(h.activations, 1);

  // A tool tab shows above the hidden surface, which keeps its page.
  h.props.activeIndex = 2;
  h.show();
  EXPECT_TRUE(h.has("tool"));
  EXPECT_EQ(h.factory.controllers.size(), 1u);
  EXPECT_FALSE(h.factory.controllers.front()->disposed);
  h.props.activeIndex = 1;
  h.show();
  EXPECT_EQ(h.page->activeUri, "file:///w/b.md");
}

TEST(TarvikMonacoSurfaceWidget, WithoutAWebDocumentProviderTheNativeEditorIsUsed) {
  WebPageHarness h;
  h.props.webDocumentPathOf = nullptr;
  h.show();
  EXPECT_TRUE(h.factory.controllers.empty());
  EXPECT_TRUE(h.has("native"));
}

}  // namespace
}  // namespace tarvik
