#include "app/customer/preview/customer_base_preview.hpp"

#include "app/customer/preview/base_preview_assets.hpp"
#include "app/customer/preview/base_preview_parts.hpp"
#include "app/customer/preview/customer_preview_theme.hpp"
#include "app/customer/preview/wide_base_preview.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/banner.hpp"
#include "app/design/components/layout/basic.hpp"
#include "app/design/components/navigation/app_bar.hpp"
#include "app/design/components/navigation/navigation_bar.hpp"
#include "app/design/components/theme/theme.hpp"

#include "engine/editing/text_editing_value.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace tarvik {

namespace {

using base_preview::TextLook;
using engine::WidgetList;
using engine::WidgetRef;

constexpr std::array<BasePreviewService, 4> kBasePreviewServices{{
    {"프리미엄", "60분 · 상담 포함", "60분", "프리미엄 이용", "service-premium", "40,000원", "wide-premium"},
    {"기본", "30분", "30분", "기본 이용", "service-basic", "20,000원", "wide-basic"},
    {"첫 방문", "30분 · 첫 방문만", "30분", "첫 방문 체험", "wide-first", "10,000원", "wide-first"},
    {"이용권", "90분 · 2인", "90분", "가족 이용", "wide-family", "55,000원", "wide-family"},
}};

constexpr const char* kBookingPage = "샘플 예약";
constexpr const char* kNoticePage = "11월 휴무 안내";
constexpr const char* kLocationPage = "위치 · 영업시간";
constexpr const char* kContactPage = "가게에 문의하기";
constexpr const char* kCallPage = "가게에 전화하기";
constexpr std::array<const char*, 3> kBookingTimes{"10:30", "11:00", "13:30"};

engine::Key previewKey(const char* name) { return engine::ValueKey(std::string(name)); }

/// `children` stacked `gap` apart and stretched across.
WidgetRef spacedColumn(WidgetList children, double gap) {
  WidgetList out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) out.push_back(engine::SizedBox({.height = gap}));
    out.push_back(std::move(children[i]));
  }
  return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .children = std::move(out)});
}

class CustomerBasePreviewState final : public engine::State<CustomerBasePreview> {
 public:
  void initState() override { search_ = std::make_unique<engine::TextEditingController>(); }
  void dispose() override { search_.reset(); }

