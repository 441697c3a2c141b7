#include "app/views/tarvik_tab_chip.hpp"

#include "app/views/tarvik_file_icon.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "app/views/tarvik_virtual_list.hpp"

#include "engine/rendering/proxy_box.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace tarvik::views {
namespace tab_chip_test {

const engine::Key kChip = engine::ValueKey("chip");
const engine::Key kClose = engine::ValueKey("chip.close");

struct Harness {
  engine::WidgetTester t{{600, 200}};
  void show(TarvikTabChip::Props props) {
    props.key = kChip;
    props.closeKey = kClose;
    t.pumpWidget(look_test::lookPage(TarvikTabChip(std::move(props)), 1.0, {600, 200}));
    t.pumpAndSettle();
  }
  /// The chip's own box and mouse region: the outermost of their kind (tree order).
  template <class W>
  const W& outermost() {
    const auto all = t.findAll(engine::find::byType<W>());
    EXPECT_FALSE(all.empty());
    return dynamic_cast<const W&>(all.front()->widget());
  }
  const engine::Container& box() { return outermost<engine::Container>(); }
  double closeOpacity() {
    for (engine::RenderObject* r = &t.renderObject(engine::find::byKey(kClose)); r; r = r->parent()) {
      if (auto* o = dynamic_cast<engine::RenderOpacity*>(r)) return o->opacity();
    }
    return 1;
  }
};

TEST(TarvikTabChip, IsAPageTabThatTheKeyboardReachesAndEnterOrSpaceSelects) {
  Harness h;
  int taps = 0;
  h.show({.label = "main.dart", .selected = true, .onTap = [&] { ++taps; }});
  std::optional<engine::SemanticsNode> tab;
  h.t.binding().semanticsOwner().tree().visit([&](const engine::SemanticsNode& n) {
    if (n.properties.role == engine::SemanticsRole::tab) tab = n;
  });
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->properties.label, "main.dart");
  EXPECT_EQ(tab->properties.selected, true);
  EXPECT_EQ(tab->properties.focusable, true);
  EXPECT_FALSE(tab->properties.button);
  ASSERT_TRUE(h.t.binding().semanticsOwner().performAction(tab->id, engine::SemanticsAction::focus));
  h.t.pump();
  for (const auto key : {engine::LogicalKeyboardKey::enter, engine::LogicalKeyboardKey::space}) h.t.sendKeyEvent(key);
  h.t.sendKeyEvent(engine::LogicalKeyboardKey::enter, {.control = true});
  h.t.pump();
  EXPECT_EQ(taps, 2);
}

TEST(TarvikTabChip, InnerPaddingPerVariantAndCloseButton) {
  struct Case {
    TarvikTabChipVariant variant;
    bool close;
    double left, right, minHeight;
  };
  for (const Case& c : std::vector<Case>{{TarvikTabChipVariant::panel, false, 10, 10, 32},
                                         {TarvikTabChipVariant::panel, true, 10, 4, 32},
                                         {TarvikTabChipVariant::editor, false, 12, 8, 36},
                                         {TarvikTabChipVariant::editor, true, 12, 8, 36}}) {
    Harness h;
    h.show({.label = "터미널",
            .onClose = c.close ? std::function<void()>([] {}) : nullptr,
            .variant = c.variant});
    const auto& box = h.box();
    EXPECT_EQ(box.props.padding->left, c.left);
    EXPECT_EQ(box.props.padding->right, c.right);
    EXPECT_GE(h.t.getSize(engine::find::byKey(kChip)).height, c.minHeight);
    EXPECT_EQ(h.t.exists(engine::find::byKey(kClose)), c.close);
  }
}

TEST(TarvikTabChip, SelectionMarksPerVariant) {
  for (const auto variant : {TarvikTabChipVariant::editor, TarvikTabChipVariant::panel}) {
    for (const bool selected : {true, false}) {
      Harness h;
      h.show({.label = "main.dart", .selected = selected, .variant = variant});
      const auto& box = h.box();
      const engine::Border border = *box.props.decoration->border;
      const bool editor = variant == TarvikTabChipVariant::editor;
      SCOPED_TRACE(std::string(editor ? "editor" : "panel") + (selected ? " selected" : ""));
      const engine::Color primary(0xFFF4F5F6);
      EXPECT_EQ(box.props.decoration->color, selected ? engine::Color(0xFF14171B) : engine::Color::transparent());
      if (editor) {
        EXPECT_EQ(border.right.width, 1);
        EXPECT_EQ(border.right.color, engine::Color(0xFF3C4249));
        EXPECT_EQ(border.bottom.style, engine::BorderStyle::none) << "no bottom border";
        EXPECT_EQ(box.props.foregroundDecoration.has_value(), selected);
        if (selected) {
          EXPECT_EQ(box.props.foregroundDecoration->border->top, (engine::BorderSide{primary, 2}));
        }
      } else {
        EXPECT_EQ(border.bottom.width, 2);
        EXPECT_EQ(border.bottom.color, selected ? primary : engine::Color::transparent());
        EXPECT_FALSE(box.props.foregroundDecoration.has_value());
      }
    }
  }
}

