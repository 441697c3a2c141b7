#include "app/run/preview/tarvik_preview_web_view.hpp"

#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/run/preview/preview_background_bridge.hpp"
#include "app/run/preview/preview_page_scripts.hpp"
#include "app/run/preview/preview_theme_bridge.hpp"
#include "app/views/preview/tarvik_preview_guide_scope.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"
#include "app/views/preview/tarvik_preview_zoom.hpp"
#include "app/views/tarvik_button.hpp"
#include "platform/base/ignore_failure.hpp"

#include "engine/painting/image.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/image.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"
#include "platform/webview/web_view_controller.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

namespace tarvik {

namespace {

using platform::webview::WebViewController;
using platform::webview::WebViewLoadError;
using platform::webview::WebViewLoadingState;

constexpr std::chrono::seconds kPreviewBackgroundPeriod{1};
constexpr std::string_view kPreviewLogger = "tarvik.run.preview";

// The failure view's pictures, drawn in the manner of the line icons.
constexpr std::string_view kPreviewUnplugSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"#B1B5BA\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"m19 5l3-3M2 22l3-3m1.3 1.3a2.4 2.4 0 0 0 3.4 0L12 18l-6-6l-2.3 2.3a2.4 2.4 0 0 0 0 3.4Z"
    "M7.5 13.5L10 11m.5 5.5L13 14M12 6l6 6l2.3-2.3a2.4 2.4 0 0 0 0-3.4l-2.6-2.6a2.4 2.4 0 0 0-3.4 0Z\"/></svg>";
constexpr std::string_view kPreviewRefreshSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 24 24\" fill=\"none\" "
    "stroke=\"#FFFFFF\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
    "<path d=\"M3 12a9 9 0 0 1 9-9a9.75 9.75 0 0 1 6.74 2.74L21 8\"/><path d=\"M21 3v5h-5\"/>"
    "<path d=\"M21 12a9 9 0 0 1-9 9a9.75 9.75 0 0 1-6.74-2.74L3 16\"/><path d=\"M8 16H3v5\"/></svg>";

engine::WidgetRef previewPicture(std::string_view svgText, double size) {
  static const engine::Svg unplug = engine::Svg::fromString(std::string(kPreviewUnplugSvg));
  static const engine::Svg refresh = engine::Svg::fromString(std::string(kPreviewRefreshSvg));
  const engine::Svg& svg = svgText == kPreviewUnplugSvg ? unplug : refresh;
  return engine::ExcludeSemantics({.child = engine::SvgPicture({.svg = svg, .width = size, .height = size})});
}

/// Scripts keep the controller alive until they finish, even when the view went away.
awaitable<std::string> runPreviewScript(std::shared_ptr<WebViewController> controller, std::string script) {
  co_return co_await controller->executeScript(std::move(script));
}

awaitable<void> initialisePreview(std::shared_ptr<WebViewController> controller) {
  co_await controller->initialise();
}

class PreviewWindowsState;

/// The state while an asynchronous answer still belongs to the binding that asked, null
/// once a newer binding or the state's disposal replaced it.
using PreviewCurrent = platform::WeakPtr<PreviewWindowsState>;
using PreviewBinding = platform::WeakPtrFactory<PreviewWindowsState>;
PreviewCurrent freshBinding(PreviewBinding& binding) {
  binding.invalidate();
  return binding.weak();
}
void endBinding(PreviewBinding& binding) { binding.invalidate(); }

class PreviewWindowsState final : public engine::State<detail::PreviewWindowsView> {
 public:
  void initState() override {
    auto& binding = context().binding();
    scheduler_ = &binding.scheduler();
    executor_ = binding.loop().executor();
    if (!widget().props.page.factory) throw platform::ArgumentError("factory", "a preview web view needs one");
    controller_ = std::shared_ptr<WebViewController>(widget().props.page.factory->createController());
    pageTasks_.emplace(executor_, std::string(kPreviewLogger));
    startPage();
  }

