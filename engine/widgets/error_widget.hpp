#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik::engine {

/// The box shown where a build failed: red with the error text, so the rest of the tree
/// keeps working.
class ErrorWidget final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    std::string message{};
  };
  explicit ErrorWidget(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
