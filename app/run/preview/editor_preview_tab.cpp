#include "app/run/preview/editor_preview_tab.hpp"

#include "app/run/preview/editor_preview_toolbar.hpp"
#include "app/run/preview/preview_annotation_card.hpp"
#include "app/run/preview/preview_annotation_list.hpp"
#include "app/run/preview/preview_theme_controls.hpp"
#include "app/run/preview/preview_view_parts.hpp"
#include "app/views/preview/tarvik_preview_pane.hpp"
#include "app/views/tarvik_button.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/display/loading.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/alert.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/hash.hpp"
#include "platform/base/overloaded.hpp"

#include <boost/asio/post.hpp>

#include <cmath>

#include <cstdio>

namespace tarvik {

using preview_parts::colour;
using preview_parts::keyed;

namespace {

constexpr std::string_view kPreviewReloadAdvice =
    "오류를 고친 뒤 아래 실행 탭에서 r(반영)을, 그래도 안 되면 R(다시 시작)을 누르세요.";

std::string previewSeconds(std::chrono::milliseconds elapsed) {
  const auto ms = elapsed.count();
  if (ms < 100) return "0.1초 미만";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f초", static_cast<double>(ms) / 1000.0);
  return text;
}

}  // namespace

std::string previewLabel(const FlutterReloadEvent& event) {
  using Kind = FlutterReloadKind;
  return std::visit(
      platform::Overloaded{
          [](const FlutterReloadStarted& e) -> std::string {
            return e.kind == Kind::reload ? "반영 중…" : "다시 시작 중…";
          },
          [](const FlutterReloadSucceeded& e) -> std::string {
            return (e.kind == Kind::reload ? "반영됨 · " : "다시 시작됨 · ") + previewSeconds(e.elapsed);
          },
          [](const FlutterReloadFailed& e) -> std::string {
            std::string text = e.kind == Kind::reload ? "반영 실패" : "다시 시작 실패";
            if (e.message && !e.message->empty()) text += " · " + *e.message;
            return text;
          },
          [](const FlutterReloadNoClient&) -> std::string { return "반영할 화면이 연결되지 않음"; },
      },
      event);
}

const CoreMockupDeviceStyle& previewPhoneFrameStyle() {
  static const CoreMockupDeviceStyle style = [] {
    const auto& phone = CoreMockupDeviceStyle::kitDefault(CoreMockupDevice::phone);
    CoreMockupDeviceStyle s;
    s.aspectWidth = phone.aspectWidth;
    s.aspectHeight = phone.aspectHeight;
    s.pointScale = phone.pointScale;
    s.landscapePointScale = phone.landscapePointScale;
    return s;
  }();
  return style;
}

namespace {

using views::TarvikPreviewFrameKind;

bool previewIsActive(const PreviewInspectMode& mode) {
  return std::holds_alternative<PreviewInspectOn>(mode) || std::holds_alternative<PreviewInspectArming>(mode);
}

std::string_view previewCauseText(PreviewInspectorUnavailableCause cause) {
  switch (cause) {
    case PreviewInspectorUnavailableCause::connectionFailed:
      return "디버그 서비스에 연결하지 못했어요. 앱을 다시 실행하면 다시 연결돼요.";
    case PreviewInspectorUnavailableCause::noIsolate:
      return "실행 중인 앱을 아직 찾지 못했어요. 앱이 다 뜬 뒤에 다시 켜 보세요.";
    case PreviewInspectorUnavailableCause::noInspector:
      return "이 실행은 위젯 인스펙터를 쓸 수 없어요. 릴리스 · 프로필 빌드가 아니라 디버그로 실행해 주세요.";
    case PreviewInspectorUnavailableCause::widgetCreationNotTracked:
      return "위젯이 만들어진 위치를 추적하지 않는 실행이라 소스 위치를 알 수 없어요. 위젯 생성 추적을 끄지 않았는지 확인해 주세요.";
    case PreviewInspectorUnavailableCause::disposed:
      return "연결이 닫혔어요. 앱을 다시 실행해 주세요.";
  }
  return {};
}

enum class PreviewEmptyArt { icon, spinner, illustration };

struct PreviewEmptyLook {
  std::string title{};
  std::string description{};
  PreviewEmptyArt art = PreviewEmptyArt::icon;
  std::string icon{};
  bool error = false;
  bool emphasised = false;
  bool roomy = false;
  std::vector<engine::WidgetRef> buttons{};
};

engine::WidgetRef previewEmptyState(engine::BuildContext& context, PreviewEmptyLook look) {
  const auto muted = colour(context, &ResolvedColorScheme::onSurfaceVariant);
  const auto tone = look.error ? colour(context, &ResolvedColorScheme::error) : muted;
  engine::WidgetRef art;
  switch (look.art) {
    case PreviewEmptyArt::spinner:
      art = engine::SizedBox({.key = keyed("tarvik.preview.loading"), .width = 28, .height = 28, .child = kit::Loading({})});
      break;
    case PreviewEmptyArt::illustration:
      // Drawn from the line icons: the program ships no picture for it.
      art = preview_parts::icon("unplug", 44, muted);
      break;
    case PreviewEmptyArt::icon:
      art = preview_parts::icon(look.icon, look.emphasised ? 28 : 24, tone);
      if (look.emphasised) {
        art = engine::Container({.width = 72,
                                 .height = 72,
                                 .alignment = engine::Alignment::center(),
                                 .decoration = engine::BoxDecoration{.color = colour(context, &ResolvedColorScheme::surfaceContainerHigh),
                                                                     .shape = engine::BoxShape::circle},
                                 .child = art});
      }
      break;
  }
  std::vector<engine::WidgetRef> children{art};
  children.push_back(engine::Text({.text = look.title,
                                   .style = {.color = look.error ? std::optional(tone) : std::nullopt,
                                             .fontSize = 15,
                                             .fontWeight = engine::FontWeight::w600,
                                             .height = look.roomy ? std::optional(1.5) : std::nullopt},
                                   .textAlign = engine::TextAlign::center}));
  if (!look.description.empty()) {
    children.push_back(engine::Text(
        {.text = look.description,
         .style = {.color = look.roomy ? std::optional(muted.withOpacity(0.8)) : std::optional(muted),
                   .fontSize = look.emphasised ? 14.0 : 13.0},
         .textAlign = engine::TextAlign::center}));
  }
  if (!look.buttons.empty()) {
    children.push_back(engine::Wrap({.alignment = engine::WrapAlignment::center,
                                     .spacing = 8,
                                     .runSpacing = 8,
                                     .children = std::move(look.buttons)}));
  }
  return engine::Center(
      {.child = engine::SingleChildScrollView(
           {.child = engine::ConstrainedBox(
                {.key = keyed("tarvik.preview.empty"),
                 .constraints = engine::BoxConstraints{.maxWidth = 360},
                 .child = engine::Padding({.padding = engine::EdgeInsets::all(look.emphasised ? 24 : 16),
                                           .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                    .crossAxisAlignment = engine::CrossAxisAlignment::center,
                                                                    .spacing = look.roomy ? 14.0 : 10.0,
                                                                    .children = std::move(children)})})})})});
}

