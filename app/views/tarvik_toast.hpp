#pragma once

#include "app/views/tarvik_alert.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::views {

/// A notice card: glyph disc, title, optional message, optional actions under the text and
/// a close button. Shown transiently through the kit's `showToast` inside a
/// `TarvikToastLayer`, or inline as a plain view.
class TarvikToast final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    /// May hold several lines.
    std::optional<std::string> message{};
    TarvikAlertTone tone = TarvikAlertTone::info;
    std::function<void()> onClose{};
    /// Wrapped into rows under the text; none shows no action row.
    engine::WidgetList actions{};
    /// Replaces the default close picture.
    engine::WidgetRef closeIcon{};
  };
  explicit TarvikToast(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The width limit of every toast for the width available to the layer.
double tarvikToastWidthLimit(double availableWidth, double scaling);

/// The kit's toast layer over the application's content with the product's settings: three
/// toasts in view, the pile expanding on hover, 500 ms ease-out-cubic motion, 8 between
/// expanded toasts, 24 from the window's edges.
class TarvikToastLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
  };
  explicit TarvikToastLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// An application root's builder: the layer around `child`, or around an empty box when
  /// the root hands none, so `showToast` always finds a layer.
  static engine::WidgetRef appBuilder(engine::BuildContext& context, engine::WidgetRef child);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
