#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/typography/core_text_style.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik::search_view {

/// The theme's text style `token` in the colour `colour`.
engine::TextStyle text(engine::BuildContext& context, CoreTextStyleToken token, CoreColorToken colour);
engine::Color color(engine::BuildContext& context, CoreColorToken token);
engine::Key key(std::string name);

/// A single line of text cut with an ellipsis.
engine::WidgetRef line(std::string text, engine::TextStyle style, engine::Key key = {});

/// A square extra-small icon button of `side` with a `glyph` of `iconSize`, its label as
/// tooltip above and for accessibility. A toggle (`toggled` set) shows its state: outlined
/// with a primary icon when on, borderless with a quiet icon when off.
struct IconAction {
  std::string key{};
  std::string glyph{};
  std::string label{};
  std::function<void()> onPressed{};
  bool enabled = true;
  std::optional<bool> toggled{};
  double side = 24;
  double iconSize = 15;
};
engine::WidgetRef iconAction(engine::BuildContext& context, const IconAction& action);

/// A compact empty state with a title, a text and an optional small secondary button.
engine::WidgetRef compactEmptyState(std::string key, std::string title, std::string text,
                                    std::string buttonKey = {}, std::string buttonLabel = {},
                                    std::function<void()> onPressed = {});

}  // namespace tarvik::search_view