class EditorPreviewTabState final : public engine::State<EditorPreviewTab> {
 public:
  void initState() override {
    executor_ = context().binding().loop().executor();
    chooseController();
    syncAttachment();
    listenRequests();
  }

  void didUpdateWidget(const EditorPreviewTab& old) override {
    const auto& props = widget().props;
    PreviewInspectController* wanted = props.inspectControllerFor ? props.inspectControllerFor(props.selectedTargetId) : nullptr;
    if (old.props.selectedTargetId != props.selectedTargetId || wanted != (owned_ ? nullptr : controller_)) {
      chooseController();
    }
    syncAttachment();
    if (old.props.inspectRequests != props.inspectRequests) listenRequests();
  }

  void dispose() override {
    requestsSubscription_.cancel();
    controllerSubscription_.cancel();
    releaseInspector(false);
    releaseOwned();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::LayoutBuilder({.key = keyed("tarvik.preview.panel"),
                                  .builder = [this](engine::BuildContext& context, const engine::BoxConstraints& c) {
                                    return layout(context, c.maxHeight);
                                  }});
  }

 private:
  // --- derived values -------------------------------------------------------------------

  std::vector<const RunTarget*> previewable() const {
    std::vector<const RunTarget*> list;
    for (const auto& target : widget().props.targets) {
      if (target.kind == RunTargetKind::flutterApp || target.kind == RunTargetKind::jasprWeb) list.push_back(&target);
    }
    return list;
  }

