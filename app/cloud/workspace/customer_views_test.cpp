#include "app/cloud/workspace/customer_artwork.hpp"
#include "app/cloud/workspace/customer_dialog.hpp"
#include "app/cloud/workspace/customer_field.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_look_test_support.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace customer_views_test {

using engine::Size;
using engine::WidgetRef;
using engine::WidgetTester;
namespace find = engine::find;

WidgetRef page(WidgetRef child, Size size) { return views::look_test::lookRoot(std::move(child), 1.0, size); }

engine::Key keyOf(const char* name) { return engine::ValueKey(std::string(name)); }

void expectGolden(WidgetTester& t, const std::string& name) {
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + "_dark.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(CustomerText, TracksInByOnePercentOfTheSize) {
  const engine::TextStyle plain = customerTextStyle({.color = engine::Color(0xFF112233)});
  EXPECT_EQ(plain.fontSize, 14);
  EXPECT_EQ(plain.height, 1.5);
  EXPECT_DOUBLE_EQ(*plain.letterSpacing, -0.14);
  EXPECT_EQ(plain.fontWeight, engine::FontWeight::w400);
  EXPECT_EQ(plain.color, engine::Color(0xFF112233));
  EXPECT_EQ(plain.fontFamily, views::tarvikFontStyle(views::kTarvikPretendard).fontFamily);
  EXPECT_TRUE(plain.inherit);
  EXPECT_DOUBLE_EQ(*customerTextStyle({.size = 22}).letterSpacing, -0.22);
  EXPECT_EQ(customerTextStyle().color, kCustomerTextColor);
}

WidgetRef dialogBody(int lines) {
  engine::WidgetList children;
  for (int i = 0; i < lines; ++i) children.push_back(customerText("줄 " + std::to_string(i + 1) + " · 계정을 삭제하면 되돌릴 수 없어요"));
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(children)});
}

TEST(CustomerDialog, FixedWidthHoldsUntilTheWindowIsNarrowerThanItPlusTheInsets) {
  for (const auto& [window, want] : {std::pair{1000.0, 480.0}, {528.0, 480.0}, {500.0, 452.0}}) {
    WidgetTester t(Size{window, 500});
    t.pumpWidget(page(CustomerDialog({.children = {customerText("짧게")}, .maxWidth = 480, .fixedWidth = true}),
                      {window, 500}));
    EXPECT_EQ(t.getSize(find::byKey(keyOf("customer.dialog"))).width, want) << window;
  }
  WidgetTester t(Size{1000, 500});
  t.pumpWidget(page(CustomerDialog({.children = {customerText("짧게")}, .maxWidth = 480}), {1000, 500}));
  EXPECT_LT(t.getSize(find::byKey(keyOf("customer.dialog"))).width, 200);
}

TEST(CustomerDialog, ContentTallerThanTheWindowScrollsAndTheFooterStaysInView) {
  const Size window{600, 320};
  for (const bool withFooter : {false, true}) {
    WidgetTester t(window);
    t.pumpWidget(page(CustomerDialog({.children = {dialogBody(30)},
                                      .maxWidth = 480,
                                      .fixedWidth = true,
                                      .footer = withFooter ? WidgetRef(CustomerButton({.key = keyOf("footer"),
                                                                                       .label = "닫기",
                                                                                       .onPressed = [] {}}))
                                                           : WidgetRef{}}),
                      window));
    // Without a footer the whole panel scrolls inside the window's insets; with one the
    // panel itself stays inside them.
    const engine::Rect dialog = t.getRect(find::byKey(keyOf(withFooter ? "customer.dialog" : "customer.dialog.content")));
    EXPECT_LE(dialog.bottom, window.height - CustomerDialog::kWindowInset + 0.5);
    const engine::Rect first = t.getRect(find::text("줄 1 · 계정을 삭제하면 되돌릴 수 없어요"));
    t.scroll(find::byKey(keyOf("customer.dialog.content")), {0, 400});
    t.pump();
    EXPECT_LT(t.getRect(find::text("줄 1 · 계정을 삭제하면 되돌릴 수 없어요")).top, first.top - 100) << withFooter;
    if (withFooter) {
      const engine::Rect footer = t.getRect(find::byKey(keyOf("footer")));
      EXPECT_LE(footer.bottom, dialog.bottom);
      EXPECT_GE(footer.top, dialog.top);
      expectGolden(t, "customer_dialog_footer_scrolled");
    }
  }
}

