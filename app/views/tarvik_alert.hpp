#pragma once

#include "app/design/core/styles/core_alert_style.hpp"

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::views {

/// The tone of an alert or a toast: its colours, glyph and kit variant.
enum class TarvikAlertTone { info, success, warning, danger };

/// "TarvikAlertTone." and the value's name.
std::string toString(TarvikAlertTone tone);

/// What a tone selects.
struct TarvikAlertToneStyle {
  engine::Color accent;  ///< outline, glyph disc and gradient tint
  engine::Color title;
  engine::Color glow;
  /// A letter drawn bold on the disc, or else the artwork "assets/alerts/<picture>.svg".
  std::string_view letter;
  std::string_view picture;
  CoreAlertVariant kitVariant;
};

const TarvikAlertToneStyle& tarvikAlertToneStyle(TarvikAlertTone tone);

/// Turns a vertical gradient by `angle` about the box's centre and stretches it so that it
/// still covers the box's corners; without an angle it runs along the box's diagonal.
struct TarvikAlertGradientTransform {
  /// Degrees; none for the diagonal.
  std::optional<double> angle{};

  engine::Matrix4 transform(const engine::Rect& box) const;

  /// `top` at opacity `t` over `bottom`, in 8-bit sRGB, as an opaque colour.
  static engine::Color blend(engine::Color top, engine::Color bottom, double t);
};

/// The four stop colours of a tone's background gradient, bottom first.
std::array<engine::Color, 4> tarvikAlertGradientColors(TarvikAlertTone tone);

/// The shared look of alerts and toasts around `child`: a dark card lit from below by the
/// tone's gradient, corner radius 14, a 1-unit outline in the tone's accent at 16 %.
engine::WidgetRef tarvikAlertSurface(TarvikAlertTone tone, engine::WidgetRef child);

/// A 28-unit disc in the tone's accent with the tone's glyph centred at 16.
engine::WidgetRef tarvikAlertGlyphDisc(TarvikAlertTone tone);

/// An inline alert in a page's flow: title, optional message and trailing action, never a
/// close button.
class TarvikAlert final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::optional<std::string> message{};
    TarvikAlertTone tone = TarvikAlertTone::info;
    engine::WidgetRef action{};
  };
  explicit TarvikAlert(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
