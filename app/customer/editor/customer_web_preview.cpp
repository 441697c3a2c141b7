#include "app/customer/editor/customer_web_preview.hpp"

#include "app/cloud/workspace/customer_panel.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/customer/editor/customer_editor_icon.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/proxy_widgets.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/stack.hpp"
#include "engine/widgets/text.hpp"

#include <cmath>

namespace tarvik {

namespace {

using engine::WidgetRef;

// A device's screen is white while the page is still on its way, and dark when it could
// not be opened, so neither looks like an app screen.
constexpr engine::Color kWebLoadingScreen{0xFFFFFFFFu};
constexpr engine::Color kWebLoadingText{0xFF6B7280u};
constexpr engine::Color kWebFailureScreen{0xFF1D2025u};
constexpr engine::Color kWebFailureTitle{0xFFF5B544u};
constexpr engine::Color kWebFailureText{0xFFB1B5BAu};
// Below this width (a phone drawn small) the notice says the short form.
constexpr double kWebFailureWide = 240;

engine::Key webKey(const char* name) { return engine::ValueKey(std::string(name)); }

class CustomerWebPreviewState final : public engine::State<CustomerWebPreview> {
 public:
  void didUpdateWidget(const CustomerWebPreview& old) override {
    // Another page, or the same one loaded anew, starts from nothing known.
    if (old.props.url != widget().props.url || old.props.reload != widget().props.reload) {
      loaded_ = false;
      failed_ = false;
    }
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    // A retry gives the page another reload number; unsigned, so no sum overflows.
    const int reload = static_cast<int>(static_cast<unsigned>(p.reload) + static_cast<unsigned>(retries_));
    // The page stays in place under a cover, so it goes on loading and keeps its state.
    engine::WidgetList layers{p.builder ? p.builder(p.url, reload) : engine::SizedBox({})};
    if (failed_) {
      layers.push_back(failure());
    } else if (p.showsLoading && !loaded_) {
      layers.push_back(loading());
    }
    return engine::NotificationListener<views::TarvikPreviewRecovery>(
        {.onNotification = [this](const views::TarvikPreviewRecovery& n) {
           if (n.url == widget().props.url && n.recovering != failed_ && mounted()) {
             setState([&] { failed_ = n.recovering; });
           }
           return false;
         },
         .child = engine::NotificationListener<views::TarvikPreviewLoaded>(
             {.onNotification = [this](const views::TarvikPreviewLoaded& n) {
                if (n.url == widget().props.url && !loaded_ && mounted()) setState([&] { loaded_ = true; });
                return false;
              },
              .child = engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)})})});
  }

 private:
  WidgetRef loading() {
    return engine::ColoredBox(
        {.key = webKey(CustomerWebPreview::kLoadingKey),
         .color = kWebLoadingScreen,
         .child = engine::Semantics(
             {.properties = {.label = std::string("미리보기를 불러오고 있어요"), .liveRegion = true},
              .child = engine::Center({.child = engine::Column(
                                           {.mainAxisSize = engine::MainAxisSize::min,
                                            .spacing = 10,
                                            .children = {kit::Loading({}),
                                                         customerText("불러오는 중", {.color = kWebLoadingText, .size = 12})}})})})});
  }

  WidgetRef failure() {
    auto retry = [this] {
      if (!mounted()) return;
      setState([&] {
        ++retries_;
        failed_ = false;
        loaded_ = false;
      });
    };
    return engine::ColoredBox(
        {.key = webKey(CustomerWebPreview::kFailureKey),
         .color = kWebFailureScreen,
         .child = engine::LayoutBuilder(
             {.builder = [retry](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
               const bool wide = !std::isfinite(c.maxWidth) || c.maxWidth >= kWebFailureWide;
               const std::string text = wide ? "앱 화면을 보여 주는 곳에 연결하지 못했어요. 인터넷 연결을 확인한 뒤 "
                                               "다시 불러와 주세요."
                                             : "연결을 확인하고 다시 불러와 주세요.";
               return engine::Semantics(
                   {.properties = {.liveRegion = true},
                    .child = engine::Center({.child = engine::Padding(
                                                 {.padding = engine::EdgeInsets::all(wide ? 20 : 10),
                                                  .child = engine::Column(
                                                      {.mainAxisSize = engine::MainAxisSize::min,
                                                       .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                       .spacing = wide ? 10.0 : 6.0,
                                                       .children = {
                                                           CustomerEditorIcon({.name = "editor-warning-zap", .size = wide ? 20.0 : 14.0}),
                                                           engine::Text({.text = CustomerWebPreview::kFailedStatus,
                                                                         .style = customerTextStyle(
                                                                             {.color = kWebFailureTitle,
                                                                              .height = 1.4,
                                                                              .size = wide ? 15.0 : 12.0,
                                                                              .weight = engine::FontWeight::w600}),
                                                                         .textAlign = engine::TextAlign::center}),
                                                           engine::Text({.text = text,
                                                                         .style = customerTextStyle(
                                                                             {.color = kWebFailureText, .height = 1.45, .size = wide ? 13.0 : 11.0}),
                                                                         .textAlign = engine::TextAlign::center}),
                                                           CustomerButton({.key = webKey(CustomerWebPreview::kRetryKey),
                                                                           .label = "다시 불러오기",
                                                                           .onPressed = retry,
                                                                           .height = 32})}})})})});
             }})});
  }

  bool loaded_ = false;
  bool failed_ = false;
  int retries_ = 0;
};

}  // namespace

std::unique_ptr<engine::StateBase> CustomerWebPreview::createState() const {
  return std::make_unique<CustomerWebPreviewState>();
}

}  // namespace tarvik