  void didUpdateWidget(const detail::PreviewWindowsView& oldWidget) override {
    if (oldWidget.props.page.url != widget().props.page.url ||
        oldWidget.props.page.reloadGeneration != widget().props.page.reloadGeneration) {
      startPage();
    }
  }

  void dispose() override {
    endBinding(page_);
    pageTasks_.reset();
    loadErrors_.cancel();
    loadingStates_.cancel();
    themeSync_.cancel();
    endBinding(guides_);
    endBinding(background_);
    backgroundTimer_.cancel();
    if (guidesCallback_) tellGuidesHidden(guidesCallback_);
    controller_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto* scope = views::TarvikPreviewGuideScope::maybeOf(context);
    svg_ = scope ? scope->props.svg : std::nullopt;
    insets_ = scope ? scope->props.safeInsets : std::nullopt;
    nextGuidesCallback_ = scope ? scope->props.onGuidesShown : nullptr;
    scheduleEffects();

    if (failure_) {
      return PreviewLoadFailure({.message = *failure_, .onRetry = platform::bindWeak(weak_.weak(), [](auto& self) {
                                   self.setState([&] { ++self.attempt_; });
                                   self.startPage();
                                 })});
    }
    if (!ready_) return engine::Center({.child = kit::Loading({})});
    const auto& surface = widget().props.page.surface;
    return surface ? surface(*controller_) : engine::WidgetRef(engine::SizedBox({}));
  }

 private:
  /// Subscribes to the page's streams, initialises the controller once and loads the
  /// address; a change of address, reload generation or attempt starts it over.
  void startPage() {
    auto current = freshBinding(page_);
    auto weak = weak_.weak();
    loadErrors_ = controller_->onLoadError([weak, current](const WebViewLoadError& error) {
      if (!current || !weak) return;
      weak->setState([&] { weak->failure_ = error.status; });
    });
    loadingStates_ = controller_->onLoadingState([weak, current](WebViewLoadingState state) {
      if (!current || !weak || state != WebViewLoadingState::navigationCompleted) return;
      weak->setState([&] { ++weak->loads_; });
    });
    pageTasks_->spawn(runPage(weak, current, controller_, widget().props.page.url));
  }

  platform::SharedResult<void> initialised() {
    if (!initialising_ || initialising_->hasError()) {
      initialising_ = platform::SharedResult<void>::start(executor_, initialisePreview(controller_));
    }
    return *initialising_;
  }

  static awaitable<void> runPage(platform::WeakPtr<PreviewWindowsState> weak, PreviewCurrent current,
                                 std::shared_ptr<WebViewController> controller, std::string url) {
    if (!current || !weak) co_return;
    bool loading = false;
    try {
      auto initialised = weak->initialised();
      co_await initialised.get();
      if (!current || !weak) co_return;
      weak->setState([&] {
        weak->ready_ = true;
        weak->failure_.reset();
      });
      loading = true;
      co_await controller->loadUrl(url);
    } catch (const std::exception& error) {
      if (!current || !weak) co_return;
      // A failed navigation also reaches the load-error stream, whose status name is what
      // the user should read; the thrown text only stands in when the stream said nothing.
      const std::string text = error.what();
      weak->setState([&] {
        if (!(loading && weak->failure_)) weak->failure_ = text;
      });
    }
  }

  void scheduleEffects() {
    if (effectsScheduled_) return;
    effectsScheduled_ = true;
    scheduler_->addPostFrameCallback(platform::bindWeak(weak_.weak(), [](auto& self) {
      self.effectsScheduled_ = false;
      if (self.mounted()) self.runEffects();
    }));
  }

