#include "app/cloud/periodic.hpp"

#include <memory>

namespace tarvik {

namespace {
struct Periodic {
  platform::Clock* clock;
  platform::Duration period;
  std::function<void()> tick;
  platform::Subscription next;
  bool stopped = false;
};

void arm(const std::shared_ptr<Periodic>& periodic) {
  std::weak_ptr<Periodic> weak = periodic;
  periodic->next = periodic->clock->callAfter(periodic->period, [weak] {
    auto self = weak.lock();
    if (!self || self->stopped) return;
    arm(self);
    self->tick();
  });
}
}  // namespace

platform::Subscription startPeriodic(platform::Clock& clock, platform::Duration period, std::function<void()> tick) {
  auto periodic = std::make_shared<Periodic>();
  periodic->clock = &clock;
  periodic->period = period;
  periodic->tick = std::move(tick);
  arm(periodic);
  return platform::Subscription([periodic] {
    periodic->stopped = true;
    periodic->next.cancel();
  });
}

}  // namespace tarvik
