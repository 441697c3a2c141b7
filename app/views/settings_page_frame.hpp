#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>

namespace tarvik::views {

/// The frame every settings section of the shared views sits in: padded 44 px at the
/// sides where the section gets at least 700 px (20 px below), 32 px at top and bottom;
/// one column of items 18 px apart, stretched, at most 820 px wide, at the top left; the
/// whole page scrolls. It starts with the heading (28 px bold) and, when given, a grey
/// subtitle, and ends with the failure line in red.
class TarvikSettingsPageFrame final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string heading{};
    engine::Key headingKey{};
    std::optional<std::string> subtitle{};
    engine::WidgetList children{};
    std::optional<std::string> error{};
    engine::Key errorKey{};
    /// Announce the failure line to assistive technology.
    bool errorLive = false;
  };
  explicit TarvikSettingsPageFrame(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr double kWideFrom = 700;
  static constexpr double kMaxContentWidth = 820;
  Props props;
};

/// A group of controls on a settings page: the kit's filled card on #1D2025, radius 16,
/// its items in a stretched column `spacing` apart.
engine::WidgetRef tarvikSettingsCard(engine::Key key, engine::WidgetList children, double spacing = 12);

/// A card title: 16 px bold.
engine::WidgetRef tarvikSettingsCardTitle(std::string text);

/// A hint under a control: 13 px in #90959B.
engine::WidgetRef tarvikSettingsHint(std::string text, engine::Key key = {});

/// A failure line: 13 px in #FD9286, a live region when `live`.
engine::WidgetRef tarvikSettingsFailure(std::string text, engine::Key key = {}, bool live = false);

}  // namespace tarvik::views
