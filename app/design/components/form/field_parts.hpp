#pragma once

#include "app/design/components/form/text_field_style.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

/// The painted body of a text input: the glass surface with the decoration for `states`
/// below `content` and the active decoration above it, `content` inside the padding at
/// `alignment`, within `constraints` when given.
engine::WidgetRef buildFieldBody(engine::BuildContext& context, const ResolvedTextField& r, const FieldStates& states,
                                 engine::Alignment alignment, std::optional<engine::BoxConstraints> constraints,
                                 engine::WidgetRef content);

/// The hint layer of a text input: full width, in the value style merged with the
/// placeholder style, at most `maxLines` lines. While `visible` is false it is hidden but
/// keeps its size and state.
engine::WidgetRef buildFieldHint(const ResolvedTextField& r, const FieldStates& states, bool visible, int maxLines,
                                 engine::WidgetRef hint);

}  // namespace tarvik::kit
