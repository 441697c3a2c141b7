#include "app/customer/editor/customer_base_start.hpp"

#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_records.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_editor.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"
#include "app/customer/editor/customer_web_preview.hpp"
#include "app/customer/preview/customer_base_preview.hpp"
#include "app/views/preview/tarvik_preview_device.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/design/components/display/mockup_device.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/base/log.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tarvik {

namespace {

using engine::WidgetRef;

constexpr engine::Color kStartSecondary{0xFFB1B5BAu};
constexpr engine::Color kStartMuted{0xFF90959Bu};
constexpr engine::Color kStartStepFill{0xFF16191Du};
constexpr double kStartPhoneBox = 179.159;
constexpr double kStartPhoneWidth = 160;
constexpr double kStartContentWidth = 928;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kStartFeatures{{
    {"예약", "날짜와 시간 고르기"},
    {"메뉴", "가격표"},
    {"소개", "위치와 영업시간"},
    {"문의", "전화 · 카카오톡"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kStartSteps{{
    {"1  기본 앱 열기", "바로 열리고 직접 눌러 볼 수 있어요"},
    {"2  말로 바꾸기", "어떤 가게인지 한 줄로 알려 주세요"},
    {"3  고치고 공유", "말로 고치고 링크로 보내요"},
}};

engine::Key startKey(const char* name) { return engine::ValueKey(std::string(name)); }

/// The description column beside (or under) the phone.
WidgetRef startAbout(std::function<void()> onStart) {
  const char* icon = onStart ? "generate" : "generate-disabled";
  engine::WidgetList children{
      customerText("기본 가게 앱", {.height = 1.35, .size = 24, .weight = engine::FontWeight::w700}),
      customerText("예약, 메뉴, 소개, 문의 화면이 갖춰진 앱이에요. 시작하면 바로 열리고, 말로 내 가게에 맞게 바꿔요.",
                   {.color = kStartSecondary, .height = 1.6, .size = 15})};
  engine::WidgetList features;
  for (const auto& [label, description] : kStartFeatures) {
    features.push_back(engine::Row(
        {.crossAxisAlignment = engine::CrossAxisAlignment::start,
         .children = {engine::SizedBox({.width = 40,
                                        .child = customerText(std::string(label), {.size = 14, .weight = engine::FontWeight::w600})}),
                      engine::Expanded({.child = customerText(std::string(description), {.color = kStartSecondary, .size = 14})})}}));
  }
  children.push_back(engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 8, .children = std::move(features)}));
  children.push_back(engine::Wrap(
      {.spacing = 12,
       .runSpacing = 8,
       .crossAxisAlignment = engine::WrapCrossAlignment::center,
       .children = {CustomerButton({.key = startKey("customer.base.start-button"),
                                    .label = "이 앱으로 시작",
                                    .onPressed = std::move(onStart),
                                    .primary = true,
                                    .height = 44,
                                    .leading = CustomerEditorIcon({.name = icon, .size = 16})}),
                    customerText("샘플 데이터로 채워져 있어요", {.color = kStartMuted, .size = 13})}}));
  return engine::Column(
      {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 16, .children = std::move(children)});
}

/// The base app on a phone: the web page when the service has one, else the native mock.
WidgetRef startPhone(const CustomerController& controller, const CustomerPreviewBuilder& previewBuilder) {
  WidgetRef content;
  const std::optional<std::string> url = controller.client().basePreviewUrl();
  if (url && customerPreviewAddressAllowed(*url) && previewBuilder) {
    // The page takes seconds to arrive: a loading sign, not a blank screen, until it has.
    content = views::TarvikPreviewViewport(
        {.device = views::TarvikPreviewDevice::phone(),
         .child = CustomerWebPreview({.builder = previewBuilder, .url = *url, .reload = 0, .showsLoading = true})});
  } else if (!url || customerPreviewAddressAllowed(*url)) {
    // Without an address, or without a web view to open it in, the native mock shows it.
    content = CustomerBasePreviewViewport({.appName = "단골 예약"});
  } else {
    // Once per address, not on every rebuild; the address itself stays out of the log: it
    // may carry credentials. Loop thread only, like every build.
    static std::string lastRefused;
    if (lastRefused != *url) {
      lastRefused = *url;
      platform::logWarning("tarvik.customer.base",
                           "base app preview address refused: only https, or http on a loopback host, is opened");
    }
    content = engine::Center(
        {.child = customerText("미리보기를 준비하고 있어요", {.color = engine::Color(0xFF6B7078u), .size = 12})});
  }
  return engine::SizedBox(
      {.key = startKey("customer.base.phone"),
       .width = kStartPhoneBox,
       .child = engine::FittedBox({.fit = engine::BoxFit::contain,
                                   .child = kit::MockupDevice({.child = std::move(content),
                                                               .device = CoreMockupDevice::phone,
                                                               .orientation = CoreMockupOrientation::portrait,
                                                               .width = kStartPhoneWidth,
                                                               .finish = CoreMockupDeviceFinish::realistic,
                                                               .brightness = CoreBrightness::light,
                                                               .contentFit = MockupContentFit::fullScreen})})});
}

WidgetRef startStepPanel(std::string_view title, std::string_view text) {
  return CustomerPanel(
      {.child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                .spacing = 6,
                                .children = {customerText(std::string(title), {.height = 1.4, .size = 15, .weight = engine::FontWeight::w600}),
                                             customerText(std::string(text), {.color = kStartSecondary, .height = 1.5, .size = 13})}}),
       .contentInset = engine::EdgeInsets::all(18),
       .color = kStartStepFill,
       .bordered = true});
}

}  // namespace