  /// Brings every page bridge in line with the current state after a frame.
  void runEffects() {
    const auto& props = widget().props.page;
    const bool loaded = loads_ > 0;

    // Recovery notice.
    const std::pair recovery{props.url, failure_.has_value()};
    if (recovery != lastRecovery_) {
      lastRecovery_ = recovery;
      context().dispatchNotification(views::TarvikPreviewRecovery(props.url, recovery.second));
    }
    if (!mounted()) return;

    // Loaded notice.
    if (loaded && loads_ != lastLoadsNoticed_) {
      lastLoadsNoticed_ = loads_;
      context().dispatchNotification(views::TarvikPreviewLoaded(props.url));
      if (!mounted()) return;
    }

    // Page zoom.
    const double zoom = std::round(widget().props.zoom * 1000.0) / 1000.0;
    if (ready_ && zoom != appliedZoom_) {
      appliedZoom_ = zoom;
      pageTasks_->spawn(setZoom(controller_, zoom));
    }

    if (!loaded) return;

    // Theme bridge.
    auto themeKey = std::tuple{props.url, loads_, props.theme};
    if (themeKey != themeKey_) {
      themeKey_ = std::move(themeKey);
      themeSync_ = PreviewThemeBridge(scriptRunner(), scheduler_->clock(), executor_)
                       .synchronize(props.theme, platform::bindWeak(weak_.weak(), [](auto& self, bool supported) {
                                      if (self.widget().props.page.onThemeSupport) {
                                        self.widget().props.page.onThemeSupport(supported);
                                      }
                                    }));
    }

    // Safe-area insets.
    auto safeAreaKey = std::pair{insets_, loads_};
    if (safeAreaKey != safeAreaKey_) {
      safeAreaKey_ = safeAreaKey;
      pageTasks_->spawn(runIgnoringErrors(controller_, previewSafeAreaScript(insets_)));
    }

    // Measurement guides.
    if (nextGuidesCallback_ != guidesCallback_) {
      if (guidesCallback_) tellGuidesHidden(guidesCallback_);
      guidesCallback_ = nextGuidesCallback_;
      guidesKey_.reset();
    }
    auto guidesKey = std::pair{svg_, loads_};
    if (guidesKey != guidesKey_) {
      guidesKey_ = guidesKey;
      pageTasks_->spawn(
          drawGuides(freshBinding(guides_), controller_, previewMeasurementScript(svg_), guidesCallback_));
    }

    // Background sampling.
    auto backgroundKey = std::pair{props.url, loads_};
    if (backgroundKey != backgroundKey_) {
      backgroundKey_ = backgroundKey;
      auto current = freshBinding(background_);
      backgroundSample_ = std::make_shared<BackgroundSampling>();
      sampleBackground(weak_.weak(), current, backgroundSample_);
    }
  }

  PreviewScriptRunner scriptRunner() const {
    return [controller = controller_](std::string script) { return runPreviewScript(controller, std::move(script)); };
  }

  static awaitable<void> setZoom(std::shared_ptr<WebViewController> controller, double zoom) {
    try {
      co_await controller->setZoomFactor(zoom);
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.preview", "a page that is loading or gone keeps its zoom");
    }
  }

  static awaitable<void> runIgnoringErrors(std::shared_ptr<WebViewController> controller, std::string script) {
    try {
      co_await controller->executeScript(std::move(script));
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.preview", "a page that is loading or gone runs no script");
    }
  }

  static awaitable<void> drawGuides(PreviewCurrent current, std::shared_ptr<WebViewController> controller,
                                    std::string script, views::TarvikGuidesShownCallback callback) {
    bool shown = false;
    try {
      shown = isPageTrue(co_await controller->executeScript(std::move(script)));
    } catch (const std::exception&) {
      shown = false;
    }
    if (current && callback && *callback) (*callback)(shown);
  }

  void tellGuidesHidden(views::TarvikGuidesShownCallback callback) {
    scheduler_->addPostFrameCallback([callback = std::move(callback)] {
      if (*callback) (*callback)(false);
    });
    scheduler_->scheduleFrame();
  }

  struct BackgroundSampling {
    bool running = false;
    std::optional<engine::Color> lastSent;
  };

  /// Samples now and then every second; a sample due while one runs is skipped.
  static void sampleBackground(platform::WeakPtr<PreviewWindowsState> weak, PreviewCurrent current,
                               std::shared_ptr<BackgroundSampling> sampling) {
    if (!current || !weak) return;
    auto& self = *weak;
    if (!sampling->running && self.pageTasks_) {
      sampling->running = true;
      self.pageTasks_->spawn(readBackground(weak, current, sampling, self.scriptRunner(), self.widget().props.page.url));
    }
    if (!current || !weak) return;
    self.backgroundTimer_ = self.scheduler_->clock().callAfter(
        kPreviewBackgroundPeriod, [weak, current, sampling] { sampleBackground(weak, current, sampling); });
  }

