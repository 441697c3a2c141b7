#pragma once

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_form_label_style.hpp"

#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// A form label's look, resolved once per build.
struct ResolvedFormLabel {
  engine::TextStyle textStyle{};
};

/// The label text style of `size`: "label-medium" up to `md`, "label-large" above, in
/// "on-surface-variant" unless `style` gives a colour. A disabled label always takes the
/// disabled colour (the style's, else "disabled-content").
ResolvedFormLabel resolveFormLabel(engine::BuildContext& context, bool enabled,
                                   const std::optional<CoreFormLabelStyle>& style, CoreComponentSize size);

/// The caption row above a field. It takes only the width it needs; a long caption gets at
/// most the width available and wraps there.
class FormLabel final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    CoreComponentSize size = CoreComponentSize::md;
    bool enabled = true;
    std::optional<CoreFormLabelStyle> style{};
  };
  explicit FormLabel(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
