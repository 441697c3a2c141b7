#pragma once

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

class StoreScreenshotsController;

/// Step ③: the optional choices for the store images, kept in the controller's draft.
/// The card rebuilds from the draft, so problems and the swatch follow every keystroke.
class StoreScreenshotsOptionsCard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    StoreScreenshotsController* controller = nullptr;
    std::string workspacePath;
  };
  explicit StoreScreenshotsOptionsCard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
