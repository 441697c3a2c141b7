#pragma once

#include "engine/animation/animation.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Panels that fade in and out put their content under a fade transition, but a glass
// surface inside a translucent opacity layer no longer sees what lies behind the panel.
// The surface fade lets such surfaces take the fade over: the panel's host offers its
// progress through `SurfaceFadeScope`; a surface that draws a backdrop pass claims it with
// a `SurfaceFadeAdopter`; while any claim is held the panel's own fade stays fully opaque
// (or fully transparent at progress 0) and each claiming surface fades itself.

namespace tarvik::kit {

/// The number of surfaces that took a panel's fade over. Listeners hear when the count
/// leaves or reaches 0. After `dispose`, claims and releases are ignored.
class SurfaceFadeClaims final : public engine::ChangeNotifier {
 public:
  void claim();
  void release();
  void dispose() override;
  int count() const { return count_; }

 private:
  int count_ = 0;
};

/// The fade progress a panel offers to the surfaces inside it. Without `claims` the scope
/// offers nothing (the inside of a claiming surface publishes such a scope).
class SurfaceFadeScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    double opacity = 1;
    std::shared_ptr<SurfaceFadeClaims> claims{};
    engine::WidgetRef child{};
  };
  explicit SurfaceFadeScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  /// A different opacity (NaN is always different) or another claims object.
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override;

  /// The nearest scope when it offers a fade (has claims), registering `context` as a
  /// dependant; null otherwise.
  static const SurfaceFadeScope* maybeOf(engine::BuildContext& context);

  Props props;
};

/// `shadows` with every colour's alpha multiplied by `fade`; the list itself when there
/// is no fade, a fade of 1 or more, or no shadow.
std::vector<engine::BoxShadow> fadeShadows(const std::vector<engine::BoxShadow>& shadows, std::optional<double> fade);

/// Offers `animation` as the fade of the panel below: a fade transition of the child that
/// stays fully opaque (fully transparent at 0) while a surface inside holds a claim.
class SurfaceFadeHost final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::AnimationRef<double> animation{};
    engine::WidgetRef child{};
  };
  explicit SurfaceFadeHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Holds a surface's claim on the fade of `scope` while `claim` is true and builds the
/// surface with the scope's opacity (none without a claim). Surfaces inside it see no
/// fade scope and draw normally.
class SurfaceFadeAdopter final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    const SurfaceFadeScope* scope = nullptr;
    bool claim = false;
    std::function<engine::WidgetRef(engine::BuildContext&, std::optional<double> fadeOpacity)> builder{};
  };
  explicit SurfaceFadeAdopter(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Fades its child by `progress` (clamped to 0..1). It composites only while translucent;
/// fully opaque it paints the child directly, fully transparent it paints nothing.
class RenderSurfaceFadeBox final : public engine::RenderOpacity {
 public:
  explicit RenderSurfaceFadeBox(double progress = 1) : RenderOpacity(progress) {}
  void setProgress(double progress) { setOpacity(progress); }
  double progress() const { return opacity(); }
  /// progress × 255, rounded half away from zero.
  int alpha() const;
};

class SurfaceFadeBox final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    double progress = 1;
    engine::WidgetRef child{};
  };
  explicit SurfaceFadeBox(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
