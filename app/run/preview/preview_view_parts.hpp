#pragma once

#include "app/design/core/color/core_color_scheme.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik::preview_parts {

/// A colour token of the ambient kit theme.
engine::Color colour(engine::BuildContext& context, const CoreColor& (ResolvedColorScheme::*token)() const);
/// A string key.
engine::Key keyed(std::string name);
/// A lucide icon of `size`, in `colour` when given.
engine::WidgetRef icon(std::string name, double size, std::optional<engine::Color> colour = std::nullopt);
/// Small text (12) in `colour`, semi-bold when asked.
engine::WidgetRef smallText(std::string text, std::optional<engine::Color> colour = std::nullopt, bool bold = false);
/// Small one-line monospace text with an ellipsis.
engine::TextStyle monoStyle(double size);

}  // namespace tarvik::preview_parts
