#pragma once

#include "app/design/components/form/text_field_style.hpp"

namespace tarvik::kit {

/// A text area's look: the text field's record, with a fixed border width (the area never
/// widens on focus), no state layer and the top-aligned content of several lines.
struct ResolvedTextArea : ResolvedTextField {};

/// Resolves the text area at `context`: the `md` row of the text-area table, "body-medium"
/// text, 12 pixels of padding and a radius-10 corner.
ResolvedTextArea resolveTextArea(engine::BuildContext& context);

}  // namespace tarvik::kit
