#include "engine/widgets/widgets_binding.hpp"

#include "engine/services/clipboard.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/event_loop.hpp"

namespace tarvik::engine {

namespace {
// Where a focus node's widget is on screen: its element's render box, in window
// coordinates.
Rect rectOfFocusNode(const FocusNode& node) {
  Element* context = node.context();
  if (!context || !context->mounted()) return {};
  auto* box = dynamic_cast<RenderBox*>(context->findRenderObject());
  if (!box || !box->hasSize() || !box->attached()) return {};
  return box->getTransformTo(nullptr).transformRect(Rect::fromLTWH(0, 0, box->size().width, box->size().height));
}
}  // namespace

WidgetsBinding::WidgetsBinding(platform::EventLoop& loop, platform::Clock& clock,
                               RenderView::Configuration configuration)
    : loop_(loop),
      scheduler_(clock),
      pipelineOwner_(std::make_unique<PipelineOwner>()),
      buildOwner_(std::make_unique<BuildOwner>(this)),
      renderView_(std::make_unique<RenderView>(configuration)),
      clipboardWrites_(loop.executor(), "tarvik.engine.clipboard") {
  pipelineOwner_->onNeedVisualUpdate = [this] { scheduler_.scheduleFrame(); };
  buildOwner_->onBuildScheduled = [this] { scheduler_.scheduleFrame(); };
  scheduler_.setDrawCallback([this] { return drawFrame(); });
  renderView_->prepareInitialFrame(*pipelineOwner_);
  root_ = std::make_unique<RootElement>(*renderView_);
  root_->mountRoot(*buildOwner_);
  gestures_ = std::make_unique<GestureBinding>(dispatcher_, *renderView_, scheduler_, loop_);
  focusManager_ = std::make_unique<FocusManager>(dispatcher_, gestures_->pointerRouter(), loop_);
  focusManager_->setRectOf(rectOfFocusNode);
  semanticsOwner_ = std::make_unique<SemanticsOwner>(*renderView_);
}

WidgetsBinding::~WidgetsBinding() {
  // Tear the tree down while the render view and the services still exist.
  if (root_) {
    root_->setChildWidget(nullptr);
    buildOwner_->finalizeTree();
    root_.reset();
  }
  while (!extensions_.empty()) extensions_.pop_back();
  scheduler_.setDrawCallback(nullptr);
}

void WidgetsBinding::attachRootWidget(WidgetRef widget) {
  root_->setChildWidget(std::move(widget));
  scheduler_.scheduleFrame();
}

void WidgetsBinding::setConfiguration(RenderView::Configuration configuration) {
  renderView_->setConfiguration(configuration);
}

bool WidgetsBinding::drawFrame() {
  buildOwner_->buildScope();
  pipelineOwner_->flushLayout();
  pipelineOwner_->flushCompositingBits();
  pipelineOwner_->flushPaint();
  buildOwner_->finalizeTree();
  // Work left for later (marked during painting) needs another frame.
  return buildOwner_->hasDirtyElements() || pipelineOwner_->hasDirtyNodes();
}

void WidgetsBinding::spawn(awaitable<void> task) { loop_.spawn(std::move(task), "tarvik.engine.widgets"); }

void WidgetsBinding::writeClipboard(std::string text) {
  clipboardWrites_.spawn([](Clipboard* clipboard, std::string t) -> awaitable<void> {
    co_await clipboard->setText(std::move(t));
  }(&dispatcher_.clipboard(), std::move(text)));
}

}  // namespace tarvik::engine
