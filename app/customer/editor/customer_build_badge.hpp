#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// The small status badge of a build, announced as a live region: green with a zap, amber
/// with a warning zap when `warning`; `compact` is the tighter form with a dot. A label
/// without room shrinks rather than overflowing.
class CustomerBuildBadge final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    bool warning = false;
    bool compact = false;
  };
  explicit CustomerBuildBadge(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
