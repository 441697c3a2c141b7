#pragma once

#include "app/design/core/styles/core_switch_field_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// A settings row: label and description at the start, a large switch at the end, and
/// the whole row as the click target (the switch itself takes no pointer input).
class SwitchField final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label;
    std::string description;
    bool value = false;
    std::function<void(bool)> onChanged{};
    bool enabled = true;
    std::optional<CoreSwitchFieldStyle> style{};
  };
  explicit SwitchField(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
