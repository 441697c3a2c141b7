#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::views {

/// A flat coloured panel: the kit's filled card without elevation or shadows, with an
/// optional 1-unit border in #31353C.
class TarvikPanel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    engine::EdgeInsets contentInset{};
    engine::Color color{0xFF1D2025};
    double radius = 12;
    bool bordered = false;
  };
  explicit TarvikPanel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
