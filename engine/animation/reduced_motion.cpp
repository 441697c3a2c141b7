#include "engine/animation/reduced_motion.hpp"

#include "engine/foundation/change_notifier.hpp"

namespace tarvik::engine {

namespace {
struct Switch final : ChangeNotifier {
  bool on = false;
  void set(bool value) {
    if (value == on) return;
    on = value;
    notifyListeners();
  }
};
Switch& theSwitch() {
  static Switch s;
  return s;
}
}  // namespace

bool ReducedMotion::enabled() { return theSwitch().on; }
void ReducedMotion::setEnabled(bool enabled) { theSwitch().set(enabled); }
platform::Subscription ReducedMotion::listen(std::function<void()> listener) {
  return theSwitch().addListener(std::move(listener));
}

}  // namespace tarvik::engine
