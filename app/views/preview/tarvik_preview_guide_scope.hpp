#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik::views {

/// Tells the measurement layer whether the page now draws the guides itself.
using TarvikGuidesShownCallback = std::shared_ptr<const std::function<void(bool)>>;

/// Offers the measurement guides to the page surface below it. The surface injects `svg`
/// into its page and reports through `guidesShown` whether the page draws the guides
/// (false also on any failure); when `svg` is none it removes what it injected.
///
/// Dependants rebuild when `svg`, `safeInsets` or the callback object change; the layer
/// that publishes the scope keeps one callback object for its lifetime.
class TarvikPreviewGuideScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<std::string> svg{};
    std::optional<engine::EdgeInsets> safeInsets{};
    TarvikGuidesShownCallback onGuidesShown{};
    engine::WidgetRef child{};
  };
  explicit TarvikPreviewGuideScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}

  /// The nearest scope above `context`, or none; `context` becomes a dependant.
  static const TarvikPreviewGuideScope* maybeOf(engine::BuildContext& context);

  /// Calls the callback, if any.
  void guidesShown(bool shown) const;

  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override;
  Props props;
};

}  // namespace tarvik::views
