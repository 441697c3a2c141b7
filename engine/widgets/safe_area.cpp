#include "engine/widgets/safe_area.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik::engine {

WidgetRef SafeArea::build(BuildContext& context) const {
  const MediaQueryData* media = MediaQuery::maybeOf(context);
  const EdgeInsets padding = media ? media->padding : EdgeInsets{};
  const EdgeInsets applied{std::max(props.left ? padding.left : 0.0, props.minimum.left),
                           std::max(props.top ? padding.top : 0.0, props.minimum.top),
                           std::max(props.right ? padding.right : 0.0, props.minimum.right),
                           std::max(props.bottom ? padding.bottom : 0.0, props.minimum.bottom)};
  WidgetRef child = props.child;
  if (media) {
    MediaQueryData inner = *media;
    if (props.left) inner.padding.left = 0;
    if (props.top) inner.padding.top = 0;
    if (props.right) inner.padding.right = 0;
    if (props.bottom) inner.padding.bottom = 0;
    child = MediaQuery({.data = std::move(inner), .child = std::move(child)});
  }
  return Padding({.padding = applied, .child = std::move(child)});
}

}  // namespace tarvik::engine
