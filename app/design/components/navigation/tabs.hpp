#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_item_records.hpp"
#include "app/design/core/styles/core_tabs_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// A tab strip's look, resolved once per build; lengths already scaled by the theme.
struct ResolvedTabs {
  std::optional<engine::Color> trackColor{};
  engine::Color indicatorColor{};
  engine::Color disabledColor{};
  engine::Color hiddenIndicatorColor{};
  CoreClickableStyle clickableStyle{};
  engine::BorderRadius tabRadius{};
  double indicatorThickness = 0;
  std::optional<engine::Color> dividerColor{};
  double dividerWidth = 0;
  engine::Color selectedLabelColor{};
  engine::Color labelColor{};
  engine::EdgeInsets outerPadding{};
  engine::EdgeInsets tabPadding{};
  engine::BorderRadius trackRadius{};
  double gap = 0;
  platform::Duration duration{};
  double minTabHeight = 0;
  engine::TextStyle selectedLabelStyle{};
  engine::TextStyle labelStyle{};
  engine::Color hoverLayer{};
  engine::Color pressedLayer{};
  std::vector<engine::BoxShadow> castShadows{};
  double badgeGap = 6;
};

/// Resolves a tab strip of `variant` and `size` at `context`.
ResolvedTabs resolveTabs(engine::BuildContext& context, const std::optional<CoreTabsStyle>& style,
                         CoreTabVariant variant = CoreTabVariant::underline, CoreTabsSize size = CoreTabsSize::md);

/// A horizontal strip of text tabs, at most one selected, with hover and pressed layers
/// and a line under the selected tab that fades in. The strip keeps no selection: pressing
/// a tab reports its index, and the caller rebuilds the strip with the new index. A
/// selected index outside the list selects nothing.
class Tabs final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<CoreTabItem<engine::WidgetRef>> items{};
    int selectedIndex = -1;
    std::function<void(int)> onChanged{};
    CoreTabVariant variant = CoreTabVariant::underline;
    CoreTabsSize size = CoreTabsSize::md;
    std::optional<CoreTabsStyle> style{};
  };
  explicit Tabs(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