  const RunTarget* chosen() const {
    for (const auto* target : previewable()) {
      if (widget().props.selectedTargetId && target->id() == *widget().props.selectedTargetId) return target;
    }
    return nullptr;
  }

  std::optional<FlutterReloadFailed> failedReload() const {
    const auto* showing = std::get_if<PreviewShowing>(&widget().props.state);
    if (!showing || !showing->lastReload) return std::nullopt;
    if (const auto* failed = std::get_if<FlutterReloadFailed>(&*showing->lastReload)) return *failed;
    return std::nullopt;
  }

  bool blocked() const { return failedReload() && !widget().props.keepLastGood; }

  std::optional<std::string> address() const {
    const auto* showing = std::get_if<PreviewShowing>(&widget().props.state);
    if (!showing || blocked()) return std::nullopt;
    return showing->url;
  }

  PreviewScreenInfo screenInfo() const {
    const auto* target = chosen();
    std::string theme;
    if (theme_ && themeConnected_) theme = theme_->brightness == CoreBrightness::dark ? "다크" : "라이트";
    return {.appName = target ? target->name : std::string(),
            .device = device_.label,
            .width = device_.width,
            .height = device_.height,
            .theme = theme};
  }

  // --- inspect controller and inspector --------------------------------------------------

  void chooseController() {
    const auto& props = widget().props;
    PreviewInspectController* next = props.inspectControllerFor ? props.inspectControllerFor(props.selectedTargetId) : nullptr;
    releaseInspector(false);
    controllerSubscription_.cancel();
    releaseOwned();
    if (next) {
      controller_ = next;
    } else {
      ownedController_ = std::make_unique<PreviewInspectController>(executor_);
      controller_ = ownedController_.get();
      owned_ = true;
    }
    noticeKey_ = noticeState();
    controllerSubscription_ = controller_->addListener(platform::bindWeak(weak_.weak(), [](auto& self) {
      self.bookkeep();
      self.setState([] {});
    }));
  }

  void releaseOwned() {
    if (ownedController_) {
      ownedController_->dispose();
      ownedController_.reset();
    }
    owned_ = false;
    controller_ = nullptr;
  }

  std::optional<std::string> wantedVmService() const {
    if (!widget().props.inspectorFactory) return std::nullopt;
    const auto* showing = std::get_if<PreviewShowing>(&widget().props.state);
    if (!showing || !showing->vmService) return std::nullopt;
    return showing->vmService;
  }

  void syncAttachment() {
    const auto wanted = wantedVmService();
    if (inspector_ && attachedController_ == controller_ && attachedAddress_ == wanted) return;
    if (inspector_) {
      // The same controller with another (or no) address: the app restarted or stopped.
      const bool appGone = attachedController_ == controller_ && attachedAddress_ != wanted;
      releaseInspector(appGone);
    }
    if (!wanted || !controller_) return;
    inspector_ = widget().props.inspectorFactory(*wanted);
    if (!inspector_) return;
    attachedController_ = controller_;
    attachedAddress_ = wanted;
    controller_->attach(*inspector_);
  }

  void releaseInspector(bool appGone) {
    if (!inspector_) return;
    if (attachedController_) attachedController_->detach(appGone, false, inspector_.get());
    inspector_.reset();
    attachedController_ = nullptr;
    attachedAddress_.reset();
  }

  void toggleInspection() {
    if (!controller_) return;
    controller_->start(controller_->toggle());
  }

  void listenRequests() {
    requestsSubscription_.cancel();
    auto* requests = widget().props.inspectRequests;
    if (!requests) return;
    requestsSubscription_ = requests->addListener(platform::bindWeak(weak_.weak(), [](auto& self) { self.takeRequest(); }));
    takeRequest();
  }

  void takeRequest() {
    auto* requests = widget().props.inspectRequests;
    if (!requests || !requests->take()) return;
    auto* controller = controller_;
    boost::asio::post(executor_, [alive = weak_.weak(), controller] {
      auto* self = alive.get();
      if (!self || self->controller_ != controller) return;
      self->toggleInspection();
    });
  }

  struct NoticeState {
    std::size_t modeIndex = 0;
    bool hasDraft = false;
    std::size_t count = 0;
    bool operator==(const NoticeState&) const = default;
  };

  NoticeState noticeState() const {
    return {controller_->mode().index(), controller_->draft().has_value(), controller_->annotations().size()};
  }

