#include "app/design/components/menu/trigger_tap_detector.hpp"

#include "engine/widgets/listener.hpp"

#include <optional>
#include <utility>

namespace tarvik::kit {

namespace trigger_tap_detector_detail {

class TriggerTapDetectorState final : public engine::State<TriggerTapDetector> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::Listener({.onPointerDown = [this](const engine::PointerEvent& e) { handlePointerDown(e); },
                             .onPointerUp = [this](const engine::PointerEvent& e) { handlePointerUp(e); },
                             .onPointerCancel = [this](const engine::PointerEvent&) { downPosition_.reset(); },
                             .behavior = engine::HitTestBehavior::deferToChild,
                             .child = widget().props.child});
  }

 private:
  void handlePointerDown(const engine::PointerEvent& e) {
    if (e.buttons & engine::kPrimaryButton) {
      downPosition_ = e.localPosition;
    } else {
      downPosition_.reset();
    }
  }

  void handlePointerUp(const engine::PointerEvent& e) {
    const std::optional<engine::Offset> down = std::exchange(downPosition_, std::nullopt);
    if (!down) return;
    if ((e.localPosition - *down).distance() > TriggerTapDetector::kSlop) return;
    if (widget().props.onTap) widget().props.onTap();
  }

  std::optional<engine::Offset> downPosition_;
};

}  // namespace trigger_tap_detector_detail

std::unique_ptr<engine::StateBase> TriggerTapDetector::createState() const {
  return std::make_unique<trigger_tap_detector_detail::TriggerTapDetectorState>();
}

}  // namespace tarvik::kit
