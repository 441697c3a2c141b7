#pragma once

#include "platform/base/enum_names.hpp"

#include "app/design/core/typography/core_text_style.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tarvik {

/// The sections of the settings page, in navigation order.
enum class SettingsSection { account, notifications, agents, preview, terminal, sandbox, trust, about };

/// The section's label, which the navigation, the shell's breadcrumb and the section's
/// heading show.
std::string_view labelOf(SettingsSection section);

/// The frame of a section that brings no view of its own: a title, a muted description and
/// the given views in a column. Wide (600 px and more) it is padded 48 at the sides (44 in
/// the shell's look) and 32 at top and bottom; narrower, 16 and 20. The content is at most
/// 760 wide (820 in the shell's look), at the top left.
class SettingsSectionFrame final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
    std::string description{};
    /// The page is shown without its own header, in the shell's look.
    bool shellLook = false;
    engine::WidgetList children{};
  };
  explicit SettingsSectionFrame(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr double kWideFrom = 600;
  Props props;
};

/// `style` of the kit theme in force, in the theme's `color`.
engine::TextStyle settingsThemedText(engine::BuildContext& context, const CoreTextStyle& style, const CoreColor& color);

/// A group of a section in the kit's filled card of the theme in force, its items in a
/// stretched column `spacing` apart.
engine::WidgetRef settingsFilledCard(engine::Key key, engine::WidgetList children, double spacing,
                                     double horizontalPadding = 20, double verticalPadding = 16);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::SettingsSection> {
  static constexpr std::string_view type = "SettingsSection";
  static constexpr std::array<std::string_view, 8> values{"account", "notifications", "agents", "preview",
                                                          "terminal", "sandbox",       "trust",  "about"};
};