  void bookkeep() {
    const auto now = noticeState();
    if (now == noticeKey_) return;
    noticeKey_ = now;
    if (!previewIsActive(controller_->mode()) || now.hasDraft || now.count > 0) sentCount_ = 0;
    if (now.count == 0) handoffError_.reset();
  }

  void send() {
    const auto annotations = controller_->annotations();
    if (!widget().props.onSendToChat) return;
    auto error = widget().props.onSendToChat(annotations, screenInfo());
    if (error) {
      setState([&] { handoffError_ = std::move(error); });
      return;
    }
    controller_->clearAnnotations();
    setState([&] {
      handoffError_.reset();
      sentCount_ = static_cast<int>(annotations.size());
    });
  }

  void copy() {
    if (widget().props.onCopyAnnotations) widget().props.onCopyAnnotations(controller_->annotations(), screenInfo());
  }

  // --- views ----------------------------------------------------------------------------

  engine::WidgetRef layout(engine::BuildContext& context, double height) {
    const auto& props = widget().props;
    const auto* showing = std::get_if<PreviewShowing>(&props.state);
    const auto addr = address();
    const auto kind = device_.kind;

    views::TarvikPreviewPane::Props pane;
    pane.device = device_;
    pane.surfaceBuilder = [this](engine::BuildContext&, const std::string& url, engine::Size) {
      const auto* s = std::get_if<PreviewShowing>(&widget().props.state);
      return engine::WidgetRef(TarvikPreviewWebView(
          {.url = url,
           .reloadGeneration = (s ? s->refreshCount : 0) + reloadCount_,
           .theme = theme_,
           .onThemeSupport = platform::bindWeak(weak_.weak(),
                                                [](auto& self, bool on) { self.setState([&] { self.themeConnected_ = on; }); }),
           .factory = widget().props.webViewFactory,
           .surface = widget().props.surface}));
    };
    pane.url = addr;
    if (theme_) pane.background = kit::CoreColorToToolkit::toValue(theme_->colorScheme.resolved(theme_->brightness).surface());
    const auto& ide = kit::Theme::of(context);
    const CoreThemeData derived{.colorScheme = ide.colorScheme(), .brightness = ide.coreBrightness()};
    pane.toolbar = PreviewThemeControls(
        {.theme = theme_.value_or(derived),
         .appConnected = themeConnected_,
         .onChanged = platform::bindWeak(weak_.weak(),
                                         [](auto& self, const CoreThemeData& t) { self.setState([&] { self.theme_ = t; }); }),
         .builder = [this, height](engine::BuildContext&, const PreviewThemeControls::Controls& controls) {
           return toolbar(controls, height);
         }});
    if (showing && !blocked()) pane.notice = inspectNotice(context);
    pane.placeholder = blocked() ? failedReloadState(context) : emptyState(context);
    pane.footer = footer(context);
    if (theme_) {
      // Only the header keeps the IDE's look; the rest is drawn in the chosen preview theme.
      const auto previewTheme = kit::ThemeData::fromCore(*theme_);
      for (auto* part : {&pane.notice, &pane.placeholder, &pane.footer}) {
        if (*part) *part = kit::Theme({.data = previewTheme, .child = *part});
      }
    }
    if (kind == TarvikPreviewFrameKind::phone) {
      pane.maxScale = 0.5168854961832061;
    } else if (kind != TarvikPreviewFrameKind::desktop) {
      pane.maxScale = 0.5;
    }
    if (kind == TarvikPreviewFrameKind::phone) {
      pane.scaling = {.radiusFactor = 1.2696, .sizeFactor = 1.2696, .textFactor = 1.2696};
      pane.frameStyle = previewPhoneFrameStyle();
    }
    return views::TarvikPreviewPane(std::move(pane));
  }