  static awaitable<void> readBackground(platform::WeakPtr<PreviewWindowsState> weak, PreviewCurrent current,
                                        std::shared_ptr<BackgroundSampling> sampling, PreviewScriptRunner runner,
                                        std::string url) {
    std::optional<engine::Color> colour;
    try {
      colour = co_await PreviewBackgroundBridge(std::move(runner)).read();
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.preview", "an unread background leaves the colour unknown");
    }
    sampling->running = false;
    if (!current || !weak || !weak->mounted() || !colour || colour == sampling->lastSent) co_return;
    sampling->lastSent = colour;
    weak->context().dispatchNotification(views::TarvikPreviewBackground(url, *colour));
  }

  std::shared_ptr<WebViewController> controller_;
  engine::Scheduler* scheduler_ = nullptr;
  boost::asio::any_io_executor executor_;
  std::optional<platform::SharedResult<void>> initialising_;

  bool ready_ = false;
  std::optional<std::string> failure_;
  int attempt_ = 0;
  int loads_ = 0;

  PreviewBinding page_{this};
  /// The runs that start the page, stopped with the state.
  std::optional<platform::TaskSet> pageTasks_;
  platform::Subscription loadErrors_;
  platform::Subscription loadingStates_;

  bool effectsScheduled_ = false;
  std::optional<std::pair<std::string, bool>> lastRecovery_;
  int lastLoadsNoticed_ = 0;
  double appliedZoom_ = 1.0;

  std::optional<std::tuple<std::string, int, std::optional<CoreThemeData>>> themeKey_;
  platform::Subscription themeSync_;

  std::optional<std::string> svg_;
  std::optional<engine::EdgeInsets> insets_;
  std::optional<std::pair<std::optional<engine::EdgeInsets>, int>> safeAreaKey_;
  views::TarvikGuidesShownCallback nextGuidesCallback_;
  views::TarvikGuidesShownCallback guidesCallback_;
  std::optional<std::pair<std::optional<std::string>, int>> guidesKey_;
  PreviewBinding guides_{this};

  std::optional<std::pair<std::string, int>> backgroundKey_;
  PreviewBinding background_{this};
  std::shared_ptr<BackgroundSampling> backgroundSample_;
  platform::Subscription backgroundTimer_;