  WidgetRef build(engine::BuildContext&) override {
    WidgetRef layout = engine::LayoutBuilder(
        {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
          const double width = constraints.maxWidth;
          if (std::isfinite(width) && width >= CustomerBasePreview::kWideFrom) return wideLayout(width);
          return phoneLayout();
        }});
    return kit::Theme({.data = CustomerPreviewTheme::light(), .child = std::move(layout)});
  }

 private:
  // --- operations ---

  void goAction(std::string title) {
    setState([&] { openPage_ = std::move(title); });
  }
  void selectTab(int index) {
    setState([&] {
      tab_ = index;
      openPage_.reset();
    });
  }
  void back() {
    setState([&] { openPage_.reset(); });
  }
  void showServices() { selectTab(1); }
  void bookService(int index) {
    setState([&] {
      selectedService_ = index;
      openPage_ = kBookingPage;
    });
  }
  void chooseCategory(std::string category) {
    setState([&] { category_ = std::move(category); });
  }
  void pickTime(std::string time) {
    setState([&] { selectedTime_ = std::move(time); });
  }
  void pickService(int index) {
    setState([&] { selectedService_ = index; });
  }
  void confirm() {
    if (!selectedTime_) return;
    setState([&] {
      confirmedBooking_ = std::string(kBasePreviewServices[static_cast<std::size_t>(selectedService_)].name) + " · " +
                          *selectedTime_;
      tab_ = 2;
      openPage_.reset();
    });
  }

  // --- layouts ---

  WidgetRef phoneLayout() {
    const std::string scrollKey = std::to_string(tab_) + "|" + openPage_.value_or("");
    WidgetRef content = openPage_ ? detailAction(*openPage_) : tabContent();
    return engine::ColoredBox(
        {.color = palette_.surface(),
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {
                  appBar(),
                  engine::Expanded({.child = engine::SingleChildScrollView(
                                        {.key = engine::ValueKey(scrollKey),
                                         .child = engine::Padding({.padding = engine::EdgeInsets::fromLTRB(20, 8, 20, 24),
                                                                   .child = std::move(content)})})}),
                  navigationAction(false),
              }})});
  }

  WidgetRef wideLayout(double width) {
    WidgetRef page;
    if (openPage_) page = detailAction(*openPage_);
    else if (tab_ == 2) page = bookingsAction();
    else if (tab_ == 3) page = myAction();
    return WideBasePreview({.appName = widget().props.appName,
                            .desktop = width >= CustomerBasePreview::kDesktopFrom,
                            .tab = tab_,
                            .openPage = openPage_,
                            .search = search_.get(),
                            .category = category_,
                            .services = kBasePreviewServices,
                            .navigation = navigationAction(true),
                            .pageContent = std::move(page),
                            .onSelectTab = [this](int i) { selectTab(i); },
                            .onOpenPage = [this](const std::string& title) { goAction(title); },
                            .onBack = [this] { back(); },
                            .onShowServices = [this](const std::string&) { showServices(); },
                            .onChooseCategory = [this](const std::string& c) { chooseCategory(c); },
                            .onBookService = [this](int i) { bookService(i); }});
  }

  WidgetRef tabContent() {
    switch (tab_) {
      case 0: return homeAction();
      case 1: return serviceListAction(false);
      case 2: return bookingsAction();
      default: return myAction();
    }
  }

  // --- parts ---

  WidgetRef appBar() {
    WidgetList leading;
    if (openPage_) {
      leading.push_back(kit::Button({.key = previewKey("base.preview.back"),
                                     .child = base_preview::text("뒤로", 13),
                                     .onPressed = [this] { back(); },
                                     .variant = CoreButtonVariant::ghost,
                                     .size = CoreComponentSize::md,
                                     .shape = CoreButtonShape::rectangle}));
    }
    WidgetRef bell = engine::Semantics(
        {.properties = {.role = engine::SemanticsRole::button, .label = std::string("공지와 알림")},
         .child = kit::Clickable({.key = previewKey("base.preview.bell"),
                                  .child = engine::Padding(
                                      {.padding = engine::EdgeInsets::all(8), .child = basePreviewIcon("bell", 20)}),
                                  .onPressed = [this] { goAction(kNoticePage); }})});
    return engine::SizedBox(
        {.height = 56,
         .child = kit::AppBar({.title = base_preview::text(openPage_.value_or(widget().props.appName), 18,
                                                           {.height = 1.4, .weight = 600}),
                               .leadingActions = std::move(leading),
                               .trailingActions = {std::move(bell)},
                               .variant = CoreAppBarVariant::standard,
                               .style = CoreAppBarStyle{.backgroundColor = base_preview::core(palette_.surface()),
                                                        .height = 56}})});
  }

  WidgetRef navigationAction(bool tablet) {
    static constexpr std::array<std::pair<const char*, const char*>, 4> kItems{
        {{"home", "홈"}, {"services", "서비스"}, {"calendar", "내 예약"}, {"user", "마이"}}};
    std::vector<kit::NavigationBar::Entry> items;
    for (const auto& [icon, label] : kItems) {
      const std::string name = tablet ? std::string("tablet-") + icon : std::string(icon);
      items.push_back({.label = std::string(label), .icon = basePreviewIcon(name, 24)});
    }
    CoreNavigationBarStyle style{
        .backgroundColor = base_preview::core(palette_.surface()),
        .borderColor = base_preview::core(palette_.outline()),
        .borderWidth = 1,
        .indicatorColor = CoreColor(0x00000000u),
        .selectedLabelTextStyle = base_preview::coreTextStyle(14, {.color = palette_.primary(), .height = 1.6, .weight = 600}),
        .labelTextStyle = base_preview::coreTextStyle(12, {.color = palette_.subtle(), .height = 1.4, .tracking = -0.12}),
    };
    return engine::SizedBox({.height = 64,
                             .child = kit::NavigationBar({.key = previewKey("base.preview.navigation"),
                                                          .items = std::move(items),
                                                          .selectedIndex = tab_,
                                                          .onSelected = [this](int i) { selectTab(i); },
                                                          .alignment = CoreNavigationAlignment::center,
                                                          .compact = CoreNavigationCompact::never,
                                                          .style = style})});
  }

  WidgetRef homeAction() {
    const TextLook heading{.height = 1.4, .weight = 600};
    WidgetList tiles;
    static constexpr std::array<std::array<const char*, 3>, 4> kTiles{{{"phone", "전화", kCallPage},
                                                                       {"navigation", "길찾기", kLocationPage},
                                                                       {"message-square", "문의", kContactPage},
                                                                       {"megaphone", "공지", kNoticePage}}};
    for (const auto& [icon, label, page] : kTiles) {
      const std::string target = page;
      tiles.push_back(kit::Clickable(
          {.key = engine::ValueKey("base.preview.quick." + std::string(icon)),
           .child = engine::Column(
               {.mainAxisSize = engine::MainAxisSize::min,
                .children = {engine::Container({.width = 52,
                                                .height = 52,
                                                .alignment = engine::Alignment::center(),
                                                .decoration = engine::BoxDecoration{.color = palette_.surface(),
                                                                                    .border = engine::Border::all(palette_.outline()),
                                                                                    .borderRadius = engine::BorderRadius::circular(16)},
                                                .child = basePreviewIcon(icon, 24)}),
                             engine::SizedBox({.height = 8}),
                             base_preview::text(label, 13, {.color = palette_.muted()})}}),
           .onPressed = [this, target] { goAction(target); }}));
    }
    WidgetRef notice = kit::Clickable(
        {.key = previewKey("base.preview.notice"),
         .child = kit::Banner({.title = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                        .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                                        .children = {base_preview::text("공지", 12,
                                                                                        {.color = palette_.primaryText(),
                                                                                         .height = 1.4,
                                                                                         .weight = 500}),
                                                                     engine::SizedBox({.height = 4}),
                                                                     base_preview::text(kNoticePage, 18, heading)}}),
                               .description = base_preview::text("매주 일요일은 쉬어요", 13, {.color = palette_.subtle()}),
                               .variant = CoreBannerVariant::info,
                               .emphasis = CoreBannerEmphasis::weak,
                               .style = CoreBannerStyle{.backgroundColor = base_preview::core(palette_.primaryContainer()),
                                                        .borderWidth = 0,
                                                        .borderRadius = CoreBorderRadius::circular(20)}}),
         .onPressed = [this] { goAction(kNoticePage); }});
    WidgetRef popularHeading = engine::Row(
        {.children = {engine::Expanded({.child = base_preview::text("인기 서비스", 18, heading)}),
                      kit::Button({.key = previewKey("base.preview.all-services"),
                                   .child = base_preview::text("전체 보기", 13, {.height = 1.4, .weight = 500}),
                                   .trailing = basePreviewIcon("chevron-small", 14),
                                   .onPressed = [this] { showServices(); },
                                   .variant = CoreButtonVariant::ghost,
                                   .size = CoreComponentSize::md,
                                   .shape = CoreButtonShape::rectangle,
                                   .style = CoreButtonStyle{.height = 32}})}});
    return spacedColumn(
        {basePreviewPhoto("shop", std::nullopt, 180, 16, std::string("밝고 편안한 가게 내부")),
         engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                         .crossAxisAlignment = engine::CrossAxisAlignment::start,
                         .children = {base_preview::text("편하게 들르는 동네 가게예요", 15, {.color = palette_.muted()}),
                                      engine::SizedBox({.height = 6}),
                                      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                                   .children = {base_preview::badge("영업 중", palette_.successContainer(),
                                                                                    palette_.onSuccessContainer(), true),
                                                                engine::SizedBox({.width = 8}),
                                                                base_preview::text("오늘 20:00까지", 13,
                                                                                   {.color = palette_.subtle()})}})}}),
         base_preview::button("예약하기", [this] { goAction(kBookingPage); },
                              {.height = 56, .key = previewKey("base.preview.book")}),
         engine::Row({.mainAxisAlignment = engine::MainAxisAlignment::spaceEvenly, .children = std::move(tiles)}),
         std::move(notice), std::move(popularHeading), serviceListAction(true)},
        16);
  }

  WidgetRef serviceListAction(bool popular) {
    WidgetList rows;
    const std::size_t count = popular ? 2 : kBasePreviewServices.size();
    for (std::size_t i = 0; i < count; ++i) {
      const BasePreviewService& s = kBasePreviewServices[i];
      if (i > 0) rows.push_back(engine::Container({.height = 1, .color = palette_.outline()}));
      const int index = static_cast<int>(i);
      rows.push_back(kit::Clickable(
          {.key = engine::ValueKey("base.preview.service." + std::to_string(i)),
           .child = kit::Basic(
               {.leading = basePreviewPhoto(s.photo, 40, 40, 10),
                .title = base_preview::text(std::string(s.name), 15, {.height = 1.4, .weight = 600}),
                .subtitle = base_preview::text(std::string(s.duration), 13, {.color = palette_.subtle()}),
                .trailing = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                                         .children = {base_preview::text(std::string(s.price), 15, {.height = 1.4, .weight = 500}),
                                                      engine::SizedBox({.width = 4}),
                                                      basePreviewIcon("chevron-right", 20)}}),
                .style = CoreBasicStyle{.contentGap = CoreGapStyle{.gap = 12},
                                        .padding = CoreEdgeInsets::symmetric(16, 12)}}),
           .onPressed = [this, index] { bookService(index); }}));
    }
    return engine::Container(
        {.decoration = engine::BoxDecoration{.color = palette_.surface(),
                                             .border = engine::Border::all(palette_.outline()),
                                             .borderRadius = engine::BorderRadius::circular(16)},
         .child = engine::ClipRRect({.borderRadius = engine::BorderRadius::circular(16),
                                     .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                              .children = std::move(rows)})})});
  }

  WidgetRef bookingsAction() {
    WidgetList items;
    items.push_back(base_preview::text(confirmedBooking_ ? "샘플 예약 완료" : "아직 샘플 예약이 없어요", 18, {.weight = 600}));
    if (confirmedBooking_) items.push_back(base_preview::text(*confirmedBooking_, 15));
    items.push_back(base_preview::text("이 미리보기의 예약은 실제 가게에 접수되지 않아요", 13, {.color = palette_.subtle()}));
    items.push_back(base_preview::button("새 예약", [this] { goAction(kBookingPage); },
                                         {.key = previewKey("base.preview.new-booking")}));
    return spacedColumn(std::move(items), 16);
  }

  WidgetRef myAction() {
    return spacedColumn({base_preview::text("샘플 데이터로 채워져 있어요", 15, {.color = palette_.subtle()}),
                         base_preview::button("가게 소개 · 영업시간", [this] { goAction(kLocationPage); }, {.primary = false}),
                         base_preview::button(kContactPage, [this] { goAction(kContactPage); }, {.primary = false})},
                        16);
  }

  WidgetRef detailAction(const std::string& title) {
    const TextLook muted{.color = palette_.muted()};
    if (title == kBookingPage) {
      WidgetList items;
      items.push_back(base_preview::text("샘플 데이터로 예약을 체험해 보세요", 15, muted));
      for (std::size_t i = 0; i < kBasePreviewServices.size(); ++i) {
        const BasePreviewService& s = kBasePreviewServices[i];
        std::string label = std::string(s.name) + " · " + std::string(s.price);
        if (static_cast<int>(i) == selectedService_) label += " · 선택됨";
        const int index = static_cast<int>(i);
        items.push_back(base_preview::button(std::move(label), [this, index] { pickService(index); },
                                             {.primary = false}));
      }
      WidgetList times;
      for (const char* time : kBookingTimes) {
        std::string label = time;
        if (selectedTime_ == time) label += " · 선택됨";
        const std::string value = time;
        times.push_back(base_preview::button(std::move(label), [this, value] { pickTime(value); }, {.primary = false}));
      }
      items.push_back(engine::Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(times)}));
      std::function<void()> onConfirm;
      if (selectedTime_) onConfirm = [this] { confirm(); };
      items.push_back(base_preview::button("샘플 예약 확정", std::move(onConfirm), {.key = previewKey("base.preview.confirm")}));
      return spacedColumn(std::move(items), 16);
    }
    if (title == "예약 안내")
      return spacedColumn({base_preview::text("빈 시간을 골라 예약하세요. 예약은 하루 전까지 바꿀 수 있어요.", 16)}, 16);
    if (title == "샘플 계정")
      return spacedColumn(
          {base_preview::text("샘플 계정으로 예약을 체험하고 있어요. 이 화면은 실제 로그인을 요청하지 않아요.", 16)}, 16);
    if (title == kNoticePage) return spacedColumn({base_preview::text("매주 일요일은 쉬어요", 18)}, 16);
    if (title == kLocationPage)
      return spacedColumn({base_preview::text("서울시 강남구 테헤란로 123, 2층 (샘플 주소)", 15),
                           base_preview::text("평일 10:00 - 20:00", 15, muted),
                           base_preview::text("토요일 10:00 - 17:00", 15, muted),
                           base_preview::text("일요일 · 공휴일 쉬어요", 15, muted)},
                          16);
    return spacedColumn({base_preview::text("샘플 연락처예요. 내 가게로 바꾸면 실제 번호로 바뀌어요.", 15, muted)}, 16);
  }

  BasePreviewPalette palette_{};
  int tab_ = 0;
  std::optional<std::string> openPage_{};
  int selectedService_ = 0;
  std::optional<std::string> selectedTime_{};
  std::optional<std::string> confirmedBooking_{};
  std::unique_ptr<engine::TextEditingController> search_{};
  std::string category_ = "전체";
};

}  // namespace

std::span<const BasePreviewService> basePreviewServices() { return kBasePreviewServices; }

std::unique_ptr<engine::StateBase> CustomerBasePreview::createState() const {
  return std::make_unique<CustomerBasePreviewState>();
}

engine::WidgetRef CustomerBasePreviewViewport::build(engine::BuildContext& context) const {
  const views::TarvikPreviewDevice* device = views::TarvikPreviewViewport::maybeOf(context);
  const double layoutWidth = device ? device->width : kPhoneWidth;
  const std::string appName = props.appName;
  return engine::LayoutBuilder(
      {.builder = [layoutWidth, appName](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
        const double w = constraints.maxWidth;
        const double h = constraints.maxHeight;
        if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 && layoutWidth > 0))
          return engine::SizedBox::shrink();
        return engine::SizedBox(
            {.width = w,
             .height = h,
             .child = engine::FittedBox(
                 {.fit = engine::BoxFit::fill,
                  .child = engine::SizedBox({.width = layoutWidth,
                                             .height = layoutWidth * h / w,
                                             .child = CustomerBasePreview({.appName = appName})})})});
      }});
}

}  // namespace tarvik
