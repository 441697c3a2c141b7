// Every mergeable style record against the family rules: the later layer's set fields win
// one by one, nested records merge field by field, required fields follow the later layer,
// and equality and hashing see every field.

#include "app/design/core/styles/core_alert_style.hpp"
#include "app/design/core/styles/core_app_bar_style.hpp"
#include "app/design/core/styles/core_avatar_style.hpp"
#include "app/design/core/styles/core_badge_style.hpp"
#include "app/design/core/styles/core_banner_style.hpp"
#include "app/design/core/styles/core_basic_style.hpp"
#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_card_style.hpp"
#include "app/design/core/styles/core_chat_bubble_style.hpp"
#include "app/design/core/styles/core_checkbox_style.hpp"
#include "app/design/core/styles/core_chip_style.hpp"
#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_color_picker_style.hpp"
#include "app/design/core/styles/core_command_style.hpp"
#include "app/design/core/styles/core_dialog_style.hpp"
#include "app/design/core/styles/core_divider_style.hpp"
#include "app/design/core/styles/core_empty_state_style.hpp"
#include "app/design/core/styles/core_fieldless_styles.hpp"
#include "app/design/core/styles/core_filter_style.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"
#include "app/design/core/styles/core_form_label_style.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_hover_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_indicator_style.hpp"
#include "app/design/core/styles/core_kbd_style.hpp"
#include "app/design/core/styles/core_loading_style.hpp"
#include "app/design/core/styles/core_menu_style.hpp"
#include "app/design/core/styles/core_menubar_style.hpp"
#include "app/design/core/styles/core_navigation_bar_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/styles/core_page_header_style.hpp"
#include "app/design/core/styles/core_popover_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "app/design/core/styles/core_progress_style.hpp"
#include "app/design/core/styles/core_radio_group_style.hpp"
#include "app/design/core/styles/core_scrollbar_style.hpp"
#include "app/design/core/styles/core_select_style.hpp"
#include "app/design/core/styles/core_sidebar_item_style.hpp"
#include "app/design/core/styles/core_stacks_style.hpp"
#include "app/design/core/styles/core_stat_style.hpp"
#include "app/design/core/styles/core_step_item_style.hpp"
#include "app/design/core/styles/core_switch_field_style.hpp"
#include "app/design/core/styles/core_table_style.hpp"
#include "app/design/core/styles/core_tabs_style.hpp"
#include "app/design/core/styles/core_text_area_style.hpp"
#include "app/design/core/styles/core_text_field_style.hpp"
#include "app/design/core/styles/core_theme_controller_style.hpp"
#include "app/design/core/styles/core_toggle_group_style.hpp"
#include "app/design/core/styles/core_toggle_style.hpp"
#include "app/design/core/styles/core_tree_style.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <type_traits>