TEST(CustomerField, DisabledIgnoresInputAndInvalidOnlyChangesTheBorder) {
  engine::TextEditingController controller("mina@example.com");
  const Size window{420, 260};
  WidgetTester t(window);
  auto build = [&](bool enabled, bool invalid) {
    return page(engine::Padding({.padding = engine::EdgeInsets::all(20),
                                 .child = engine::Column(
                                     {.mainAxisSize = engine::MainAxisSize::min,
                                      .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                      .spacing = 16,
                                      .children = {CustomerField({.key = keyOf("field"),
                                                                  .controller = &controller,
                                                                  .label = "이메일",
                                                                  .hint = "name@company.com",
                                                                  .enabled = enabled,
                                                                  .invalid = invalid}),
                                                   CustomerField({.label = "메모", .hint = "남길 말", .lines = 3})}})}),
                window);
  };
  t.pumpWidget(build(false, false));
  t.tap(find::byKey(keyOf("field")));
  t.typeText("x");
  t.pump();
  EXPECT_EQ(controller.text(), "mina@example.com");
  expectGolden(t, "customer_field_disabled");

  t.pumpWidget(build(true, true));
  t.pump();
  EXPECT_EQ(controller.text(), "mina@example.com");
  expectGolden(t, "customer_field_invalid");

  const CoreTextFieldStyle valid = CustomerField::baseStyle(true, false), invalid = CustomerField::baseStyle(true, true);
  EXPECT_NE(valid.borderColor, invalid.borderColor);
  EXPECT_EQ(valid.textStyle, invalid.textStyle);
  EXPECT_EQ(valid.backgroundColor, invalid.backgroundColor);
  // The caller's fields win over the field's own.
  const CoreTextFieldStyle merged = valid.merge(CoreTextFieldStyle{.borderRadius = CoreBorderRadius::circular(4)});
  EXPECT_EQ(merged.borderRadius, CoreBorderRadius::circular(4));
  EXPECT_EQ(merged.borderColor, valid.borderColor);
}

TEST(CustomerWorkspaceIcon, SizeIsSquareUnlessWidthAndHeightAreGiven) {
  const struct {
    CustomerWorkspaceIcon::Props props;
    Size want;
  } cases[] = {
      {{.name = "search", .size = 18}, {18, 18}},
      {{.name = "chevron", .size = 18, .width = 10, .height = 6}, {10, 6}},
      {{.name = "brand", .size = 12, .width = 30}, {30, 12}},
      {{.name = "no-such-picture", .size = 14}, {14, 14}},
  };
  for (const auto& c : cases) {
    WidgetTester t(Size{100, 100});
    auto props = c.props;
    props.key = keyOf("icon");
    t.pumpWidget(page(engine::Center({.child = CustomerWorkspaceIcon(std::move(props))}), {100, 100}));
    EXPECT_EQ(t.getSize(find::byKey(keyOf("icon"))), c.want) << c.props.name;
  }
  for (const char* name : {"brand", "chevron", "search", "browse-guest-dot"}) {
    EXPECT_TRUE(customerArtwork(std::string("packages/customer_app/assets/workspace-") + name + ".svg")) << name;
  }
}

TEST(CustomerViews, SheetOfLogoNoticesAndIcons) {
  const Size window{560, 360};
  WidgetTester t(window);
  t.pumpWidget(page(
      engine::Padding(
          {.padding = engine::EdgeInsets::all(20),
           .child = engine::Column(
               {.mainAxisSize = engine::MainAxisSize::min,
                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                .spacing = 12,
                .children = {engine::Row({.spacing = 12,
                                          .children = {CustomerLogo(),
                                                       CustomerWorkspaceIcon({.name = "brand", .size = 24}),
                                                       CustomerWorkspaceIcon({.name = "search", .size = 18}),
                                                       CustomerWorkspaceIcon({.name = "chevron", .size = 14}),
                                                       CustomerWorkspaceIcon({.name = "browse-guest-dot", .size = 8}),
                                                       customerText("타르빅 워크스페이스", {.size = 22, .weight = engine::FontWeight::w700})}}),
                             CustomerNotice({.title = "빌드 중이에요", .text = "앱을 만드는 중이에요. 잠시만 기다려 주세요."}),
                             CustomerNotice({.title = "연결이 끊겼어요",
                                             .text = "다시 연결하는 중이에요.",
                                             .warning = true,
                                             .action = CustomerButton({.label = "다시 시도", .onPressed = [] {}, .height = 32})}),
                             CustomerPanel({.child = customerText("패널 안의 글"),
                                            .contentInset = engine::EdgeInsets::all(12),
                                            .bordered = true})}})}),
      window));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("빌드 중이에요")));
  expectGolden(t, "customer_views_sheet");
}

}  // namespace customer_views_test
}  // namespace tarvik
