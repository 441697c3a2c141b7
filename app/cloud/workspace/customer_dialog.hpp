#pragma once

#include "engine/widgets/framework.hpp"

namespace tarvik {

/// The frame of every customer dialog: a bordered dark panel with 20-unit corners, kept
/// 24 units from the window's edges, centred. Without a footer the whole panel scrolls
/// when it is taller than the window; with one only `children` scroll and the footer
/// stays in view below them.
class CustomerDialog final : public engine::StatelessWidget {
 public:
  /// Distance kept from every window edge.
  static constexpr double kWindowInset = 24;
  /// Panel insets and border together across: a fixed-width dialog's content is
  /// `maxWidth` minus this.
  static constexpr double kHorizontalChrome = 54;

  struct Props {
    engine::Key key{};
    /// Top to bottom, 16 units apart, as wide as the panel.
    engine::WidgetList children{};
    double maxWidth = 480;
    /// Exactly `maxWidth` wide while the window allows, instead of at most.
    bool fixedWidth = false;
    /// The panel casts its own deep shadow.
    bool shadow = false;
    engine::WidgetRef footer{};
  };
  explicit CustomerDialog(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
