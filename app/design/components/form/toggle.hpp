#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_toggle_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// The kit's on/off switch: a pill track with a round thumb that slides between its ends.
///
/// The parent owns the value: activation reports the negated value and the thumb moves
/// when the parent hands the new one down. When the parent applies it within the frame of
/// the toggle's own activation, a short glass lens rides over the moving thumb; a value
/// applied later (after an asynchronous save, say) just moves the thumb.
class Toggle final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    bool value = false;
    std::function<void(bool)> onChanged{};
    /// Unset: enabled exactly when `onChanged` is set.
    std::optional<bool> enabled{};
    /// Resolved but not drawn beside the track: labelled switches are `SwitchField`s.
    std::optional<std::string> label{};
    CoreToggleVariant variant = CoreToggleVariant::defaultVariant;
    CoreComponentSize size = CoreComponentSize::md;
    std::optional<CoreToggleStyle> style{};
  };
  explicit Toggle(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
