#include "app/editor/web/tarvik_monaco_surface.hpp"

#include "app/editor/web/monaco_host.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/gestures/pointer_router.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/webview/web_view_controller.hpp"

#include <memory>
#include <optional>

namespace tarvik {

namespace monaco_widget_detail {

/// The page's controller and host, kept alive by the boot while it runs.
struct Page {
  std::unique_ptr<platform::webview::WebViewController> controller;
  std::unique_ptr<TarvikMonacoHost> host;
};

class SurfaceState final : public engine::State<TarvikMonacoSurface> {
 public:
  void initState() override {
    tasks_.emplace(context().binding().loop().executor(), "tarvik.editor.monaco");
    auto& binding = context().binding();
    platform::Clock& clock = binding.scheduler().clock();
    const auto& p = widget().props;
    core_ = std::make_unique<TarvikMonacoSurfaceCore>(binding.loop().executor(), clock, inputsOf(p));
    core_->holdsToolkitFocus = [this] { return focusNode_ && focusNode_->hasFocus(); };
    core_->containsPoint = [this](double x, double y) { return contains(x, y); };
    binding.gestures().pointerRouter().addGlobalRoute(this, [this](const engine::PointerEvent& event) {
      if (event.kind == engine::PointerEventKind::down && core_ && core_->isFirstLive()) {
        TarvikMonacoSurfaceCore::pointerDownAnywhere(event.position.dx, event.position.dy);
      }
    });
    watchFocus(p.focusNode);
    if (p.webViewFactory) {
      page_ = std::make_shared<Page>();
      page_->controller = p.webViewFactory->createController();
      page_->host = std::make_unique<TarvikMonacoHost>(*page_->controller, clock, p.fontSize);
      tasks_->spawn(boot(weak_.weak(), page_));
    } else {
      core_->bootFailed(std::make_exception_ptr(std::runtime_error("No web view is available.")));
    }
  }

  void didUpdateWidget(const TarvikMonacoSurface& old) override {
    if (old.props.focusNode != widget().props.focusNode) watchFocus(widget().props.focusNode);
    core_->setInputs(inputsOf(widget().props));
  }

  void dispose() override {
    tasks_.reset();
    context().binding().gestures().pointerRouter().removeGlobalRoute(this);
    focusListener_.cancel();
    core_.reset();
    if (page_) page_->controller->dispose();
    State::dispose();
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    if (!page_ || !p.webView) return engine::SizedBox({});
    return p.webView(*page_->controller, p.focusNode);
  }

 private:
  static TarvikMonacoSurfaceInputs inputsOf(const TarvikMonacoSurface::Props& p) {
    return {.documents = p.documents,
            .activePath = p.activePath,
            .onSave = p.onSave,
            .onFocused = p.onFocused,
            .diagnostics = p.diagnostics,
            .historyHandoff = p.historyHandoff,
            .scope = p.scope,
            .interactionController = p.interactionController,
            .hasFocusNode = p.focusNode != nullptr};
  }

  static awaitable<void> boot(platform::WeakPtr<SurfaceState> self, std::shared_ptr<Page> page) {
    std::exception_ptr failure;
    try {
      co_await page->host->boot();
    } catch (...) {
      failure = std::current_exception();
    }
    SurfaceState* state = self.get();
    if (!state || !state->core_) co_return;
    if (failure) {
      state->core_->bootFailed(failure);
    } else {
      state->core_->pageReady(*page->host);
    }
  }

  /// The focus wrapper's part: gaining the toolkit focus asks the page for it.
  void watchFocus(engine::FocusNode* node) {
    focusListener_.cancel();
    focusNode_ = node;
    hadFocus_ = node && node->hasFocus();
    if (!node) return;
    focusListener_ = node->addListener([this] {
      const bool focused = focusNode_ && focusNode_->hasFocus();
      if (focused && !hadFocus_ && core_) core_->toolkitFocusGained();
      hadFocus_ = focused;
    });
  }

  bool contains(double x, double y) const {
    auto* box = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    if (!box || !box->hasSize()) return false;
    const engine::Offset local = box->globalToLocal(engine::Offset{x, y});
    return local.dx >= 0 && local.dy >= 0 && local.dx < box->size().width && local.dy < box->size().height;
  }

  std::unique_ptr<TarvikMonacoSurfaceCore> core_;
  std::shared_ptr<Page> page_;
  engine::FocusNode* focusNode_ = nullptr;
  bool hadFocus_ = false;
  platform::Subscription focusListener_;
  std::optional<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<SurfaceState> weak_{this};
};

}  // namespace monaco_widget_detail

std::unique_ptr<engine::StateBase> TarvikMonacoSurface::createState() const {
  return std::make_unique<monaco_widget_detail::SurfaceState>();
}

WebEditorBodyBuilder tarvikMonacoEditorBody(TarvikMonacoBodyOptions options) {
  return [options = std::move(options)](engine::BuildContext&, const WebEditorBodyRequest& request) -> engine::WidgetRef {
    return TarvikMonacoSurface(TarvikMonacoSurface::Props{
        .webViewFactory = options.webViewFactory,
        .webView = options.webView,
        .historyHandoff = options.historyHandoff,
        .scope = options.groupId,
        .interactionController = options.interactionController,
        .focusNode = request.focusNode,
        .documents = request.documents,
        .activePath = request.activePath,
        .onSave = options.onSave,
        .onFocused = options.onActivateGroup,
        .diagnostics = request.gutterDiagnostics,
        .fontSize = 13});
  };
}

}  // namespace tarvik
