#include "app/customer/preview/wide_base_preview.hpp"

#include "app/customer/preview/base_preview_assets.hpp"
#include "app/customer/preview/base_preview_parts.hpp"
#include "app/customer/preview/customer_preview_theme.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/display/chip.hpp"
#include "app/design/components/form/text_field.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tarvik {

namespace {

using base_preview::TextLook;
using engine::WidgetList;
using engine::WidgetRef;

/// Texts on the brand container.
constexpr engine::Color kWideOnBrandContainer(0xFF0D47ABu);
constexpr std::array<const char*, 5> kWideCategories{"전체", "기본", "프리미엄", "이용권", "첫 방문"};

std::string wideTrimmedLower(const std::string& text) {
  const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
  std::string out(begin, end);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct WideForm {
  bool desktop;
  double headerHeight() const { return desktop ? 72 : 64; }
  double brandIcon() const { return desktop ? 18 : 14; }
  double brandName() const { return desktop ? 18 : 16; }
  double searchWidth() const { return desktop ? 280 : 300; }
  double heroRadius() const { return desktop ? 24 : 20; }
  double headline() const { return desktop ? 32 : 28; }
  double headlineTracking() const { return desktop ? -0.64 : -0.56; }
  double heroPhotoWidth() const { return desktop ? 520 : 300; }
  double heroPhotoHeight() const { return desktop ? 300 : 170; }
  double heroPhotoRadius() const { return desktop ? 18 : 14; }
  int columns() const { return desktop ? 4 : 3; }
  double gap() const { return desktop ? 24 : 20; }
  double cardPhoto() const { return desktop ? 200 : 150; }
  double actionHeight() const { return desktop ? 56 : 48; }
  double actionRadius() const { return desktop ? 14 : 12; }
  double inset() const { return desktop ? 32 : 24; }
  std::string icon(const std::string& name) const { return (desktop ? "desktop-" : "tablet-") + name; }
};

// Builds one frame of the wide layout. It lives only while `build` runs, so nothing it
// hands to a view may refer to it: actions capture copies of the callbacks.
class WideBaseParts {
 public:
  WideBaseParts(const WideBasePreview::Props& props) : p_(props), form_{props.desktop} {}

  WidgetRef build() {
    WidgetList children{header(), engine::Expanded({.child = body()})};
    if (!form_.desktop && p_.navigation) children.push_back(p_.navigation);
    return engine::ColoredBox({.color = palette_.surface(),
                               .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                        .children = std::move(children)})});
  }

 private:
  std::string searchText() const { return p_.search ? p_.search->text() : std::string(); }

  WidgetRef action(std::string label, std::function<void()> onPressed, bool primary = false, bool small = false,
                   engine::Key key = {}) {
    return base_preview::button(std::move(label), std::move(onPressed),
                                {.height = small ? 32 : form_.actionHeight(),
                                 .primary = primary,
                                 .radius = small ? 8 : form_.actionRadius(),
                                 .labelSize = small ? 13.0 : 16.0,
                                 .outlineBorder = true,
                                 .key = std::move(key)});
  }

  WidgetRef iconAction(const std::string& name, std::string label, std::function<void()> onPressed) {
    return engine::Semantics(
        {.properties = {.role = engine::SemanticsRole::button, .label = label},
         .child = kit::Button({.key = engine::ValueKey("base.preview.action." + name),
                               .child = basePreviewIcon(form_.icon(name), 18),
                               .onPressed = std::move(onPressed),
                               .variant = CoreButtonVariant::ghost,
                               .size = CoreComponentSize::md,
                               .shape = CoreButtonShape::square,
                               .style = CoreButtonStyle{.height = 40, .width = 40,
                                                        .padding = CoreEdgeInsets::all(0)}})});
  }

