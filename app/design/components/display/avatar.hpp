#pragma once

#include "app/design/core/styles/core_avatar_style.hpp"
#include "app/design/core/styles/core_outlined_container_style.hpp"

#include "engine/painting/icon_theme_data.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::kit {

struct ResolvedAvatar {
  double diameter = 0;  ///< scaled by the theme
  CoreOutlinedContainerStyle containerStyle{};
  engine::IconThemeData iconTheme{};
  engine::TextStyle textStyle{};
};

ResolvedAvatar resolveAvatar(engine::BuildContext& context, const std::optional<CoreAvatarStyle>& style,
                             CoreAvatarShape shape, CoreComponentSize size);

/// A round or rounded tile showing up to two characters of `initials`, or `child` in their
/// place, on a tinted fill. Its text roles always resolve at the desktop tier.
class Avatar final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Cut to its first two characters, as they are: no case change, no splitting into
    /// words. Absent shows "?"; empty shows nothing.
    std::optional<std::string> initials{};
    CoreComponentSize size = CoreComponentSize::md;
    CoreAvatarShape shape = CoreAvatarShape::circle;
    engine::WidgetRef child{};
    std::optional<CoreAvatarStyle> style{};
  };
  explicit Avatar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The text an avatar shows for `initials`: at most two user-perceived characters
  /// (grapheme clusters), so an emoji sequence or a letter with its combining marks is
  /// never cut apart; "?" when absent. A malformed byte counts as one character.
  static std::string shownInitials(const std::optional<std::string>& initials);
  Props props;
};

}  // namespace tarvik::kit