  engine::WidgetRef toolbar(const PreviewThemeControls::Controls& controls, double height) {
    const auto& props = widget().props;
    const auto targets = previewable();
    std::vector<engine::WidgetRef> extra;
    if (targets.size() >= 2) {
      std::vector<CoreSelectItem<std::string>> items;
      for (const auto* target : targets) items.push_back({target->id(), target->name});
      extra.push_back(kit::Select<std::string>({.key = keyed("tarvik.preview.app_selector"),
                                                .items = std::move(items),
                                                .value = props.selectedTargetId,
                                                .placeholder = std::string("미리보기할 앱 선택"),
                                                .size = CoreSelectSize::sm,
                                                .onChanged = props.onSelectTarget}));
    }
    extra.push_back(controls.brightness);
    extra.push_back(controls.customize);
    auto ghost = [](std::string label, std::string k, std::function<void()> onPressed) {
      return engine::WidgetRef(kit::Button({.key = keyed(std::move(k)),
                                            .child = engine::Text(std::move(label)),
                                            .onPressed = std::move(onPressed),
                                            .variant = CoreButtonVariant::ghost,
                                            .size = CoreComponentSize::sm}));
    };
    if (props.onShowInDock) extra.push_back(ghost("오른쪽에서 보기", "tarvik.preview.show_dock", props.onShowInDock));
    if (props.onShowAsTab) extra.push_back(ghost("탭으로 보기", "tarvik.preview.show_tab", props.onShowAsTab));
    extra.push_back(ghost("미리보기 접기", "tarvik.preview.hide", props.onHide));

    engine::WidgetRef toggle;
    if (props.inspectorFactory) {
      toggle = PreviewInspectToggle(
          {.mode = controller_->mode(),
           .attached = controller_->inspector() != nullptr,
           .onToggle = platform::bindWeak(weak_.weak(), [](auto& self) { self.toggleInspection(); })});
    }
    std::function<void()> refresh;
    if (std::holds_alternative<PreviewShowing>(props.state) && !blocked()) {
      refresh = platform::bindWeak(weak_.weak(), [](auto& self) { self.setState([&] { ++self.reloadCount_; }); });
    }
    return EditorPreviewToolbar(
        {.state = props.state,
         .device = device_,
         .onDeviceChanged = platform::bindWeak(weak_.weak(),
                                               [](auto& self, const views::TarvikPreviewDevice& d) {
                                                 self.setState([&] { self.device_ = d; });
                                               }),
         .themePicker = controls.picker,
         .onClosePopovers = controls.closeAll,
         .extraControls = std::move(extra),
         .optionsMaxHeight = std::isfinite(height) ? height / 2 : 320,
         .inspectToggle = toggle,
         .onRefresh = refresh});
  }

  engine::WidgetRef inspectNotice(engine::BuildContext&) {
    const auto& props = widget().props;
    const auto& mode = controller_->mode();
    if (const auto* unavailable = std::get_if<PreviewInspectUnavailable>(&mode)) {
      engine::WidgetRef action;
      if (props.onRun) {
        action = kit::Button({.key = keyed("tarvik.preview.inspect.unavailable.run"),
                              .child = engine::Text("다시 실행"),
                              .onPressed = props.onRun,
                              .variant = CoreButtonVariant::outline,
                              .size = CoreComponentSize::sm});
      }
      return kit::Alert({.key = keyed("tarvik.preview.inspect.unavailable"),
                         .title = "요소 선택을 쓸 수 없어요",
                         .description = std::string(previewCauseText(unavailable->cause)) + "\n사유: " + unavailable->message,
                         .variant = CoreAlertVariant::warning,
                         .action = action});
    }
    if (handoffError_) {
      return kit::Alert(
          {.key = keyed("tarvik.preview.inspect.handoff_error"),
           .title = "채팅에 담지 못했어요",
           .description = *handoffError_,
           .variant = CoreAlertVariant::warning,
           .action = kit::Button({.key = keyed("tarvik.preview.inspect.handoff_error.dismiss"),
                                  .child = engine::Text("닫기"),
                                  .onPressed = platform::bindWeak(weak_.weak(),
                                                                  [](auto& self) { self.setState([&] { self.handoffError_.reset(); }); }),
                                  .variant = CoreButtonVariant::outline,
                                  .size = CoreComponentSize::sm})});
    }
    if (std::holds_alternative<PreviewInspectOff>(mode)) return {};
    auto* controller = controller_;
    return PreviewInspectNotice({.mode = mode,
                                 .hasDraft = controller->draft().has_value(),
                                 .annotationCount = static_cast<int>(controller->annotations().size()),
                                 .sentCount = sentCount_,
                                 .onDisable = [controller] { controller->start(controller->disable()); },
                                 .onEnable = [controller] { controller->start(controller->enable()); }});
  }

