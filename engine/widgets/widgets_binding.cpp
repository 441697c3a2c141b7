#include "engine/widgets/widgets_binding.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"

namespace tarvik::engine {

WidgetsBinding::WidgetsBinding(platform::EventLoop& loop, RenderView::Configuration configuration)
    : loop_(loop),
      pipelineOwner_(std::make_unique<PipelineOwner>()),
      buildOwner_(std::make_unique<BuildOwner>(this)),
      renderView_(std::make_unique<RenderView>(configuration)) {
  pipelineOwner_->onNeedVisualUpdate = [this] { scheduleFrame(); };
  buildOwner_->onBuildScheduled = [this] { scheduleFrame(); };
  renderView_->prepareInitialFrame(*pipelineOwner_);
  root_ = std::make_unique<RootElement>(*renderView_);
  root_->mountRoot(*buildOwner_);
}

WidgetsBinding::~WidgetsBinding() {
  // Tear the tree down while the render view still exists.
  if (root_) {
    root_->setChildWidget(nullptr);
    buildOwner_->finalizeTree();
    root_.reset();
  }
  services_.clear();
}

void WidgetsBinding::setFrameScheduler(FrameScheduler* scheduler) {
  scheduler_ = scheduler;
  if (frameScheduled_ && scheduler_) scheduler_->scheduleFrame();
}

void WidgetsBinding::scheduleFrame() {
  // Requests made while a frame builds, lays out and paints are served by that frame.
  if (inFrame_ || frameScheduled_) return;
  frameScheduled_ = true;
  if (scheduler_) scheduler_->scheduleFrame();
}

void WidgetsBinding::attachRootWidget(WidgetRef widget) {
  root_->setChildWidget(std::move(widget));
  scheduleFrame();
}

void WidgetsBinding::setConfiguration(RenderView::Configuration configuration) {
  renderView_->setConfiguration(configuration);
}

void WidgetsBinding::drawFrame() {
  buildLayoutAndPaint();
  runPostFrameCallbacks();
}

void WidgetsBinding::buildLayoutAndPaint() {
  inFrame_ = true;
  frameScheduled_ = false;
  try {
    buildOwner_->buildScope();
    pipelineOwner_->flushLayout();
    pipelineOwner_->flushCompositingBits();
    pipelineOwner_->flushPaint();
    buildOwner_->finalizeTree();
  } catch (...) {
    inFrame_ = false;
    throw;
  }
  inFrame_ = false;
  // Work left for later (marked during painting) needs another frame.
  if (buildOwner_->hasDirtyElements() || pipelineOwner_->hasDirtyNodes()) scheduleFrame();
}

void WidgetsBinding::runPostFrameCallbacks() {
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) {
    try {
      cb();
    } catch (const std::exception& e) {
      platform::logError("tarvik.engine.widgets", std::string("post-frame callback failed: ") + e.what());
    }
  }
}

void WidgetsBinding::addPostFrameCallback(std::function<void()> callback) { postFrame_.push_back(std::move(callback)); }

void WidgetsBinding::spawn(awaitable<void> task) { loop_.spawn(std::move(task), "tarvik.engine.widgets"); }

}  // namespace tarvik::engine
