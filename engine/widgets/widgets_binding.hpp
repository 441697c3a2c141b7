#pragma once

#include "engine/rendering/render_view.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tarvik::platform {
class EventLoop;
}

namespace tarvik::engine {

/// Decides when frames happen. The binding asks for one when something changed; the
/// scheduler calls `WidgetsBinding::drawFrame` when it is time. Hosts provide one (the
/// headless host pumps frames explicitly; a windowed host follows the display).
class FrameScheduler {
 public:
  virtual ~FrameScheduler() = default;
  virtual void scheduleFrame() = 0;
};

/// One widget tree bound to a render view: the build owner, the pipeline owner, the
/// root element, post-frame callbacks, and the services other parts of the engine hang
/// on the tree (focus, pointer routing, overlays) found by type.
class WidgetsBinding {
 public:
  WidgetsBinding(platform::EventLoop& loop, RenderView::Configuration configuration);
  ~WidgetsBinding();
  WidgetsBinding(const WidgetsBinding&) = delete;
  WidgetsBinding& operator=(const WidgetsBinding&) = delete;

  platform::EventLoop& loop() const { return loop_; }
  BuildOwner& buildOwner() { return *buildOwner_; }
  PipelineOwner& pipelineOwner() { return *pipelineOwner_; }
  RenderView& renderView() { return *renderView_; }
  Element* rootElement() const { return root_.get(); }

  void setFrameScheduler(FrameScheduler* scheduler);
  /// Asks the scheduler for a frame (once until the frame is drawn).
  void scheduleFrame();
  bool hasScheduledFrame() const { return frameScheduled_; }

  /// Shows `widget` as the root of the tree (replacing the previous root widget).
  void attachRootWidget(WidgetRef widget);
  void setConfiguration(RenderView::Configuration configuration);

  /// Builds dirty elements, lays out, paints, and runs post-frame callbacks. Compositing
  /// the layers into pixels is the host's part.
  void drawFrame();
  /// The two halves of `drawFrame`, for a frame scheduler that runs more steps (tickers
  /// before, compositing between): build, layout and paint; then the post-frame callbacks.
  void buildLayoutAndPaint();
  void runPostFrameCallbacks();
  /// Runs once after the next frame is drawn.
  void addPostFrameCallback(std::function<void()> callback);

  /// Services by type: one instance each, owned by the binding.
  template <class T>
  T* findService() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T, class... Args>
  T& ensureService(Args&&... args) {
    if (T* existing = findService<T>()) return *existing;
    auto owned = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    services_[std::type_index(typeid(T))] = std::move(owned);
    return ref;
  }

  /// Runs a task on the tree's loop, logging its failure.
  void spawn(awaitable<void> task);

 private:
  platform::EventLoop& loop_;
  std::unique_ptr<PipelineOwner> pipelineOwner_;
  std::unique_ptr<BuildOwner> buildOwner_;
  std::unique_ptr<RenderView> renderView_;
  std::unique_ptr<RootElement> root_;
  FrameScheduler* scheduler_ = nullptr;
  bool frameScheduled_ = false;
  bool inFrame_ = false;
  std::vector<std::function<void()>> postFrame_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace tarvik::engine
