#include "app/views/file_tree.hpp"

#include "app/views/tarvik_file_icon.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/display/badge.hpp"
#include "app/design/components/kuvo_app.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/awaitable.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace file_tree_golden_test {

using engine::WidgetRef;

TarvikTreeNode node(std::string path, TarvikNodeKind kind = TarvikNodeKind::file) {
  return {.path = std::move(path), .kind = kind};
}

/// The explorer of a small project: lib/ open with a changed and an added file, a folder
/// that could not be listed, and plain files of several kinds.
TEST(TarvikFileTreeLook, IconsBadgesAndAnUnreadableFolder) {
  registerTarvikIcons();
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    TarvikTreeOutline outline({node("lib", TarvikNodeKind::directory), node("secrets", TarvikNodeKind::directory),
                               node("assets", TarvikNodeKind::directory), node("pubspec.yaml"), node("README.md")});
    ASSERT_TRUE(outline.expand("lib", {node("lib/main.dart"), node("lib/app_test.dart"), node("lib/theme.json")}));
    ASSERT_TRUE(outline.expand("secrets", {{.path = "secrets/?",
                                            .kind = TarvikNodeKind::unreadable,
                                            .reason = "읽을 수 없음: 권한이 없습니다"}}));
    engine::FocusNode focus{"tree"};
    engine::WidgetTester t({320, 300});
    t.host().setMedia({.textScaleFactor = scale});
    const std::map<std::string, std::pair<const char*, CoreBadgeTone>> badges{
        {"lib/main.dart", {"M", CoreBadgeTone::warning}},
        {"lib/theme.json", {"A", CoreBadgeTone::success}},
        {"README.md", {"U", CoreBadgeTone::info}},
    };
    t.pumpWidget(kit::KuvoApp(
        {.home = TarvikFileTree({.outline = &outline,
                                 .rootLabel = "demo",
                                 .selectedPath = "lib/main.dart",
                                 .focusNode = &focus,
                                 .iconBuilder = [](engine::BuildContext&, const TarvikTreeNode& n) -> WidgetRef {
                                   if (n.kind == TarvikNodeKind::unreadable) return engine::SizedBox({.width = 16});
                                   return TarvikFileIcon({.name = n.name(), .isDirectory = n.kind == TarvikNodeKind::directory});
                                 },
                                 .badgeBuilder = [&badges](engine::BuildContext&, const TarvikTreeNode& n) -> WidgetRef {
                                   const auto it = badges.find(n.path);
                                   if (it == badges.end()) return nullptr;
                                   return kit::Badge({.tone = it->second.second,
                                                      .size = CoreComponentSize::sm,
                                                      .label = engine::Text({.text = it->second.first})});
                                 }}),
         .theme = TarvikTheme::dark(),
         .darkTheme = TarvikTheme::dark(),
         .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "file_tree", scale);
  }
}

}  // namespace file_tree_golden_test
}  // namespace tarvik::views
