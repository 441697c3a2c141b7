#include "app/design/components/form/text_area.hpp"
#include "app/design/components/form/text_field.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/form/form_test_support.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_editing_value.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tarvik::kit {
namespace form_golden_test {

using engine::WidgetRef;
using Z = CoreComponentSize;
using V = CoreTextFieldVariant;

const engine::Key kHovered = engine::ValueKey(std::string("hovered"));

using form_test_support::expectGolden;
using form_test_support::page;
using form_test_support::themeFor;

WidgetRef cell(double width, WidgetRef child) { return engine::SizedBox({.width = width, .child = std::move(child)}); }

// Every size in the default and plain variants, with a placeholder, a leading icon and a
// trailing unit.
TEST(FormGoldens, TextFieldSizes) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t({620, 460});
    engine::WidgetList rows;
    for (const Z size : {Z::xs, Z::sm, Z::md, Z::lg, Z::xl, Z::xl2}) {
      engine::WidgetList cells;
      for (const V variant : {V::defaultVariant, V::plain}) {
        cells.push_back(cell(280, TextField({.hintText = "이름을 입력하세요",
                                             .prefix = Icon({.name = {"lucide", "search"}}),
                                             .suffix = engine::Text("px"),
                                             .size = size,
                                             .variant = variant})));
      }
      rows.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 16, .children = std::move(cells)}));
    }
    t.pumpWidget(page(themeFor(dark), engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                      .spacing = 10,
                                                      .children = std::move(rows)})));
    t.pumpAndSettle();
    expectGolden(t, "text_field_sizes", dark);
  }
}

// One md field per look: rest with a value, hovered, keyboard focus holding a Korean
// composition (underlined), disabled, and error; with label, prefix, suffix, placeholder.
TEST(FormGoldens, TextFieldStates) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::FocusNode focus("focused");
    engine::TextEditingController composing("서울 ");
    engine::WidgetTester t({420, 560});
    const auto field = [](TextField::Props p) {
      p.label = p.label.value_or("프로젝트 이름");
      p.prefix = Icon({.name = {"lucide", "folder"}});
      p.suffix = Icon({.name = {"lucide", "x"}});
      return cell(360, TextField(std::move(p)));
    };
    t.pumpWidget(page(themeFor(dark),
                      engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                      .spacing = 14,
                                      .children = {
                                          field({.initialValue = "Tarvik 앱"}),
                                          field({.key = kHovered, .label = "올림", .hintText = "마우스를 올렸어요"}),
                                          field({.controller = &composing, .focusNode = &focus, .label = "키보드 포커스"}),
                                          field({.initialValue = "잠김", .enabled = false, .label = "사용 안 함"}),
                                          field({.initialValue = "app name", .label = "오류", .errorText = "이미 있는 이름이에요"}),
                                      }})));
    t.sendKeyEvent(engine::LogicalKeyboardKey::shiftLeft);  // keyboard highlight
    focus.requestFocus();
    t.pump();
    t.imeCompose("한");
    t.hover(t.getCenter(engine::find::byKey(kHovered)));
    t.pump();
    // The caret blinks; settle on a frame where it shows.
    t.pump(std::chrono::milliseconds(100));
    expectGolden(t, "text_field_states", dark);
  }
}

// An empty area with its hint and an area whose text overflows its three lines.
TEST(FormGoldens, TextAreas) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::TextEditingController full(
        "첫째 줄: 화면 상단의 버튼 색을 바꿔 주세요.\n둘째 줄: 로고를 조금 더 크게.\n셋째 줄: 글자 간격을 넓혀 주세요.\n"
        "넷째 줄: 이 줄은 보이지 않고 스크롤됩니다.");
    engine::WidgetTester t({420, 260});
    t.pumpWidget(page(themeFor(dark), cell(380, engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                .spacing = 16,
                                                                .children = {
                                                                    TextArea({.maxLength = 2000,
                                                                              .hintText = "요청 내용을 적어 주세요",
                                                                              .lines = 3}),
                                                                    TextArea({.maxLength = 2000,
                                                                              .hintText = "요청 내용을 적어 주세요",
                                                                              .lines = 3,
                                                                              .controller = &full}),
                                                                }}))));
    t.pumpAndSettle();
    expectGolden(t, "text_areas", dark);
  }
}

}  // namespace form_golden_test
}  // namespace tarvik::kit