  engine::WidgetRef inspectPanel() {
    auto* controller = controller_;
    const auto& props = widget().props;
    const auto run = [controller](awaitable<void> task) { controller->start(std::move(task)); };
    if (controller->draft()) {
      const auto& path = controller->draftPath();
      return PreviewAnnotationCard(
          {.key = keyed("tarvik.preview.inspect.card." + (path.empty() ? std::string() : path.back().valueId)),
           .draft = *controller->draft(),
           .draftPath = path,
           .onChangeTarget = [run, controller](const std::string& id) { run(controller->changeTarget(id)); },
           .onCancel = [controller] { controller->cancelDraft(); },
           .onAdd = [controller](const std::string& text, PreviewAnnotationIntent intent) {
             controller->addAnnotation(intent, text);
           },
           .onOpenSource = props.onOpenSource});
    }
    const auto annotations = controller->annotations();
    if (annotations.empty()) return {};
    return PreviewAnnotationList({.annotations = annotations,
                                  .hovered = controller->hovered(),
                                  .onHover = [controller](std::optional<int> n) { controller->hover(n); },
                                  .onRemove = [controller](int n) { controller->removeAnnotation(n); },
                                  .onClear = [controller] { controller->clearAnnotations(); },
                                  .onSend = platform::bindWeak(weak_.weak(), [](auto& self) { self.send(); }),
                                  .onCopy = platform::bindWeak(weak_.weak(), [](auto& self) { self.copy(); }),
                                  .onRecheck = [run, controller] { run(controller->recheck()); }});
  }

  engine::WidgetRef reloadStatus(engine::BuildContext& context) {
    const auto* showing = std::get_if<PreviewShowing>(&widget().props.state);
    if (!showing || !showing->lastReload) return {};
    const auto& event = *showing->lastReload;
    auto token = std::visit(platform::Overloaded{
                                [](const FlutterReloadStarted&) { return &ResolvedColorScheme::onSurfaceVariant; },
                                [](const FlutterReloadSucceeded&) { return &ResolvedColorScheme::success; },
                                [](const FlutterReloadFailed&) { return &ResolvedColorScheme::error; },
                                [](const FlutterReloadNoClient&) { return &ResolvedColorScheme::warning; },
                            },
                            event);
    const auto tint = colour(context, token);
    engine::WidgetRef badge = engine::Row(
        {.key = keyed("tarvik.preview.reload_status"),
         .mainAxisSize = engine::MainAxisSize::min,
         .crossAxisAlignment = engine::CrossAxisAlignment::center,
         .spacing = 4,
         .children = {preview_parts::icon("zap", 12, tint), preview_parts::smallText(previewLabel(event), tint, true)}});
    std::string tip;
    if (std::holds_alternative<FlutterReloadFailed>(event)) tip = std::string(kPreviewReloadAdvice);
    if (std::holds_alternative<FlutterReloadNoClient>(event)) {
      tip = "프리뷰 화면이 러너에 붙어 있지 않습니다. 「새로고침」으로 화면을 다시 읽거나 실행 탭에서 R 을 누르세요.";
    }
    if (!tip.empty()) badge = kit::Tooltip({.message = tip, .child = badge});
    return engine::Align({.alignment = engine::Alignment::centerLeft(), .child = badge});
  }

