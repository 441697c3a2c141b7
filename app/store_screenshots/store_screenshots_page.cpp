#include "app/store_screenshots/store_screenshots_page.hpp"

#include "app/main_window/renewal_look.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/store_screenshots/store_screenshots_options_card.hpp"
#include "app/store_screenshots/store_screenshots_run_card.hpp"
#include "app/store_screenshots/store_screenshots_setup_card.hpp"
#include "app/store_screenshots/store_screenshots_source_card.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "platform/base/ignore_failure.hpp"

#include <algorithm>

namespace tarvik {

namespace {

using engine::WidgetRef;

class StoreScreenshotsPageState final : public engine::State<StoreScreenshotsPage> {
 public:
  void initState() override {
    revision_ = widget().props.agentSettingsRevision;
    auto* controller = widget().props.controller;
    controller->start(controller->capture().refreshDevices());
    probeFor(false);
  }
  void didUpdateWidget(const StoreScreenshotsPage& old) override {
    const auto& p = widget().props;
    if (p.controller != old.props.controller) {
      p.controller->start(p.controller->capture().refreshDevices());
    }
    if (p.controller != old.props.controller || p.workspacePath != old.props.workspacePath ||
        p.agentSettingsRevision != old.props.agentSettingsRevision) {
      probeFor(p.agentSettingsRevision != revision_);
      revision_ = p.agentSettingsRevision;
    }
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto props = widget().props;
    auto open = props.openExternally;
    if (!open) {
      open = [controller = props.controller](std::string address) { openStoreAddressExternally(*controller, address); };
    }
    return engine::LayoutBuilder({.builder = [props, open](engine::BuildContext&, const engine::BoxConstraints& constraints) {
      const double width = constraints.maxWidth;
      const double padding = width >= 700 ? 32 : 20;
      const double terminalHeight = std::max(360.0, constraints.maxHeight * 0.55);
      engine::WidgetList parts{header(open)};
      if (!props.workspacePath) {
        parts.push_back(renewalPanel(
            engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                            .crossAxisAlignment = engine::CrossAxisAlignment::start,
                            .spacing = 12,
                            .children = {renewalText("프로젝트를 먼저 열어 주세요. 찍은 화면과 내보낸 이미지는 프로젝트의 store-assets "
                                                     "폴더에 저장돼요.",
                                                     {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt, .size = 13}),
                                         renewalButton("프로젝트 선택", props.chooseProject,
                                                       {.height = 32, .key = engine::ValueKey("store.chooseProject"),
                                                        .primary = true})}}),
            {.padding = engine::EdgeInsets::all(16)}));
      } else {
        const auto& path = *props.workspacePath;
        WidgetRef cards = engine::Column(
            {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
             .spacing = 16,
             .children = {StoreScreenshotsSetupCard({.setup = &props.controller->setup(),
                                                     .workspacePath = path,
                                                     .openAgentSettings = props.openAgentSettings,
                                                     .openExternally = open}),
                          StoreScreenshotsSourceCard({.controller = props.controller,
                                                      .workspacePath = path,
                                                      .pickFolder = props.pickFolder,
                                                      .openExternally = open}),
                          StoreScreenshotsOptionsCard({.controller = props.controller, .workspacePath = path})}});
        WidgetRef runCard = StoreScreenshotsRunCard({.controller = props.controller,
                                                     .workspacePath = path,
                                                     .terminalHeight = terminalHeight,
                                                     .openExternally = open,
                                                     .trustStore = props.trustStore});
        if (width >= 1100) {
          parts.push_back(engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                       .children = {engine::Expanded({.child = cards}), engine::SizedBox({.width = 24}),
                                                    engine::Expanded({.child = runCard})}}));
        } else {
          parts.push_back(cards);
          parts.push_back(runCard);
        }
      }
      return engine::SingleChildScrollView(
          {.child = engine::Padding({.padding = engine::EdgeInsets::all(padding),
                                     .child = engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                              .spacing = 20,
                                                              .children = std::move(parts)})})});
    }});
  }

 private:
  static WidgetRef header(std::function<void(std::string)> open) {
    return engine::Wrap(
        {.alignment = engine::WrapAlignment::spaceBetween,
         .spacing = 16,
         .runSpacing = 12,
         .crossAxisAlignment = engine::WrapCrossAlignment::end,
         .children = {engine::ConstrainedBox(
                          {.constraints = engine::BoxConstraints{.maxWidth = 720},
                           .child = engine::Column(
                               {.mainAxisSize = engine::MainAxisSize::min,
                                .crossAxisAlignment = engine::CrossAxisAlignment::start,
                                .spacing = 6,
                                .children = {renewalText("스토어 스크린샷", {.maxLines = 1, .size = 26, .weight = engine::FontWeight::w700}),
                                             renewalText("앱 화면으로 App Store · Google Play · Microsoft Store 규격 스크린샷을 Figma "
                                                         "키트에 만들어요. 디바이스 목업 · 문구 · 브랜드 색이 들어가고, 프레임마다 "
                                                         "내보내기 설정이 되어 있어 바로 올릴 수 있어요.",
                                                         {.color = RenewalTokens::secondaryText, .maxLines = std::nullopt,
                                                          .size = 13})}})}),
                      renewalButton("Figma 키트 열기", [open] { open(std::string(kStoreFigmaKitAddress)); },
                                    {.height = 32, .key = engine::ValueKey("store.openKit")})}});
  }

  void probeFor(bool fresh) {
    const auto& p = widget().props;
    if (!p.workspacePath) return;
    auto* controller = p.controller;
    if (fresh) {
      controller->setup().start(controller->setup().probe(*p.workspacePath));
    } else {
      controller->setup().start(controller->setup().ensureProbed(*p.workspacePath));
    }
    controller->capture().refreshCaptures(*p.workspacePath);
  }

  int revision_ = 0;
};

}  // namespace

bool openStoreAddressExternally(StoreScreenshotsController& controller, const std::string& address) {
  if (!address.starts_with("https://") && !address.starts_with("file:///")) return false;
  ProcessLaunchRequest request{.executable = "xdg-open", .arguments = {address}};
  auto& launcher = controller.launcher();
  controller.start([](ProcessLauncher& l, ProcessLaunchRequest r) -> awaitable<void> {
    try {
      co_await l.run(std::move(r));
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "no desktop opener: the button does nothing");
    }
  }(launcher, std::move(request)));
  return true;
}

std::unique_ptr<engine::StateBase> StoreScreenshotsPage::createState() const {
  return std::make_unique<StoreScreenshotsPageState>();
}

}  // namespace tarvik
