#pragma once

#include "engine/focus/focus_manager.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/rendering/render_semantics.hpp"
#include "engine/rendering/render_view.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable_fwd.hpp"
#include "platform/async/task_set.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace tarvik::platform {
class Clock;
class EventLoop;
}  // namespace tarvik::platform

namespace tarvik::engine {

/// Per-tree state that a layer above the widgets keeps on the binding (drop targets,
/// followers of layer links, external textures). The binding owns it and destroys it
/// before the tree's own services.
class BindingExtension {
 public:
  virtual ~BindingExtension() = default;
};

/// One widget tree bound to a render view, and the services of that tree.
///
/// The binding glues the layers together: it owns the tree's frame `Scheduler`, its
/// `PlatformDispatcher` (where the host delivers input), pointer routing
/// (`GestureBinding`), focus (`FocusManager`) and semantics (`SemanticsOwner`), and the
/// build owner, pipeline owner, render view and root element. The build owner and the
/// pipeline owner ask the scheduler for frames; the scheduler calls back `drawFrame` to
/// build, lay out and paint. A host creates one binding per window (or headless surface)
/// and registers itself with `scheduler().setHost`.
class WidgetsBinding {
 public:
  /// `clock` stamps frames and runs input timers; it must outlive the binding.
  WidgetsBinding(platform::EventLoop& loop, platform::Clock& clock, RenderView::Configuration configuration);
  ~WidgetsBinding();
  WidgetsBinding(const WidgetsBinding&) = delete;
  WidgetsBinding& operator=(const WidgetsBinding&) = delete;

  platform::EventLoop& loop() const { return loop_; }
  Scheduler& scheduler() { return scheduler_; }
  PlatformDispatcher& platformDispatcher() { return dispatcher_; }
  BuildOwner& buildOwner() { return *buildOwner_; }
  PipelineOwner& pipelineOwner() { return *pipelineOwner_; }
  RenderView& renderView() { return *renderView_; }
  Element* rootElement() const { return root_.get(); }
  GestureBinding& gestures() { return *gestures_; }
  FocusManager& focusManager() { return *focusManager_; }
  SemanticsOwner& semanticsOwner() { return *semanticsOwner_; }

  /// Shows `widget` as the root of the tree (replacing the previous root widget).
  void attachRootWidget(WidgetRef widget);
  void setConfiguration(RenderView::Configuration configuration);

  /// Builds dirty elements, lays out and paints (the scheduler's draw step; compositing
  /// the layers into pixels is the host's part). Returns true when work was left for
  /// another frame.
  bool drawFrame();

  /// The extension of type `T` of this tree, made from `args` on first use.
  template <class T, class... Args>
  T& extension(Args&&... args) {
    static_assert(std::is_base_of_v<BindingExtension, T>);
    if (T* existing = findExtension<T>()) return *existing;
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    extensions_.push_back(std::move(owned));
    return ref;
  }
  /// The extension of type `T`, or null before anything made it.
  template <class T>
  T* findExtension() const {
    static_assert(std::is_base_of_v<BindingExtension, T>);
    for (const auto& e : extensions_)
      if (auto* found = dynamic_cast<T*>(e.get())) return found;
    return nullptr;
  }

  /// Runs a task on the tree's loop, logging its failure.
  void spawn(awaitable<void> task);

  /// Puts `text` on the clipboard. The write is the binding's, not the copying view's: a
  /// view that goes before the clipboard has taken the text still leaves it there.
  void writeClipboard(std::string text);

 private:
  platform::EventLoop& loop_;
  Scheduler scheduler_;
  PlatformDispatcher dispatcher_;
  std::unique_ptr<PipelineOwner> pipelineOwner_;
  std::unique_ptr<BuildOwner> buildOwner_;
  std::unique_ptr<RenderView> renderView_;
  std::unique_ptr<RootElement> root_;
  std::unique_ptr<GestureBinding> gestures_;
  std::unique_ptr<FocusManager> focusManager_;
  std::unique_ptr<SemanticsOwner> semanticsOwner_;
  std::vector<std::unique_ptr<BindingExtension>> extensions_;
  platform::TaskSet clipboardWrites_;
};

}  // namespace tarvik::engine