  WidgetRef header() {
    const bool noPage = !p_.openPage.has_value();
    WidgetList row;
    row.push_back(kit::Clickable(
        {.key = engine::ValueKey(std::string("base.preview.brand")),
         .child = engine::Row(
             {.mainAxisSize = engine::MainAxisSize::min,
              .children = {engine::Container({.padding = engine::EdgeInsets::all(7),
                                              .decoration = engine::BoxDecoration{.color = palette_.primary(),
                                                                                  .borderRadius = engine::BorderRadius::circular(10)},
                                              .child = basePreviewIcon(form_.icon("logo"), form_.brandIcon())}),
                           engine::SizedBox({.width = 10}),
                           base_preview::text(p_.appName, form_.brandName(), {.height = 1.4, .weight = 600})}}),
         .onPressed = [f = p_.onSelectTab] { f(0); }}));
    if (form_.desktop) {
      struct Link {
        const char* label;
        int tab;            // -1 for a page link
        const char* page;
      };
      static constexpr std::array<Link, 5> kLinks{{{"홈", 0, nullptr},
                                                   {"서비스", 1, nullptr},
                                                   {"예약 안내", -1, "예약 안내"},
                                                   {"오시는 길", -1, "위치 · 영업시간"},
                                                   {"공지", -1, "11월 휴무 안내"}}};
      row.push_back(engine::SizedBox({.width = 40}));
      for (const Link& link : kLinks) {
        const bool active = noPage && link.tab >= 0 && link.tab == p_.tab;
        const bool home = link.tab == 0;
        std::function<void()> go;
        if (link.tab >= 0) {
          const int tab = link.tab;
          go = [f = p_.onSelectTab, tab] { f(tab); };
        } else {
          const std::string page = link.page;
          go = [f = p_.onOpenPage, page] { f(page); };
        }
        row.push_back(kit::Clickable(
            {.key = engine::ValueKey("base.preview.link." + std::string(link.label)),
             .child = base_preview::text(link.label, home ? 16 : 14,
                                         {.color = active ? palette_.primaryText() : palette_.muted(),
                                          .height = 1.4,
                                          .weight = home ? 600 : 500}),
             .onPressed = std::move(go)}));
        row.push_back(engine::SizedBox({.width = 24}));
      }
    }
    row.push_back(engine::Expanded({.child = engine::SizedBox({})}));
    row.push_back(searchField());
    row.push_back(engine::SizedBox({.width = 8}));
    row.push_back(iconAction(form_.desktop ? "calendar" : "calendar-action", "내 예약", [f = p_.onSelectTab] { f(2); }));
    if (form_.desktop) {
      row.push_back(iconAction("user", "마이", [f = p_.onSelectTab] { f(3); }));
      row.push_back(engine::SizedBox({.width = 8}));
      row.push_back(action("로그인", [f = p_.onOpenPage] { f("샘플 계정"); }, false, true,
                           engine::ValueKey(std::string("base.preview.login"))));
    }
    return engine::Container(
        {.height = form_.headerHeight(),
         .padding = engine::EdgeInsets::symmetric(form_.inset(), 0),
         .decoration = engine::BoxDecoration{.color = palette_.surface(),
                                             .border = engine::Border{.bottom = {palette_.outline(), 1}}},
         .child = engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center, .children = std::move(row)})});
  }

  WidgetRef searchField() {
    CoreTextFieldStyle style{
        .backgroundColor = base_preview::core(palette_.container()),
        .borderColor = base_preview::core(palette_.container()),
        .borderWidth = 1,
        .borderRadius = CoreBorderRadius::circular(12),
        .height = 48,
        .textStyle = base_preview::coreTextStyle(14, {.height = 1.4, .tracking = -0.14, .weight = 400}),
        .placeholderTextStyle = base_preview::coreTextStyle(14, {.color = palette_.subtle(), .height = 1.4}),
        .valueTextStyle = base_preview::coreTextStyle(14, {.height = 1.4, .tracking = -0.14, .weight = 400}),
    };
    return engine::SizedBox(
        {.width = form_.searchWidth(),
         .height = 48,
         .child = kit::TextField({.key = engine::ValueKey(std::string("base.preview.search")),
                                  .controller = p_.search,
                                  .placeholder = base_preview::text("서비스 찾기", 14, {.color = palette_.subtle(), .height = 1.4}),
                                  .prefix = basePreviewIcon(form_.icon("search"), 18),
                                  .textFieldStyle = style,
                                  .onChanged = [f = p_.onShowServices](const std::string& text) { f(text); }})});
  }

  WidgetRef body() {
    WidgetList items;
    const bool listing = !p_.openPage && (p_.tab == 0 || p_.tab == 1);
    if (listing) {
      if (p_.tab == 0) items.push_back(hero());
      if (!form_.desktop || p_.tab == 1) items.push_back(filters());
      if (form_.desktop && p_.tab == 0) {
        items.push_back(engine::Row(
            {.children = {engine::Expanded({.child = base_preview::text("인기 서비스", 20,
                                                                         {.height = 1.4, .tracking = -0.4, .weight = 600})}),
                          kit::Clickable({.key = engine::ValueKey(std::string("base.preview.wide-all")),
                                          .child = base_preview::text("전체 보기", 14,
                                                                      {.color = palette_.primaryText(), .height = 1.4, .weight = 500}),
                                          .onPressed = [f = p_.onShowServices, search = p_.search] { f(search ? search->text() : std::string()); }})}}));
      }
      items.push_back(grid());
    } else {
      if (p_.openPage) {
        items.push_back(engine::Align({.alignment = engine::Alignment::centerLeft(),
                                       .child = action("뒤로", [f = p_.onBack] { f(); }, false, false,
                                                       engine::ValueKey(std::string("base.preview.wide-back")))}));
      }
      if (p_.pageContent) {
        items.push_back(engine::Align({.alignment = engine::Alignment::topLeft(),
                                       .child = engine::ConstrainedBox(
                                           {.constraints = engine::BoxConstraints{.maxWidth = 640}, .child = p_.pageContent})}));
      }
    }
    WidgetList spaced;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) spaced.push_back(engine::SizedBox({.height = 24}));
      spaced.push_back(std::move(items[i]));
    }
    const std::string scrollKey = std::to_string(p_.tab) + "|" + p_.openPage.value_or("") + "|" + p_.category + "|" + searchText();
    return engine::SingleChildScrollView(
        {.key = engine::ValueKey(scrollKey),
         .child = engine::Padding({.padding = engine::EdgeInsets::symmetric(form_.inset(), 24),
                                   .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .children = std::move(spaced)})})});
  }

  WidgetRef hero() {
    const TextLook onBrand{.color = kWideOnBrandContainer};
    WidgetList column{
        base_preview::badge("영업 중 · 오늘 20:00까지", palette_.primaryContainer(), kWideOnBrandContainer, false),
        engine::SizedBox({.height = 12}),
        base_preview::text("편하게 들르는 동네 가게,\n원하는 시간에 바로 예약해요", form_.headline(),
                           {.color = kWideOnBrandContainer, .height = 1.4, .tracking = form_.headlineTracking(), .weight = 700}),
    };
    if (form_.desktop) {
      column.push_back(engine::SizedBox({.height = 12}));
      column.push_back(base_preview::text("전화 없이 빈 시간을 보고 예약하세요. 예약은 하루 전까지 무료로 바꿀 수 있어요.", 15, onBrand));
    }
    column.push_back(engine::SizedBox({.height = 20}));
    WidgetList actions{action("예약하기", [f = p_.onOpenPage] { f("샘플 예약"); }, true, false,
                              engine::ValueKey(std::string("base.preview.wide-book")))};
    if (form_.desktop) {
      actions.push_back(engine::SizedBox({.width = 8}));
      actions.push_back(action("전화 문의", [f = p_.onOpenPage] { f("가게에 전화하기"); }));
    }
    column.push_back(engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(actions)}));
    return kit::OutlinedContainer(
        {.style = CoreOutlinedContainerStyle{.backgroundColor = base_preview::core(palette_.primaryContainer()),
                                             .borderRadius = CoreBorderRadius::circular(form_.heroRadius()),
                                             .borderWidth = 0,
                                             .padding = CoreEdgeInsets::all(form_.inset())},
         .child = engine::Row(
             {.crossAxisAlignment = engine::CrossAxisAlignment::center,
              .children = {engine::Expanded({.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                      .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                                      .children = std::move(column)})}),
                           engine::SizedBox({.width = 24}),
                           basePreviewPhoto("shop", form_.heroPhotoWidth(), form_.heroPhotoHeight(), form_.heroPhotoRadius(),
                                            std::string("밝고 편안한 가게 내부"))}})});
  }

  WidgetRef filters() {
    WidgetList chips;
    for (const char* category : kWideCategories) {
      const bool selected = p_.category == category;
      const std::string value = category;
      chips.push_back(kit::Chip(
          {.key = engine::ValueKey("base.preview.chip." + value),
           .label = value,
           .onPressed = [f = p_.onChooseCategory, value] { f(value); },
           .selected = selected,
           .color = CoreChipColor::neutral,
           .variant = CoreChipVariant::outlined,
           .emphasis = CoreChipEmphasis::high,
           .size = CoreChipSize::md,
           .shape = CoreChipShape::pill,
           .style = CoreChipStyle{
               .backgroundColor = base_preview::core(selected ? palette_.primary() : palette_.surface()),
               .foregroundColor = base_preview::core(selected ? palette_.onPrimary() : palette_.muted()),
               .borderColor = base_preview::core(selected ? palette_.primary() : palette_.outline()),
               .borderWidth = 1,
               .height = 40,
               .labelStyle = base_preview::coreTextStyle(
                   14, {.color = selected ? palette_.onPrimary() : palette_.muted(), .height = 1.4, .tracking = -0.14, .weight = 500}),
           }}));
    }
    return engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }

  WidgetRef grid() {
    const std::vector<int> shown = WideBasePreview::matches(p_.services, searchText(), p_.category, p_.tab, form_.columns());
    if (shown.empty()) return base_preview::text("일치하는 서비스가 없어요", 16);
    const WideForm form = form_;
    const BasePreviewPalette palette = palette_;
    const auto services = p_.services;
    const auto onBook = p_.onBookService;
    return engine::LayoutBuilder(
        {.builder = [shown, form, palette, services, onBook](engine::BuildContext&,
                                                             const engine::BoxConstraints& constraints) -> WidgetRef {
          const int columns = form.columns();
          const double width = std::max(0.0, (constraints.maxWidth - (columns - 1) * form.gap()) / columns);
          WidgetList rows;
          for (std::size_t start = 0; start < shown.size(); start += static_cast<std::size_t>(columns)) {
            WidgetList row;
            for (std::size_t i = start; i < std::min(shown.size(), start + static_cast<std::size_t>(columns)); ++i) {
              if (i > start) row.push_back(engine::SizedBox({.width = form.gap()}));
              row.push_back(card(shown[i], width, form, palette, services, onBook));
            }
            if (!rows.empty()) rows.push_back(engine::SizedBox({.height = 24}));
            rows.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start, .children = std::move(row)}));
          }
          return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                 .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                 .children = std::move(rows)});
        }});
  }

  static WidgetRef card(int index, double width, const WideForm& form, const BasePreviewPalette& palette,
                        std::span<const BasePreviewService> services, const std::function<void(int)>& onBook) {
    const BasePreviewService& s = services[static_cast<std::size_t>(index)];
    WidgetList title{base_preview::text(std::string(s.name), 15, {.height = 1.4, .weight = 500})};
    if (index == 0) {
      title.push_back(engine::SizedBox({.width = 6}));
      title.push_back(base_preview::badge("인기", palette.primaryContainer(), kWideOnBrandContainer, false));
    } else if (index == 2) {
      title.push_back(engine::SizedBox({.width = 6}));
      title.push_back(base_preview::badge("첫 방문", palette.successContainer(), palette.onSuccessContainer(), true));
    }
    return kit::Clickable(
        {.key = engine::ValueKey("base.preview.card." + std::to_string(index)),
         .child = engine::SizedBox(
             {.width = width,
              .child = engine::Column(
                  {.mainAxisSize = engine::MainAxisSize::min,
                   .crossAxisAlignment = engine::CrossAxisAlignment::start,
                   .children = {basePreviewPhoto(s.widePhoto, width, form.cardPhoto(), 14), engine::SizedBox({.height = 10}),
                                engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(title)}),
                                engine::SizedBox({.height = 10}),
                                base_preview::text(std::string(s.detail), 13, {.color = palette.subtle(), .height = 1.5, .weight = 400}),
                                engine::SizedBox({.height = 10}),
                                base_preview::text(std::string(s.price), 16, {.height = 1.4, .weight = 600})}})}),
         .onPressed = [onBook, index] { onBook(index); }});
  }

  const WideBasePreview::Props& p_;
  WideForm form_;
  BasePreviewPalette palette_{};
};

}  // namespace

std::vector<int> WideBasePreview::matches(std::span<const BasePreviewService> services, const std::string& searchText,
                                          const std::string& category, int tab, int columns) {
  const std::string query = wideTrimmedLower(searchText);
  std::vector<int> out;
  for (std::size_t i = 0; i < services.size(); ++i) {
    const BasePreviewService& s = services[i];
    if (category != "전체" && s.category != category) continue;
    if (!query.empty() && wideTrimmedLower(std::string(s.name)).find(query) == std::string::npos) continue;
    out.push_back(static_cast<int>(i));
  }
  if (tab == 0 && category == "전체" && query.empty() && static_cast<int>(out.size()) > columns)
    out.resize(static_cast<std::size_t>(std::max(columns, 0)));
  return out;
}

engine::WidgetRef WideBasePreview::build(engine::BuildContext&) const { return WideBaseParts(props).build(); }

}  // namespace tarvik