TEST(TarvikTabChip, HoverRaisesTheCloseButtonAndOnlyTapsGetTheClickCursor) {
  for (const bool tappable : {true, false}) {
    Harness h;
    int taps = 0, closes = 0;
    h.show({.label = "pubspec.yaml",
            .onTap = tappable ? std::function<void()>([&] { ++taps; }) : nullptr,
            .onClose = [&] { ++closes; },
            .variant = TarvikTabChipVariant::editor});
    EXPECT_DOUBLE_EQ(h.closeOpacity(), 0.55);
    h.t.hover(h.t.getCenter(engine::find::text("pubspec.yaml")));
    h.t.pump();
    EXPECT_DOUBLE_EQ(h.closeOpacity(), 1.0) << "hover shows the close button fully";
    EXPECT_EQ(h.box().props.decoration->color, engine::Color(0xFF31353C));
    const auto& region = h.outermost<engine::MouseRegion>();
    EXPECT_EQ(region.props.cursor, tappable ? engine::SystemMouseCursors::click : engine::MouseCursor::defer());
    h.t.hover({590, 190});
    h.t.pump();
    EXPECT_DOUBLE_EQ(h.closeOpacity(), 0.55);

    h.t.tap(engine::find::text("pubspec.yaml"));
    h.t.tap(engine::find::byKey(kClose));
    h.t.pumpAndSettle();
    EXPECT_EQ(taps, tappable ? 1 : 0);
    EXPECT_EQ(closes, 1);
  }
}

TEST(TarvikTabChip, CloseButtonIsASmallSquarePerVariant) {
  for (const auto& [variant, side] : {std::pair{TarvikTabChipVariant::editor, 20.0}, std::pair{TarvikTabChipVariant::panel, 26.0}}) {
    SCOPED_TRACE(platform::enumToString(variant));
    Harness h;
    h.show({.label = "main.dart", .onClose = [] {}, .closeLabel = "닫기", .variant = variant});
    EXPECT_EQ(h.t.getSize(engine::find::byKey(kClose)), (engine::Size{side, side}));
  }
  EXPECT_EQ(platform::enumToString(TarvikTabChipVariant::editor), "TarvikTabChipVariant.editor");
}

TEST(TarvikVirtualList, BuildsOnlyTheRowsInViewAndPadsWithTheRows) {
  std::set<int> built;
  engine::WidgetTester t({300, 200});
  t.pumpWidget(look_test::lookRoot(
      TarvikVirtualList({.itemCount = 10000,
                         .itemBuilder =
                             [&](engine::BuildContext&, int i) {
                               built.insert(i);
                               return engine::Text("row " + std::to_string(i));
                             },
                         .itemExtent = 20,
                         .padding = engine::EdgeInsets::fromLTRB(8, 30, 8, 30)}),
      1.0, {300, 200}));
  EXPECT_EQ(*built.begin(), 0);
  EXPECT_LT(built.size(), 40u) << "10,000 rows, a few dozen built";
  EXPECT_EQ(t.getRect(engine::find::text("row 0")).top, 30) << "top padding before the first row";
  EXPECT_EQ(t.getRect(engine::find::text("row 0")).left, 8);
  EXPECT_EQ(t.getRect(engine::find::text("row 1")).top, 50);
  t.scrollAt({150, 100}, {0, 20 * 10000});
  t.pumpAndSettle();
  EXPECT_TRUE(built.count(9999));
  EXPECT_EQ(t.getRect(engine::find::text("row 9999")).bottom, 200 - 30) << "bottom padding after the last row";
}

// Editor and panel chips: selected, hovered, at rest, without close, with a leading icon
// and a cut label.
TEST(TarvikTabChipGoldens, EditorAndPanelChips) {
  registerTarvikIcons();
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(scale);
    const engine::Size size{900, 130};
    engine::WidgetTester t(size);
    const auto on = [] {};
    const auto strip = [&](TarvikTabChipVariant variant) {
      const bool editor = variant == TarvikTabChipVariant::editor;
      const auto icon = [&](const char* name) {
        return editor ? engine::WidgetRef(TarvikFileIcon({.name = name, .size = 14})) : nullptr;
      };
      // On the strip's own fill, so that the selected chip's surface stands out.
      return engine::ColoredBox({.color = engine::Color(0xFF1D2025), .child = engine::Row(
          {.mainAxisSize = engine::MainAxisSize::min,
           .children = {
               TarvikTabChip({.key = engine::ValueKey(std::string(editor ? "e" : "p") + "-selected"),
                              .label = editor ? "main.dart" : "터미널",
                              .selected = true, .onTap = on, .onClose = on, .leading = icon("main.dart"),
                              .variant = variant}),
               TarvikTabChip({.key = engine::ValueKey(std::string(editor ? "e" : "p") + "-hovered"),
                              .label = editor ? "pubspec.yaml" : "문제",
                              .onTap = on, .onClose = on, .leading = icon("pubspec.yaml"), .variant = variant}),
               TarvikTabChip({.label = editor ? "widget_test.dart" : "출력", .onTap = on, .onClose = on,
                              .leading = icon("widget_test.dart"), .variant = variant}),
               TarvikTabChip({.label = editor ? "README.md" : "디버그 콘솔", .onTap = on,
                              .leading = icon("README.md"), .variant = variant}),
               TarvikTabChip({.label = editor ? "a_very_long_file_name_that_is_cut.dart" : "아주 긴 패널 이름은 잘려요",
                              .onTap = on, .onClose = on, .leading = icon("x.dart"), .maxLabelWidth = 110,
                              .variant = variant}),
           }})});
    };
    t.pumpWidget(look_test::lookPage(engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                     .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                     .spacing = 16,
                                                     .children = {strip(TarvikTabChipVariant::editor),
                                                                  strip(TarvikTabChipVariant::panel)}}),
                                     scale, size));
    t.pumpAndSettle();
    // One pointer: the editor strip's second chip is hovered; the panel's is shown at rest.
    t.hover(t.getCenter(engine::find::byKey(engine::ValueKey("e-hovered"))));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "tarvik_tab_chips", scale);
  }
}

}  // namespace tab_chip_test
}  // namespace tarvik::views