  engine::WidgetRef footer(engine::BuildContext& context) {
    auto panel = inspectPanel();
    auto status = reloadStatus(context);
    if (!panel) return status;
    if (!status) return panel;
    return engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                           .spacing = 8,
                           .children = {panel, status}});
  }

  engine::WidgetRef emptyButton(std::string label, std::string k, std::function<void()> onPressed, bool quiet = false) {
    return views::TarvikButton(
        {.key = keyed(std::move(k)), .label = std::move(label), .onPressed = std::move(onPressed), .quiet = quiet, .height = 32});
  }

  engine::WidgetRef emptyState(engine::BuildContext& context) {
    const auto& props = widget().props;
    if (previewable().empty()) {
      return previewEmptyState(context, {.title = "미리보기할 앱이 없어요",
                                         .description = props.noTargetReason.value_or(
                                             "pubspec.yaml 에서 Flutter · Jaspr 앱을 찾지 못했어요."),
                                         .icon = "search-x"});
    }
    auto output = [&](std::vector<engine::WidgetRef>& buttons) {
      if (props.onShowOutput) buttons.push_back(emptyButton("출력 보기", "tarvik.preview.show_output", props.onShowOutput));
    };
    return std::visit(
        platform::Overloaded{
            [&](const PreviewIdle&) {
              return previewEmptyState(context,
                                       {.title = "앱이 아직 뜨지 않았어요",
                                        .description = "미리보기할 앱을 고르고 실행해 주세요",
                                        .icon = "search",
                                        .emphasised = true,
                                        .buttons = {emptyButton("미리보기 실행", "tarvik.preview.run", props.onRun)}});
            },
            [&](const PreviewWaiting&) {
              const auto* target = chosen();
              PreviewEmptyLook look{.title = "앱이 뜨는 중이에요",
                                    .description = target && target->kind == RunTargetKind::jasprWeb
                                                       ? "jaspr serve 가 주소를 알려 주면 바로 보여 드려요"
                                                       : "flutter run 이 주소를 알려 주면 바로 보여 드려요",
                                    .art = PreviewEmptyArt::spinner,
                                    .roomy = true};
              output(look.buttons);
              if (props.onStop) look.buttons.push_back(emptyButton("■ 중지", "tarvik.preview.stop", props.onStop, true));
              return previewEmptyState(context, std::move(look));
            },
            [&](const PreviewFailed& failed) {
              PreviewEmptyLook look{.title = "미리보기를 실행하지 못했어요",
                                    .description = previewMessageOf(failed),
                                    .icon = "circle-alert",
                                    .error = true};
              output(look.buttons);
              look.buttons.push_back(emptyButton("다시 실행", "tarvik.preview.run", props.onRun));
              return previewEmptyState(context, std::move(look));
            },
            [&](const PreviewEnded& ended) {
              PreviewEmptyLook look{.title = ended.exitCode
                                                 ? "러너가 종료됐어요 (종료 코드 " + std::to_string(*ended.exitCode) + ")"
                                                 : std::string("러너가 종료됐어요"),
                                    .description = previewMessageOf(ended),
                                    .art = PreviewEmptyArt::illustration,
                                    .error = true,
                                    .roomy = true};
              output(look.buttons);
              look.buttons.push_back(emptyButton("다시 실행", "tarvik.preview.run", props.onRun, true));
              return previewEmptyState(context, std::move(look));
            },
            [&](const PreviewShowing&) { return engine::WidgetRef(engine::SizedBox({})); },
        },
        props.state);
  }

  engine::WidgetRef failedReloadState(engine::BuildContext& context) {
    PreviewEmptyLook look{.title = "변경 사항을 반영하지 못했어요",
                          .description = previewLabel(*failedReload()) + "\n" + std::string(kPreviewReloadAdvice),
                          .icon = "circle-alert",
                          .error = true};
    if (widget().props.onShowOutput) {
      look.buttons.push_back(kit::Button({.key = keyed("tarvik.preview.show_output"),
                                          .child = engine::Text("출력 보기"),
                                          .onPressed = widget().props.onShowOutput,
                                          .variant = CoreButtonVariant::primary,
                                          .size = CoreComponentSize::md}));
    }
    return previewEmptyState(context, std::move(look));
  }

  boost::asio::any_io_executor executor_;
  views::TarvikPreviewDevice device_ = views::TarvikPreviewDevice::presets()[2];
  int reloadCount_ = 0;
  std::optional<CoreThemeData> theme_;
  bool themeConnected_ = false;
  int sentCount_ = 0;
  std::optional<std::string> handoffError_;

  PreviewInspectController* controller_ = nullptr;
  std::unique_ptr<PreviewInspectController> ownedController_;
  bool owned_ = false;
  platform::Subscription controllerSubscription_;
  NoticeState noticeKey_;
  std::unique_ptr<PreviewInspector> inspector_;
  PreviewInspectController* attachedController_ = nullptr;
  std::optional<std::string> attachedAddress_;
  platform::Subscription requestsSubscription_;
  platform::WeakPtrFactory<EditorPreviewTabState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> EditorPreviewTab::createState() const { return std::make_unique<EditorPreviewTabState>(); }

}  // namespace tarvik

std::size_t std::hash<tarvik::PreviewScreenInfo>::operator()(const tarvik::PreviewScreenInfo& info) const noexcept {
  return tarvik::platform::hashOf(info.appName, info.device, info.width, info.height, info.theme);
}
