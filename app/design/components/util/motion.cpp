#include "app/design/components/util/motion.hpp"

#include "app/design/core/motion/core_reduced_motion.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/widgets/media_query.hpp"

namespace tarvik::kit {

namespace motion_detail {

class ReducedMotionInherited final : public engine::InheritedWidget {
 public:
  ReducedMotionInherited(bool reduceMotion, engine::WidgetRef child)
      : reduceMotion(reduceMotion), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override {
    return static_cast<const ReducedMotionInherited&>(oldWidget).reduceMotion != reduceMotion;
  }
  bool reduceMotion;

 private:
  engine::WidgetRef child_;
};

class ReducedMotionScopeState final : public engine::State<ReducedMotionScope> {
 public:
  void initState() override {
    settingChanged_ = engine::ReducedMotion::listen([this] {
      const bool now = engine::ReducedMotion::enabled();
      if (now != reduceMotion_) setState([&] { reduceMotion_ = now; });
    });
  }
  void didChangeDependencies() override { reduceMotion_ = engine::ReducedMotion::enabled(); }
  void dispose() override { settingChanged_.cancel(); }
  engine::WidgetRef build(engine::BuildContext&) override {
    return engine::WidgetRef(std::make_shared<ReducedMotionInherited>(reduceMotion_, widget().props.child));
  }

 private:
  bool reduceMotion_ = false;
  platform::Subscription settingChanged_;
};

}  // namespace motion_detail

std::unique_ptr<engine::StateBase> ReducedMotionScope::createState() const {
  return std::make_unique<motion_detail::ReducedMotionScopeState>();
}

bool resolveReducedMotion(engine::BuildContext& context) {
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
  if (media && media->disableAnimations) return true;
  if (const auto* scope = context.dependOnInheritedWidgetOfExactType<motion_detail::ReducedMotionInherited>())
    return scope->reduceMotion;
  return engine::ReducedMotion::enabled();
}

platform::Duration resolveMotionDuration(engine::BuildContext& context, platform::Duration duration) {
  const auto resolved = CoreReducedMotion::resolve(std::chrono::duration_cast<std::chrono::microseconds>(duration),
                                                   resolveReducedMotion(context));
  return resolved == std::chrono::microseconds::zero() ? platform::Duration::zero() : duration;
}

}  // namespace tarvik::kit
