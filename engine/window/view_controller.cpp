#include "engine/window/view_controller.hpp"

namespace tarvik::engine {

ViewController::ViewController(platform::EventLoop& loop, EngineProject project, WindowHost::Options options)
    : view_(std::make_unique<WindowHost>(loop, std::move(options))),
      engine_(std::make_unique<Engine>(loop, std::move(project))) {
  engine_->setView(view_.get());
}

ViewController::~ViewController() {
  engine_.reset();
  view_.reset();
}

}  // namespace tarvik::engine
