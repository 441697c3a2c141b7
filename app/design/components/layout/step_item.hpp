#pragma once

#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_step_item_style.hpp"

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::kit {

/// The look of one step item of a given status.
struct ResolvedStepItem {
  double minHeight = 32;
  engine::EdgeInsets padding{};
  CoreGapStyle gap{};
  CoreGapStyle noteGap{};
  CoreIconStyle iconStyle{};
  engine::TextStyle labelStyle{};
  engine::TextStyle noteStyle{};
};

ResolvedStepItem resolveStepItem(engine::BuildContext& context, CoreStepStatus status,
                                 const std::optional<CoreStepItemStyle>& style);

/// The "lucide" icon name of a status: "circle-check", "circle-dot", "circle", "circle-x".
const char* stepStatusIconName(CoreStepStatus status);

/// One line of a checklist: the status icon, the label on one line (ellipsis) taking the
/// rest of the width, and an optional note after it.
class StepItem final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string label{};
    CoreStepStatus status = CoreStepStatus::todo;
    std::optional<std::string> note{};
    std::optional<CoreStepItemStyle> style{};
  };
  explicit StepItem(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
