#pragma once

#include "app/design/core/styles/core_checkbox_style.hpp"
#include "app/design/core/styles/core_component_size.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// A two- or three-state check box with an optional label and description beside it.
///
/// The parent owns the value: activation (tap, Enter, Space) reports the toggled value
/// (checked → false, unchecked or indeterminate → true) and the box shows whatever the
/// parent hands down next. A disabled box keeps its mark, drawn in the disabled colours.
class Checkbox final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// true checked, false unchecked, none indeterminate.
    std::optional<bool> value{};
    std::function<void(bool)> onChanged{};
    /// Unset: enabled exactly when `onChanged` is set.
    std::optional<bool> enabled{};
    std::optional<std::string> label{};
    /// Unset: as many lines as the label needs.
    std::optional<int> labelMaxLines{};
    std::optional<std::string> description{};
    CoreComponentSize size = CoreComponentSize::md;
    std::optional<CoreCheckboxStyle> style{};
  };
  explicit Checkbox(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
