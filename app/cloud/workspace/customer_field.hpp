#pragma once

#include "app/design/core/styles/core_text_field_style.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {
class TextEditingController;
}

namespace tarvik {

/// A labelled text field of the customer screens: the label above, then the kit's text
/// field exactly `lines` lines high on a dark fill. `invalid` turns only the border red;
/// the text stays. A disabled field takes no input and dims its label.
class CustomerField final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Not owned; the kit field makes its own when none is given.
    engine::TextEditingController* controller = nullptr;
    std::string label{};
    std::string hint{};
    std::function<void(const std::string&)> onChanged{};
    std::function<void(const std::string&)> onSubmitted{};
    bool enabled = true;
    int lines = 1;
    bool invalid = false;
    bool autofocus = false;
    /// Merged over the field's own style; its set fields win.
    std::optional<CoreTextFieldStyle> style{};
  };
  explicit CustomerField(Props p) : StatelessWidget(p.key), props(std::move(p)) {}

  /// The field's own style for the props' state, before `style` is merged over it.
  static CoreTextFieldStyle baseStyle(bool enabled, bool invalid);

  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
