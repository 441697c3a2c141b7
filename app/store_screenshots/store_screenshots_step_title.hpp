#pragma once

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// The title row every card of the store-screenshots page begins with: the title taking
/// the free width and, when given, a small tag after it.
class StoreScreenshotsStepTitle final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title;
    std::optional<std::string> tag{};
    /// Grey when absent.
    std::optional<engine::Color> tagColor{};
  };
  explicit StoreScreenshotsStepTitle(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
