#include "engine/headless/headless_host.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/fs/atomic_file.hpp"

#include <cmath>

namespace tarvik::engine {

namespace {
std::unique_ptr<RasterSurface> makeSurface(Size size, double dpr) {
  return std::make_unique<RasterSurface>(int(std::ceil(size.width * dpr)), int(std::ceil(size.height * dpr)));
}
}  // namespace

HeadlessHost::HeadlessHost(platform::EventLoop& loop, Options options)
    : loop_(loop),
      options_(std::move(options)),
      ownClock_(options_.clock ? nullptr : std::make_unique<platform::SystemClock>(loop.context())),
      binding_(std::make_unique<WidgetsBinding>(loop, options_.clock ? *options_.clock : *ownClock_,
                                                RenderView::Configuration{options_.size, options_.devicePixelRatio})),
      surface_(makeSurface(options_.size, options_.devicePixelRatio)) {
  binding_->scheduler().setPresentCallback([this] { present(); });
  binding_->scheduler().setHost(this);
}

HeadlessHost::~HeadlessHost() {
  pumpTimer_.cancel();
  binding_->scheduler().setHost(nullptr);
  binding_->scheduler().setPresentCallback(nullptr);
  binding_.reset();
}

WidgetRef HeadlessHost::wrap(WidgetRef widget) const {
  MediaQueryData media = options_.media;
  media.size = options_.size;
  media.devicePixelRatio = options_.devicePixelRatio;
  return MediaQuery({.data = media,
                     .child = Directionality({.textDirection = options_.textDirection,
                                              .child = DefaultTextStyle({.style = options_.defaultTextStyle,
                                                                         .child = std::move(widget)})})});
}

void HeadlessHost::setRoot(WidgetRef widget) {
  root_ = std::move(widget);
  binding_->attachRootWidget(wrap(root_));
}

void HeadlessHost::setSize(Size size, double dpr) {
  options_.size = size;
  options_.devicePixelRatio = dpr;
  binding_->setConfiguration({size, dpr});
  surface_ = makeSurface(size, dpr);
  fullRedraw_ = true;
  if (root_) binding_->attachRootWidget(wrap(root_));
}

void HeadlessHost::setMedia(MediaQueryData media) {
  options_.media = std::move(media);
  if (root_) binding_->attachRootWidget(wrap(root_));
}

void HeadlessHost::scheduleFrame() {
  if (pumpClock_ && !pumpTimer_.active()) {
    pumpTimer_ = pumpClock_->callAfter(pumpInterval_, [this] {
      pumpTimer_.release();
      pumpFrame();
    });
  }
}

void HeadlessHost::pumpFrame() { binding_->scheduler().handleFrame(); }

void HeadlessHost::present() {
  lastDamage_ = binding_->renderView().compositeFrame(*surface_, options_.background, fullRedraw_);
  fullRedraw_ = false;
  ++frameCount_;
}

void HeadlessHost::startFramePump(platform::Clock& clock, std::chrono::milliseconds interval) {
  pumpClock_ = &clock;
  pumpInterval_ = interval;
  if (frameRequested()) scheduleFrame();
}

void HeadlessHost::stopFramePump() {
  pumpTimer_.cancel();
  pumpClock_ = nullptr;
}

void HeadlessHost::writePng(const std::string& path) const {
  const auto bytes = encodePng();
  platform::atomicReplace(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace tarvik::engine
