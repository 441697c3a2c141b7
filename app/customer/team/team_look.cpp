#include "app/customer/team/team_look.hpp"

#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik {

engine::WidgetRef teamText(std::string text, engine::Color color, engine::Key key, double size, int weight) {
  return engine::Text({.key = std::move(key),
                       .text = std::move(text),
                       .style = {.color = color,
                                 .fontSize = size,
                                 .fontWeight = static_cast<engine::FontWeight>(weight),
                                 .height = 1.45}});
}

engine::WidgetRef teamPanel(engine::WidgetRef child, engine::Key key) {
  return engine::Container({.key = std::move(key),
                            .padding = engine::EdgeInsets::all(14),
                            .decoration = engine::BoxDecoration{.color = kTeamPanel,
                                                                .border = engine::Border::all(kTeamBorder),
                                                                .borderRadius = engine::BorderRadius::circular(10)},
                            .child = std::move(child)});
}

CoreDialogStyle teamDialogStyle(double maxWidth) {
  CoreDialogStyle s;
  s.panelMaxWidth = maxWidth;
  s.panelBorderRadius = CoreBorderRadius::circular(16);
  s.panelPadding = CoreEdgeInsets{.left = 26, .top = 22, .right = 26, .bottom = 22};
  s.sectionGapStyle = CoreGapStyle{.gap = 16};
  s.titleStyle = CoreTextStyle{.fontSize = 18, .fontWeight = 700};
  s.contentStyle = CoreTextStyle{.fontSize = 14};
  return s;
}

}  // namespace tarvik
