#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_sidebar_item_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::kit {

/// A sidebar row's look, resolved once per build; lengths already scaled by the theme.
struct ResolvedSidebarItem {
  double minHeight = 0;
  engine::EdgeInsets padding{};
  double gap = 0;
  engine::BorderRadius borderRadius{};
  engine::Color background{};
  engine::Color selectedBackground{};
  engine::Color hoverLayer{};
  engine::Color focusLayer{};
  engine::Color pressedLayer{};
  engine::IconThemeData leadingIconTheme{};
  engine::IconThemeData selectedLeadingIconTheme{};
  engine::IconThemeData disabledLeadingIconTheme{};
  engine::IconThemeData trailingIconTheme{};
  engine::IconThemeData disabledTrailingIconTheme{};
  engine::TextStyle labelStyle{};
  engine::TextStyle selectedLabelStyle{};
  engine::TextStyle disabledLabelStyle{};
  CoreClickableStyle clickableStyle{};
  platform::Duration stateDuration{};
  engine::CurveRef stateCurve{};
};

/// Resolves a sidebar row at `context` for `level`: the level's height and label role,
/// `style` over the kit values, colours in the theme's scheme, lengths times its scaling.
ResolvedSidebarItem resolveSidebarItem(engine::BuildContext& context, const std::optional<CoreSidebarItemStyle>& style,
                                       CoreSidebarItemLevel level = CoreSidebarItemLevel::top);

/// A sidebar section heading's look.
struct ResolvedSidebarSection {
  engine::EdgeInsets padding{};
  double gap = 0;
  engine::TextStyle labelStyle{};
};

ResolvedSidebarSection resolveSidebarSection(engine::BuildContext& context,
                                             const std::optional<CoreSidebarSectionStyle>& style);

/// One pressable sidebar row: optional leading icon, a one-line label cut with an ellipsis
/// and an optional trailing view, with selected, hover, focus, press and disabled looks. It
/// is enabled exactly when `onPressed` is set; a disabled row is never faded and shows
/// neither its selection nor a state layer.
class SidebarItem final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef label{};
    engine::WidgetRef leading{};
    engine::WidgetRef trailing{};
    CoreSidebarItemLevel level = CoreSidebarItemLevel::top;
    bool selected = false;
    std::function<void()> onPressed{};
    std::optional<CoreSidebarItemStyle> style{};
  };
  explicit SidebarItem(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The heading above a group of sidebar rows, announced as a header.
class SidebarSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef label{};
    std::optional<CoreSidebarSectionStyle> style{};
  };
  explicit SidebarSection(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