  platform::WeakPtrFactory<PreviewWindowsState> weak_{this};
};

}  // namespace

engine::WidgetRef TarvikPreviewWebView::build(engine::BuildContext& context) const {
  const views::TarvikPreviewDevice* device = views::TarvikPreviewViewport::maybeOf(context);
  std::optional<views::TarvikPreviewDevice> framed;
  if (device) framed = *device;
  return engine::LayoutBuilder({.builder = [props = props, framed](engine::BuildContext&,
                                                                    const engine::BoxConstraints& constraints) {
    const double zoom =
        framed ? views::TarvikPreviewZoom::fit(constraints.biggest(), framed->profileId.has_value(), framed->width).scale
               : 1.0;
    auto page = props;
    page.key = {};
    return engine::WidgetRef(detail::PreviewWindowsView({.page = std::move(page), .zoom = zoom}));
  }});
}

std::unique_ptr<engine::StateBase> detail::PreviewWindowsView::createState() const {
  return std::make_unique<PreviewWindowsState>();
}

PreviewLoadFailureWords previewLoadFailureWords(std::string_view message) {
  std::string_view code = message;
  if (code.starts_with("net::")) code.remove_prefix(5);
  const bool isCode = code.size() > 4 && code.starts_with("ERR_") &&
                      code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string_view::npos;
  if (!isCode) {
    return {.sentence = "미리보기 화면을 띄우지 못했어요. 새로고침을 눌러 다시 시도하고, 계속되면 프로그램을 다시 시작해 주세요.",
            .code = std::nullopt};
  }
  const auto among = [&](std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
      if (code == n) return true;
    return false;
  };
  std::string sentence;
  if (among({"ERR_CONNECTION_REFUSED", "ERR_CONNECTION_FAILED", "ERR_ADDRESS_UNREACHABLE", "ERR_EMPTY_RESPONSE"})) {
    sentence = "미리보기 주소에 연결하지 못했어요. 잠시 뒤 새로고침을 눌러 주세요.";
  } else if (among({"ERR_NAME_NOT_RESOLVED", "ERR_NAME_RESOLUTION_FAILED", "ERR_ADDRESS_INVALID", "ERR_INVALID_URL"})) {
    sentence = "미리보기 주소를 찾지 못했어요. 주소와 인터넷 연결을 확인한 뒤 새로고침을 눌러 주세요.";
  } else if (among({"ERR_INTERNET_DISCONNECTED", "ERR_NETWORK_CHANGED", "ERR_NETWORK_ACCESS_DENIED"})) {
    sentence = "인터넷에 연결되어 있지 않아요. 연결을 확인한 뒤 새로고침을 눌러 주세요.";
  } else if (among({"ERR_TIMED_OUT", "ERR_CONNECTION_TIMED_OUT"})) {
    sentence = "미리보기가 제때 응답하지 않았어요. 잠시 뒤 새로고침을 눌러 주세요.";
  } else if (among({"ERR_CONNECTION_RESET", "ERR_CONNECTION_CLOSED", "ERR_CONNECTION_ABORTED"})) {
    sentence = "미리보기와의 연결이 끊겼어요. 새로고침을 눌러 다시 열어 주세요.";
  } else if (code.starts_with("ERR_CERT_") || code.starts_with("ERR_SSL_")) {
    sentence = "미리보기 주소의 보안 인증서를 확인하지 못해 열지 않았어요. 주소를 확인해 주세요.";
  } else {
    sentence = "미리보기 페이지를 열지 못했어요. 잠시 뒤 새로고침을 눌러 주세요.";
  }
  return {.sentence = std::move(sentence), .code = std::string(code)};
}

engine::WidgetRef PreviewLoadFailure::build(engine::BuildContext& context) const {
  const PreviewLoadFailureWords words = previewLoadFailureWords(props.message);
  const ResolvedColorScheme& scheme = kit::Theme::of(context).colorScheme();
  const auto color = [&](CoreColorToken token) { return kit::CoreColorToToolkit::toValue(scheme.resolve(CoreColor(token))); };
  engine::WidgetList description{engine::Text("러너가 아직 준비 중일 수 있어요\n" + words.sentence)};
  if (words.code) {
    description.push_back(engine::SizedBox({.height = 6}));
    description.push_back(engine::Text(
        {.text = "오류 코드 " + *words.code, .style = {.color = color(CoreColorToken::onSurfaceVariant), .fontSize = 11}}));
  }
  // The page may sit on a device's white screen or on the pane: the view brings the
  // surface its theme's on-surface words are meant for.
  return engine::ColoredBox(
      {.color = color(CoreColorToken::surface),
       .child = engine::SizedBox::expand(engine::Center(
      {.child = engine::SingleChildScrollView(
           {.child = kit::EmptyState(
                {.key = engine::ValueKey(std::string("tarvik.preview.load_failure")),
                 .title = engine::Text("미리보기를 불러오지 못했어요"),
                 .description = engine::Column({.mainAxisSize = engine::MainAxisSize::min, .children = std::move(description)}),
                 .variant = CoreEmptyStateVariant::compact,
                 .tone = CoreEmptyStateTone::failure,
                 .icon = previewPicture(kPreviewUnplugSvg, 24),
                 .action = views::TarvikButton({.key = engine::ValueKey(std::string("tarvik.preview.load_retry")),
                                                .label = "새로고침",
                                                .onPressed = props.onRetry,
                                                .leading = previewPicture(kPreviewRefreshSvg, 16)})})})}))});
}

}  // namespace tarvik
