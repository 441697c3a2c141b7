#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// An inline notice of the customer screens: the product's alert in the warning tone when
/// `warning` is set and the info tone otherwise, with an optional action button.
class CustomerNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string text{};
    bool warning = false;
    /// A `CustomerButton`, or none.
    engine::WidgetRef action{};
  };
  explicit CustomerNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