WidgetRef CustomerBaseStart::build(engine::BuildContext&) const {
  const Props p = props;
  return engine::LayoutBuilder({.builder = [p](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
    const double width = constraints.maxWidth;
    const CustomerController& c = *p.controller;
    const std::size_t count = c.snapshot() ? c.snapshot()->projects.size() : 0;
    engine::WidgetList blocks{engine::Column(
        {.crossAxisAlignment = engine::CrossAxisAlignment::start,
         .spacing = 8,
         .children = {customerText(count == 0 ? "기본 앱에서 바로 시작해요" : "새 앱도 기본 앱에서 시작해요",
                                   {.height = 1.3, .size = width >= 600 ? 32.0 : 26.0, .weight = engine::FontWeight::w700}),
                      customerText("앱마다 따로 고치고 따로 출시해요. 지금 앱은 " + std::to_string(count) + "개예요.",
                                   {.color = kStartSecondary, .size = 15})}})};
    if (c.message()) {
      blocks.push_back(CustomerNotice(
          {.key = startKey("customer.base.start-failure"), .title = "기본 앱을 열지 못했어요", .text = *c.message(), .warning = true}));
    }
    const WidgetRef phoneView = startPhone(c, p.previewBuilder);
    const WidgetRef aboutView = startAbout(p.onStart);
    blocks.push_back(CustomerPanel(
        {.key = startKey("customer.base.card"),
         .child = engine::LayoutBuilder({.builder = [phoneView, aboutView](engine::BuildContext&,
                                                                           const engine::BoxConstraints& inner) -> WidgetRef {
           if (inner.maxWidth >= kCardSideBySideFrom) {
             return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::center,
                                 .spacing = 48,
                                 .children = {phoneView, engine::Expanded({.child = aboutView})}});
           }
           return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .spacing = 28,
                                  .children = {engine::Center({.child = phoneView}), aboutView}});
         }}),
         .contentInset = engine::EdgeInsets::all(width >= 700 ? 32 : 20),
         .radius = 20,
         .bordered = true}));
    engine::WidgetList steps;
    for (const auto& [title, text] : kStartSteps) steps.push_back(startStepPanel(title, text));
    if (width >= kStepsInRowFrom) {
      engine::WidgetList row;
      for (auto& s : steps) row.push_back(engine::Expanded({.child = std::move(s)}));
      blocks.push_back(engine::IntrinsicHeight(
          {.child = engine::Row(
               {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 16, .children = std::move(row)})}));
    } else {
      blocks.push_back(engine::Column(
          {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .spacing = 12, .children = std::move(steps)}));
    }
    const double side = width >= 1000 ? 48 : 20;
    const double top = width >= 700 ? 48 : 24;
    return engine::SingleChildScrollView(
        {.key = startKey("customer.base.start.scroll"),
         .child = engine::Padding(
             {.padding = engine::EdgeInsets::only(side, top, side, 40),
              .child = engine::Align(
                  {.alignment = engine::Alignment::topCenter(),
                   .child = engine::ConstrainedBox(
                       {.constraints = engine::BoxConstraints{.maxWidth = kStartContentWidth},
                        .child = engine::Column({.key = startKey("customer.base.start"),
                                                 .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                 .spacing = 24,
                                                 .children = std::move(blocks)})})})})});
  }});
}

CustomerWorkspacePages::Builder<CustomerBaseStartArgs> customerBaseStartPage() {
  return [](engine::BuildContext&, const CustomerBaseStartArgs& args) -> WidgetRef {
    if (!args.controller) return customerPagePlaceholder("CustomerBaseStart");
    return CustomerBaseStart({.controller = args.controller, .onStart = args.onStart, .previewBuilder = args.previewBuilder});
  };
}

}  // namespace tarvik
