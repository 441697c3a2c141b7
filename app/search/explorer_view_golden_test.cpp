#include "app/search/explorer_view.hpp"

#include "app/search/file_name_filter.hpp"
#include "app/search/search_panel.hpp"
#include "app/search/search_result_collector.hpp"
#include "app/search/search_results.hpp"
#include "app/search/tree_loader.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace explorer_view_golden_test {

using engine::find::byKey;
using views::TarvikNodeKind;
using views::TarvikTreeNode;

engine::Key k(std::string name) { return engine::ValueKey(std::move(name)); }

/// The explorer of a small project as the workbench hands it over, drawn in both themes.
class ExplorerLook : public ::testing::Test {
 protected:
  void SetUp() override {
    views::registerTarvikIcons();
    outline.expand("lib", treeNodesOf("lib", DirectoryEntries{{{"lib/src", true}, {"lib/main.dart", false},
                                                               {"lib/theme.json", false}}}));
    outline.expand("secrets", treeNodesOf("secrets", DirectoryUnreadable{DirectoryScanRefusal::notPermitted, ""}));
    std::vector<std::string> paths;
    for (int i = 0; i < 250; ++i) paths.push_back("lib/widgets/widget_" + std::to_string(i) + ".dart");
    paths.push_back("README.md");
    index = std::make_shared<FileNameIndex>(paths);
    badges = [](engine::BuildContext&, const TarvikTreeNode& n) -> engine::WidgetRef {
      const char* label = n.path == "lib/main.dart" ? "M" : n.path == "lib/theme.json" ? "A" : n.path == "README.md" ? "U" : nullptr;
      if (!label) return nullptr;
      const auto tone = label[0] == 'M' ? CoreBadgeTone::warning : label[0] == 'A' ? CoreBadgeTone::success : CoreBadgeTone::info;
      return kit::Badge({.tone = tone, .size = CoreComponentSize::sm, .label = engine::Text({.text = label})});
    };
  }

  TarvikExplorerView::Props base() {
    return {.findController = &find,
            .findFocusNode = &findFocus,
            .root = std::filesystem::path("/home/me/demo"),
            .outline = &outline,
            .loadChildren = [](std::string) -> awaitable<std::vector<TarvikTreeNode>> { co_return std::vector<TarvikTreeNode>{}; },
            .onNodeSelected = [this](const TarvikTreeNode& n) { selected.push_back(n.path); },
            .badgeBuilder = badges,
            .selectedPath = std::string("lib/main.dart"),
            .treeFocusNode = &treeFocus,
            .onCollapseAll = [] {},
            .onRefresh = [] {},
            .fileIndex = index};
  }

  void show(TarvikExplorerView::Props props, bool dark) {
    const kit::ThemeData theme = dark ? views::TarvikTheme::dark() : kit::ThemeData::fromCore(CoreThemePresets::light());
    // The workbench's side panel paints the surface behind the view.
    const auto surface = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface());
    t.pumpWidget(kit::KuvoApp({.key = engine::ValueKey(++shows),
                               .home = engine::ColoredBox({.color = surface, .child = TarvikExplorerView(std::move(props))}),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light}));
    t.pumpAndSettle();
  }
  void expectLook(const std::string& name, bool dark) {
    const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/explorer_" + name + (dark ? "_dark" : "_light") + ".png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
  }

  engine::FocusNode findFocus{"tarvik.explorer.find"};
  engine::FocusNode treeFocus{"tarvik.navigation"};
  engine::FocusNode listFocus{"tarvik.search.results"};
  engine::TextEditingController find;
  engine::TextEditingController replace;
  engine::TextEditingController excludes;
  views::TarvikTreeOutline outline{{{.path = "lib", .kind = TarvikNodeKind::directory},
                                    {.path = "secrets", .kind = TarvikNodeKind::directory},
                                    {.path = "README.md"},
                                    {.path = "pubspec.yaml"}}};
  std::shared_ptr<FileNameIndex> index;
  TarvikExplorerView::NodeViewBuilder badges;
  std::vector<std::string> selected;
  SearchResultCollector collector;
  int shows = 0;
  bool findAreaShown() { return !t.widget<engine::Offstage>(byKey(k("tarvik.explorer.find_area"))).props.offstage; }
  engine::WidgetTester t{{300, 440}};
};

TEST_F(ExplorerLook, NoFolderTreeAndNameMatches) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto none = base();
    none.root.reset();
    show(none, dark);
    ASSERT_TRUE(t.exists(byKey(k("tarvik.tree.no_workspace_empty_state"))));
    expectLook("no_folder", dark);

    // Blank text, nothing focused: the find area is hidden; the tree has its badges, an
    // unreadable folder and the notice that git could not judge.
    find.clear();
    auto tree = base();
    tree.gitUnavailable = true;
    show(tree, dark);
    EXPECT_FALSE(findAreaShown());
    ASSERT_TRUE(t.exists(byKey(k("tarvik.tree.git_unavailable_notice"))));
    expectLook("tree", dark);

    // The pointer over the header shows its actions.
    t.hover(t.getCenter(byKey(k("tarvik.explorer.title"))));
    t.pumpAndSettle();
    expectLook("header_hover", dark);
    t.hover({290, 430});
    t.pumpAndSettle();

    find.setText("widget");
    show(base(), dark);
    ASSERT_TRUE(t.exists(byKey(k("tarvik.explorer.name_results_truncated"))));
    EXPECT_TRUE(t.exists(engine::find::text("250개 중 처음 200개 — 이름을 더 적어 좁혀 보세요")));
    expectLook("name_matches", dark);
    find.clear();
  }
}