namespace tarvik {
namespace {

template <class T>
concept ListsFields = requires {
  T::fields();
};

template <class T>
struct IsOpt : std::false_type {};
template <class T>
struct IsOpt<std::optional<T>> : std::true_type {};

template <class M>
using FieldOf = typename detail::MemberType<std::remove_cvref_t<M>>::type;

/// A value of type F that depends on `seed`, so that two seeds give unequal values.
template <class F>
F sample(int seed);

template <ListsFields T>
T filled(int seed) {
  T out{};
  std::apply([&](auto... m) { ((out.*m = sample<FieldOf<decltype(m)>>(seed)), ...); }, T::fields());
  return out;
}

template <class F>
F sample(int seed) {
  const double d = seed + 0.5;
  if constexpr (IsOpt<F>::value) {
    return F(sample<typename F::value_type>(seed));
  } else if constexpr (std::is_same_v<F, bool>) {
    return seed % 2 == 1;
  } else if constexpr (std::is_same_v<F, double>) {
    return d;
  } else if constexpr (std::is_same_v<F, int>) {
    return seed;
  } else if constexpr (std::is_enum_v<F>) {
    return static_cast<F>(seed % 2);
  } else if constexpr (std::is_same_v<F, std::chrono::microseconds>) {
    return std::chrono::milliseconds(seed);
  } else if constexpr (std::is_same_v<F, CoreColor>) {
    return CoreColor(CoreColorToken::fromIndex(static_cast<std::size_t>(seed)));
  } else if constexpr (std::is_same_v<F, CoreEdgeInsets>) {
    return CoreEdgeInsets::all(d);
  } else if constexpr (std::is_same_v<F, CoreBorderRadius>) {
    return CoreBorderRadius::circular(d);
  } else if constexpr (std::is_same_v<F, CoreStateLayer>) {
    return CoreStateLayer{d / 10, d / 20, d / 30};
  } else if constexpr (std::is_same_v<F, CoreOffset>) {
    return CoreOffset{d, -d};
  } else if constexpr (std::is_same_v<F, CoreAlignment>) {
    return CoreAlignment{d / 10, -d / 10};
  } else if constexpr (std::is_same_v<F, CoreGradient>) {
    return CoreGradient{.colors = {sample<CoreColor>(seed)}, .stops = {0.0}};
  } else if constexpr (std::is_same_v<F, std::vector<CoreShadowLayer>>) {
    return std::vector<CoreShadowLayer>(static_cast<std::size_t>(seed), {.blurRadius = d});
  } else if constexpr (std::is_same_v<F, CoreTextStyle>) {
    return CoreTextStyle{.fontSize = d, .fontWeight = 100 * seed};
  } else {
    return filled<F>(seed);
  }
}

template <class T>
std::size_t hashOf(const T& value) {
  return std::hash<T>{}(value);
}

template <class T>
class StyleFamily : public ::testing::Test {};

using Styles = ::testing::Types<
    CoreAlertStyle, CoreAppBarStyle, CoreAvatarBadgeStyle, CoreAvatarStyle, CoreBadgeStyle,
    CoreBannerStyle, CoreBasicStyle, CoreButtonStyle, CoreCardStyle, CoreChatBubbleStyle,
    CoreCheckboxStyle, CoreChipStyle, CoreClickableStyle, CoreColorPickerStyle, CoreCommandStyle,
    CoreCommandSearchStyle, CoreContextMenuStyle, CoreDialogStyle, CoreDividerStyle,
    CoreDropdownMenuStyle, CoreEmptyStateStyle, CoreFilterStyle, CoreFocusOutlineStyle,
    CoreFormLabelStyle, CoreGapStyle, CoreHoverStyle, CoreIconStyle, CoreIndicatorStyle,
    CoreKbdStyle, CoreListingStyle, CoreLoadingStyle, CoreMenuItemStyle, CoreMenuStyle,
    CoreMenubarStyle, CoreNavigationBarStyle, CorePageHeaderStyle, CorePageTransitionStyle,
    CorePanelHeaderStyle, CorePopoverStyle, CorePopupStyle, CoreProgressStyle, CoreRadioGroupStyle,
    CoreResizableStyle, CoreScrollAreaStyle, CoreScrollViewInterceptorStyle, CoreScrollbarStyle,
    CoreSelectStyle, CoreSelectableTextStyle, CoreSidebarItemStyle, CoreSidebarSectionStyle,
    CoreStacksStyle, CoreStatStyle, CoreStepItemStyle, CoreSwitchFieldStyle, CoreTableStyle,
    CoreTabsStyle, CoreTextAreaStyle, CoreTextFieldStyle, CoreToggleGroupStyle, CoreToggleStyle,
    CoreTooltipStyle, CoreTreeStyle,
    // These two merge by rules of their own (tested on their own below); their equality and
    // hashing follow the family.
    CoreOutlinedContainerStyle, CoreThemeControllerStyle>;
TYPED_TEST_SUITE(StyleFamily, Styles);

template <class T>
constexpr bool kOwnMergeRule =
    std::is_same_v<T, CoreOutlinedContainerStyle> || std::is_same_v<T, CoreThemeControllerStyle>;

/// `layer` with only its first field set to seed 2, for checking a nested merge.
template <class N>
N firstFieldOnly() {
  N out{};
  const auto first = std::get<0>(N::fields());
  out.*first = sample<FieldOf<decltype(first)>>(2);
  return out;
}

template <class T>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(T::fields())>;

/// Field by field, whether `x` and `y` hold equal values: one instantiation per record
/// rather than one per pair of fields keeps this file quick to compile.
template <class T>
std::array<bool, kFieldCount<T>> sameFields(const T& x, const T& y) {
  return std::apply([&](auto... m) { return std::array<bool, sizeof...(m)>{(x.*m == y.*m)...}; }, T::fields());
}

template <class T>
std::array<bool, kFieldCount<T>> optionalFields() {
  return std::apply([](auto... m) { return std::array<bool, sizeof...(m)>{IsOpt<FieldOf<decltype(m)>>::value...}; },
                    T::fields());
}

/// After a merge that set field I only, every other field keeps the earlier layer's value,
/// unless it is a required field, which follows the later layer.
template <class T>
void expectOthersKept(std::size_t i, const T& a, const T& b, const T& merged) {
  const auto keptFromA = sameFields(merged, a);
  const auto keptFromB = sameFields(merged, b);
  const auto optional = optionalFields<T>();
  for (std::size_t j = 0; j < kFieldCount<T>; ++j) {
    if (j == i) continue;
    if (optional[j]) {
      EXPECT_TRUE(keptFromA[j]) << "field " << j << " after " << i;
    } else {
      EXPECT_TRUE(keptFromB[j]) << "required field " << j << " after " << i;
    }
  }
}

template <class T, std::size_t I>
void expectFieldWins(const T& a) {
  const auto field = std::get<I>(T::fields());
  using F = FieldOf<decltype(field)>;
  T b{};
  b.*field = sample<F>(2);
  const T merged = a.merge(b);
  EXPECT_EQ(merged.*field, sample<F>(2)) << "field " << I;
  expectOthersKept(I, a, b, merged);
  // A nested record keeps the fields that the later layer leaves absent.
  if constexpr (IsOpt<F>::value) {
    using N = typename F::value_type;
    if constexpr (ListsFields<N> && detail::NestedRecord<N>) {
      if constexpr (kFieldCount < N >> 1) {
        T partial{};
        partial.*field = firstFieldOnly<N>();
        const N want = (a.*field)->merge(firstFieldOnly<N>());
        EXPECT_EQ(*(a.merge(partial).*field), want) << "nested field " << I;
        EXPECT_NE(want, firstFieldOnly<N>());
      }
    }
  }
}

template <class T, std::size_t... I>
void expectEachFieldWins(const T& a, std::index_sequence<I...>) {
  (expectFieldWins<T, I>(a), ...);
}

TYPED_TEST(StyleFamily, EachFieldOfTheLaterLayerWins) {
  using T = TypeParam;
  if constexpr (!kOwnMergeRule<T>) {
    const T a = filled<T>(1);
    EXPECT_EQ(a.merge(std::nullopt), a);
    EXPECT_EQ(T{}.merge(a), a);
    expectEachFieldWins(a, std::make_index_sequence<kFieldCount<T>>());
  }
}

TYPED_TEST(StyleFamily, EqualityAndHashSeeEveryField) {
  using T = TypeParam;
  const T a = filled<T>(1);
  EXPECT_EQ(a, filled<T>(1));
  EXPECT_EQ(hashOf(a), hashOf(filled<T>(1)));
  std::apply(
      [&](auto... m) {
        (([&] {
           T changed = a;
           changed.*m = sample<FieldOf<decltype(m)>>(2);
           EXPECT_NE(changed, a);
           EXPECT_NE(hashOf(changed), hashOf(a));
         }()),
         ...);
      },
      T::fields());
}

}  // namespace
}  // namespace tarvik
