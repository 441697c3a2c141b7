#include "engine/widgets/error_widget.hpp"

#include "engine/widgets/decorated_box.hpp"
#include "engine/widgets/padding_align.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::engine {

WidgetRef ErrorWidget::build(BuildContext&) const {
  return DecoratedBox(
      {.decoration = BoxDecoration{.color = Color(0xFFB00020)},
       .child = Padding({.padding = EdgeInsets::all(4),
                         .child = Text({.text = props.message,
                                        .style = TextStyle{.color = Color(0xFFFFFF66), .fontSize = 12},
                                        .overflow = TextOverflow::ellipsis,
                                        .maxLines = 6})})});
}

WidgetRef makeErrorWidget(const std::string& message) { return ErrorWidget({.message = message}); }

}  // namespace tarvik::engine