TEST_F(ExplorerLook, ContentMode) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    collector.clear();
    collector.add({.path = "lib/main.dart", .line = 3, .column = 9, .lineText = "  final value = compute();", .matchLength = 5});
    collector.add({.path = "lib/main.dart", .line = 8, .column = 10, .lineText = "  return value;", .matchLength = 5});
    collector.add({.path = "README.md", .line = 1, .column = 5, .lineText = "The value of it", .matchLength = 5});
    find.setText("value");
    const SearchState state{.query = "value", .matchCase = true, .phase = SearchPhase::completed, .matchCount = 3, .fileCount = 2,
                            .skippedBinaryCount = 1};
    auto props = base();
    props.mode = ExplorerFindMode::content;
    props.queryField = TarvikSearchPanel({.state = state, .queryController = &find, .queryFocusNode = &findFocus,
                                          .placeholder = "내용 찾기", .part = SearchPanelPart::queryField});
    props.searchPane = engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
         .children = {engine::Padding({.padding = engine::EdgeInsets::symmetric(8, 0),
                                       .child = TarvikSearchPanel({.state = state,
                                                                   .queryController = &find,
                                                                   .replaceController = &replace,
                                                                   .excludesController = &excludes,
                                                                   .onReplaceAll = [] {}})}),
                      engine::Expanded({.child = TarvikSearchResults({.collector = &collector, .state = state, .listFocusNode = &listFocus})})}});
    show(props, dark);
    ASSERT_TRUE(t.exists(byKey(k("tarvik.search.result_row.2"))));
    EXPECT_TRUE(t.exists(engine::find::text("3건 · 2개 파일 · 1개 건너뜀")));
    expectLook("content", dark);

    // Without a search state the find field is a disabled placeholder.
    auto pending = base();
    pending.mode = ExplorerFindMode::content;
    show(pending, dark);
    ASSERT_TRUE(t.exists(byKey(k("tarvik.navigation.search_placeholder"))));
    expectLook("content_pending", dark);
    find.clear();
  }
}

TEST_F(ExplorerLook, FindAreaVisibilityAndEnter) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    show(base(), dark);
    EXPECT_FALSE(findAreaShown());
    // The header's search action reveals and focuses the find field.
    t.hover(t.getCenter(byKey(k("tarvik.explorer.title"))));
    t.pumpAndSettle();
    t.tap(byKey(k("tarvik.explorer.find")));
    t.pumpAndSettle();
    EXPECT_TRUE(findFocus.hasFocus());
    EXPECT_TRUE(findAreaShown());
    t.hover({290, 430});
    t.pumpAndSettle();
    expectLook("find_shown", dark);
    findFocus.unfocus();
    t.pumpAndSettle();
  }

  // A space alone keeps the area and still shows the tree.
  findFocus.unfocus();
  find.setText(" ");
  show(base(), true);
  EXPECT_TRUE(findAreaShown());
  EXPECT_TRUE(t.exists(byKey(k("tarvik.tree"))));

  // Enter opens the first match; with no match it does nothing.
  const auto submit = [this] { t.widget<kit::TextField>(byKey(k("tarvik.explorer.find_field"))).props.onSubmitted(find.text()); };
  find.setText("zzz");
  show(base(), true);
  ASSERT_TRUE(t.exists(byKey(k("tarvik.explorer.name_results_empty_state"))));
  submit();
  EXPECT_TRUE(selected.empty());
  find.setText("readme");
  show(base(), true);
  submit();
  EXPECT_EQ(selected, std::vector<std::string>{"README.md"});
}

TEST_F(ExplorerLook, MoreMenuKeepsTheActionsAndRefusesAddingWhileBusy) {
  int adds = 0;
  std::vector<NavigationTab> tabs;
  auto props = base();
  props.busy = true;
  props.onAddFiles = [&adds] { ++adds; };
  props.onSelectTab = [&tabs](NavigationTab tab) { tabs.push_back(tab); };
  show(props, true);
  const auto actionsOpacity = [this] {
    return t.widget<engine::Opacity>(engine::find::byPredicate([](const engine::Widget& w) {
                                       const auto* o = dynamic_cast<const engine::Opacity*>(&w);
                                       return o && dynamic_cast<const engine::IgnorePointer*>(o->props.child.get());
                                     }))
        .props.opacity;
  };
  EXPECT_EQ(actionsOpacity(), 0.0);
  t.hover(t.getCenter(byKey(k("tarvik.explorer.title"))));
  t.pumpAndSettle();
  EXPECT_EQ(actionsOpacity(), 1.0);
  t.tap(byKey(k("tarvik.explorer.more")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(engine::find::text("파일 추가…")));
  t.hover({290, 430});
  t.pumpAndSettle();
  EXPECT_EQ(actionsOpacity(), 1.0);  // the menu is open
  t.tap(engine::find::text("파일 추가…"));
  t.pumpAndSettle();
  EXPECT_EQ(adds, 0);
  t.tap(engine::find::text("소스 제어"));
  t.pumpAndSettle();
  EXPECT_EQ(tabs, std::vector<NavigationTab>{NavigationTab::sourceControl});
  t.hover({290, 430});
  t.pumpAndSettle();
  EXPECT_EQ(actionsOpacity(), 0.0);
}

}  // namespace explorer_view_golden_test
}  // namespace tarvik
