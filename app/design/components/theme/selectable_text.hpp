#pragma once

#include "app/design/core/styles/core_theme_controller_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// What a kit selectable text draws with.
struct ResolvedSelectableText {
  double cursorWidth = 2;
  engine::Color selectionColor{};
  engine::TextStyle textStyle{};
  engine::Color cursorColor{};
  bool operator==(const ResolvedSelectableText&) const = default;
};

/// Body-medium text in on-surface under `style`, selected in primary-container with a
/// cursor in primary, 2 × the theme's scaling wide.
ResolvedSelectableText resolveSelectableText(engine::BuildContext& context,
                                             const std::optional<CoreSelectableTextStyle>& style);

/// Read-only text the user can select and copy, in the kit theme's colours.
class SelectableText final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string text{};
    std::optional<CoreSelectableTextStyle> style{};
  };
  explicit SelectableText(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
