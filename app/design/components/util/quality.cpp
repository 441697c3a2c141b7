#include "app/design/components/util/quality.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::kit {

CoreQualityTier AdaptiveQualityScope::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<AdaptiveQualityScope>();
  return scope ? scope->props.tier : CoreQualityTier::full;
}

namespace quality_detail {

class AdaptiveQualityHostState final : public engine::State<AdaptiveQualityHost> {
 public:
  void initState() override {
    engine::PlatformDispatcher& dispatcher = context().binding().platformDispatcher();
    paused_ = !dispatcher.windowFocused();
    foreground_ = dispatcher.addWindowFocusListener([this](bool focused) { paused_ = !focused; });
  }
  void dispose() override { foreground_.cancel(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    // The application never degrades quality at run time: the published tier is `full`
    // whatever the adaptation switch says.
    return AdaptiveQualityScope({.tier = CoreQualityTier::full, .child = widget().props.child});
  }

 private:
  bool paused_ = false;  // the window is in the background
  platform::Subscription foreground_;
};

}  // namespace quality_detail

std::unique_ptr<engine::StateBase> AdaptiveQualityHost::createState() const {
  return std::make_unique<quality_detail::AdaptiveQualityHostState>();
}

}  // namespace tarvik::kit
