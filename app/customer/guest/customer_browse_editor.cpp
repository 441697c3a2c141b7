#include "app/customer/guest/customer_browse_editor.hpp"

#include "app/cloud/workspace/customer_notice.hpp"
#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/guest/customer_example_preview.hpp"
#include "app/customer/guest/customer_guest_examples.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/display/avatar.hpp"
#include "app/design/components/display/badge.hpp"

#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik {

namespace {

using engine::WidgetList;
using engine::WidgetRef;

constexpr engine::Color kBrowseSurface{0xFF0D0F12u};
constexpr engine::Color kBrowseStage{0xFF07080Au};
constexpr engine::Color kBrowseLine{0xFF31353Cu};
constexpr engine::Color kBrowsePanel{0xFF1D2025u};
constexpr engine::Color kBrowseSelected{0xFF3A3F47u};
constexpr engine::Color kBrowseMuted{0xFF9BA0A6u};
constexpr engine::Color kBrowseDim{0xFF6B7077u};
constexpr engine::Color kBrowseFrame{0xFF23262Bu};

struct BrowseGlyph {
  std::string_view name;
  std::string_view svg;
};

#define BROWSE_LINE(colour)                                                                            \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"" colour "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"

// Small marks of the browser's own, drawn in the manner of the workspace's line icons.
constexpr std::array<BrowseGlyph, 6> kBrowseGlyphs{{
    {"browse-preview-dot",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">"
     "<circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#35A759\"/></svg>"},
    {"browse-link",
     BROWSE_LINE("#0D1013") "<path d=\"M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1.2 1.2\"/>"
                            "<path d=\"M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1.2-1.2\"/></svg>"},
    {"browse-zap", BROWSE_LINE("#35A759") "<path d=\"M13 2L4 14h7l-1 8l9-12h-7z\"/></svg>"},
    {"browse-history-current",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"7\" fill=\"none\" stroke=\"#4C8DF6\" stroke-width=\"2\"/>"
     "<circle cx=\"8\" cy=\"8\" r=\"3\" fill=\"#4C8DF6\"/></svg>"},
    {"browse-history-past",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
     "<circle cx=\"8\" cy=\"8\" r=\"6.5\" fill=\"none\" stroke=\"#6B7077\" stroke-width=\"1.5\"/></svg>"},
    {"browse-restore", BROWSE_LINE("#B1B5BA") "<path d=\"M3 12a9 9 0 1 0 2.64-6.36L3 8.3\"/><path d=\"M3 3.5v4.8h4.8\"/></svg>"},
}};

#undef BROWSE_LINE

/// A mark of `kBrowseGlyphs` at `size`, hidden from assistive technology.
WidgetRef browseIcon(std::string_view name, double size) {
  static std::map<std::string, engine::Svg, std::less<>> parsed;
  const engine::Svg* svg = nullptr;
  if (const auto it = parsed.find(name); it != parsed.end()) {
    svg = &it->second;
  } else {
    for (const auto& glyph : kBrowseGlyphs) {
      if (glyph.name == name) {
        svg = &parsed.emplace(std::string(name), engine::Svg::fromString(std::string(glyph.svg))).first->second;
      }
    }
  }
  return engine::ExcludeSemantics(
      {.child = engine::SizedBox(
           {.width = size,
            .height = size,
            .child = svg ? WidgetRef(engine::SvgPicture({.svg = *svg, .width = size, .height = size}))
                         : WidgetRef{}})});
}

engine::Key browseKey(std::string name) { return engine::ValueKey(std::move(name)); }

WidgetRef oneLine(std::string text, const CustomerTextOptions& options) {
  return engine::Text({.text = std::move(text),
                       .style = customerTextStyle(options),
                       .overflow = engine::TextOverflow::ellipsis,
                       .maxLines = 1});
}

class CustomerBrowseEditorState final : public engine::State<CustomerBrowseEditor> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    return engine::ColoredBox(
        {.color = kBrowseSurface,
         .child = engine::LayoutBuilder(
             {.builder = [this](engine::BuildContext&, const engine::BoxConstraints& constraints) -> WidgetRef {
               const double width = std::isfinite(constraints.maxWidth) ? constraints.maxWidth : 0.0;
               return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                      .children = {appBar(width), engine::Expanded({.child = body(width)})}});
             }})});
  }

 private:
  // --- actions ---

  void chooseExample(std::size_t index) {
    if (index == example_ || index >= customerExamples().size()) return;
    setState([&] { example_ = index; });
    if (widget().props.onExampleChosen) widget().props.onExampleChosen(std::string(customerExampleReportedName(index)));
  }

  void chooseDevice(std::size_t index) {
    if (index == device_) return;
    setState([&] { device_ = index; });
  }

  std::function<void()> signUp() const { return widget().props.onSignUp; }

  const CustomerExample& example() const { return customerExamples()[example_]; }

  // --- app bar ---

  WidgetRef appBar(double width) {
    WidgetList title{kit::Avatar({.initials = std::string(example().letter),
                                  .size = CoreComponentSize::sm,
                                  .shape = CoreAvatarShape::rounded}),
                     engine::SizedBox({.width = 10}),
                     engine::Flexible({.child = oneLine(std::string(example().name),
                                                        {.height = 1.3, .size = 17, .weight = engine::FontWeight::w700})})};
    if (width >= CustomerBrowseEditor::kBadgeFrom) {
      title.push_back(engine::SizedBox({.width = 10}));
      title.push_back(kit::Badge({.key = browseKey("browse.previewing"),
                                  .tone = CoreBadgeTone::success,
                                  .label = engine::Text("미리보기 중"),
                                  .icon = browseIcon("browse-preview-dot", 8)}));
    }
    WidgetRef signUpButton = CustomerButton({.key = browseKey("browse.sign-up"),
                                             .label = "가입하기",
                                             .onPressed = signUp(),
                                             .primary = true,
                                             .height = 32,
                                             .leading = browseIcon("browse-link", 14)});
    WidgetRef content;
    if (width >= CustomerBrowseEditor::kOneLineAppBarFrom) {
      content = engine::Row({.children = {engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(title)}),
                                          engine::Spacer(), deviceSwitch(), engine::Spacer(), std::move(signUpButton)}});
    } else {
      content = engine::Column(
          {.mainAxisSize = engine::MainAxisSize::min,
           .crossAxisAlignment = engine::CrossAxisAlignment::start,
           .children = {engine::Row({.children = {engine::Expanded({.child = engine::Row({.children = std::move(title)})}),
                                                  engine::SizedBox({.width = 12}), std::move(signUpButton)}}),
                        engine::SizedBox({.height = 10}), deviceSwitch()}});
    }
    return engine::Container(
        {.key = browseKey("browse.appbar"),
         .padding = engine::EdgeInsets::symmetric(20, 12),
         .decoration = engine::BoxDecoration{.border = engine::Border{.bottom = {kBrowseLine, 1, engine::BorderStyle::solid}}},
         .child = std::move(content)});
  }

  WidgetRef deviceSwitch() {
    WidgetList cells;
    const auto devices = customerGuestDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const bool selected = i == device_;
      WidgetRef cell = engine::Container(
          {.padding = engine::EdgeInsets::symmetric(14, 6),
           .decoration = engine::BoxDecoration{.color = selected ? kBrowseSelected : kBrowsePanel,
                                               .borderRadius = engine::BorderRadius::circular(7)},
           .child = customerText(std::string(devices[i].label),
                                 {.color = selected ? kCustomerTextColor : kBrowseMuted,
                                  .height = 1.4,
                                  .size = 13,
                                  .weight = selected ? engine::FontWeight::w600 : engine::FontWeight::w400})});
      cells.push_back(kit::Clickable({.key = browseKey("browse.device-switch." + std::to_string(i)),
                                      .child = engine::Semantics({.properties = {.selected = selected,
                                                                                 .inMutuallyExclusiveGroup = true},
                                                                  .mergeOnly = true,
                                                                  .child = std::move(cell)}),
                                      .onPressed = [this, i] { chooseDevice(i); },
                                      .selected = selected}));
    }
    return engine::Container(
        {.key = browseKey("browse.device-switch"),
         .padding = engine::EdgeInsets::all(3),
         .decoration = engine::BoxDecoration{.color = kBrowsePanel, .borderRadius = engine::BorderRadius::circular(10)},
         .child = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = 2, .children = std::move(cells)})});
  }

  // --- body ---

  WidgetRef body(double width) {
    if (width >= CustomerBrowseEditor::kSideBySideFrom) {
      WidgetList row{engine::SizedBox({.width = CustomerBrowseEditor::kConversationWidth, .child = conversation()}),
                     engine::Expanded({.child = stage()})};
      if (width >= CustomerBrowseEditor::kHistoryBesideFrom) {
        row.push_back(engine::Container(
            {.width = CustomerBrowseEditor::kHistoryWidth,
             .decoration = engine::BoxDecoration{.border = engine::Border{.left = {kBrowseLine, 1, engine::BorderStyle::solid}}},
             .child = engine::SingleChildScrollView({.child = history()})}));
      }
      return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(row)});
    }
    return engine::SingleChildScrollView(
        {.child = engine::Column(
             {.mainAxisSize = engine::MainAxisSize::min,
              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::SizedBox({.height = CustomerBrowseEditor::kStackedConversationHeight, .child = conversation()}),
                           engine::SizedBox({.height = CustomerBrowseEditor::kStackedStageHeight, .child = stage()}),
                           history()}})});
  }

  WidgetRef conversation() {
    WidgetList items{
        engine::Semantics(
            {.container = true,
             .child = CustomerNotice({.title = "예시 앱을 둘러보는 중이에요",
                                      .text = "오른쪽에서 직접 눌러 볼 수 있어요.",
                                      .action = CustomerButton({.key = browseKey("browse.notice.sign-up"),
                                                                .label = "가입하기",
                                                                .onPressed = signUp(),
                                                                .primary = true,
                                                                .height = 32})})}),
        engine::SizedBox({.height = 24}),
        customerText("다른 예시", {.color = kBrowseMuted, .size = 13, .weight = engine::FontWeight::w600}),
        engine::SizedBox({.height = 10}),
    };
    const auto examples = customerExamples();
    bool first = true;
    for (std::size_t i = 0; i < examples.size(); ++i) {
      if (i == example_) continue;
      if (!first) items.push_back(engine::SizedBox({.height = 8}));
      first = false;
      items.push_back(CustomerButton({.key = browseKey("browse.example." + std::to_string(i)),
                                      .label = std::string(examples[i].name),
                                      .onPressed = [this, i] { chooseExample(i); },
                                      .height = 40,
                                      .expand = true,
                                      .listStyle = true}));
    }
    WidgetRef composer = engine::Semantics(
        {.key = browseKey("browse.composer"),
         .properties = {.label = std::string("가입 후 사용할 수 있는 수정 입력"), .enabled = false, .textField = true},
         .excludeSemantics = true,
         .child = engine::Opacity(
             {.opacity = 0.45,
              .child = CustomerPanel(
                  {.child = engine::Row({.children = {engine::Expanded({.child = customerText(
                                                                           "가입하면 말로 고칠 수 있어요",
                                                                           {.color = kBrowseMuted, .size = 14})}),
                                                      engine::SizedBox({.width = 12}),
                                                      CustomerButton({.key = browseKey("browse.composer.send"),
                                                                      .label = "보내기",
                                                                      .primary = true,
                                                                      .height = 32})}}),
                   .contentInset = engine::EdgeInsets::fromLTRB(16, 12, 12, 12),
                   .bordered = true})})});
    return engine::Container(
        {.key = browseKey("browse.conversation"),
         .decoration = engine::BoxDecoration{.border = engine::Border{.right = {kBrowseLine, 1, engine::BorderStyle::solid}}},
         .child = engine::Column(
             {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
              .children = {engine::Expanded({.child = engine::SingleChildScrollView(
                                                 {.child = engine::Padding(
                                                      {.padding = engine::EdgeInsets::all(20),
                                                       .child = engine::Column(
                                                           {.mainAxisSize = engine::MainAxisSize::min,
                                                            .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                            .children = std::move(items)})})})}),
                           engine::Padding({.padding = engine::EdgeInsets::fromLTRB(16, 0, 16, 16), .child = std::move(composer)})}})});
  }

  WidgetRef stage() {
    const CustomerGuestDevice& device = customerGuestDevices()[device_];
    const double border = kCustomerGuestFrameBorder;
    WidgetRef frame = engine::Container(
        {.key = browseKey("browse.device"),
         .width = device.screenWidth + 2 * border,
         .height = device.screenHeight + 2 * border,
         .padding = engine::EdgeInsets::all(border),
         .decoration = engine::BoxDecoration{.color = kBrowseFrame,
                                             .borderRadius = engine::BorderRadius::circular(device.cornerRadius + border)},
         .child = engine::ClipRRect(
             {.borderRadius = engine::BorderRadius::circular(device.cornerRadius),
              .child = engine::ColoredBox(
                  {.color = engine::Color(0xFFFFFFFFu),
                   .child = CustomerExamplePreview({.key = tourKey_, .exampleIndex = example_})})})});
    WidgetRef running = engine::Semantics(
        {.properties = {.label = std::string("예시 앱의 실행 상태")},
         .excludeSemantics = true,
         .child = kit::Badge({.key = browseKey("browse.running"),
                              .tone = CoreBadgeTone::success,
                              .label = engine::Text("프리뷰 실행 중"),
                              .icon = browseIcon("browse-zap", 12)})});
    return engine::Container(
        {.key = browseKey("browse.stage"),
         .padding = engine::EdgeInsets::all(20),
         .color = kBrowseStage,
         .child = engine::Column(
             {.children = {engine::Expanded({.child = engine::Center(
                                                 {.child = engine::FittedBox({.fit = engine::BoxFit::scaleDown,
                                                                              .child = std::move(frame)})})}),
                           engine::SizedBox({.height = 14}), std::move(running)}})});
  }

  WidgetRef history() {
    WidgetList items{customerText("변경 기록", {.size = 15, .weight = engine::FontWeight::w600}),
                     engine::SizedBox({.height = 14})};
    const std::array<std::pair<std::string, std::string>, 3> entries{{
        {std::string(example().latestChange), "방금"},
        {std::string(example().previousChange), "10월 10일"},
        {"처음 만든 버전", "10월 8일"},
    }};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool current = i == 0;
      if (i > 0) items.push_back(engine::SizedBox({.height = 12}));
      WidgetList row{engine::Padding({.padding = engine::EdgeInsets::only(0, 2, 0, 0),
                                      .child = browseIcon(current ? "browse-history-current" : "browse-history-past", 16)}),
                     engine::SizedBox({.width = 10}),
                     engine::Expanded({.child = engine::Column(
                                           {.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                            .children = {customerText(entries[i].first,
                                                                      {.color = current ? kCustomerTextColor : kBrowseDim,
                                                                       .height = 1.4,
                                                                       .weight = current ? engine::FontWeight::w600
                                                                                         : engine::FontWeight::w400}),
                                                         customerText(entries[i].second,
                                                                      {.color = kBrowseDim, .height = 1.4, .size = 12})}})})};
      if (!current) {
        row.push_back(CustomerButton({.key = browseKey("browse.history.restore." + std::to_string(i)),
                                      .label = "되돌리기",
                                      .onPressed = signUp(),
                                      .quiet = true,
                                      .height = 32,
                                      .leading = browseIcon("browse-restore", 14)}));
      }
      items.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start, .children = std::move(row)}));
    }
    return engine::Padding(
        {.key = browseKey("browse.history"),
         .padding = engine::EdgeInsets::all(20),
         .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                  .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                  .children = std::move(items)})});
  }

  std::size_t example_ = 0;
  std::size_t device_ = 0;
  // Keeps the tour's state while the layout around it changes.
  engine::GlobalKey tourKey_{"browse.tour"};
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerBrowseEditor::createState() const {
  return std::make_unique<CustomerBrowseEditorState>();
}

}  // namespace tarvik
