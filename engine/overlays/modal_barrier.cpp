#include "engine/overlays/modal_barrier.hpp"

#include "engine/animation/transitions.hpp"

namespace tarvik::engine {

WidgetRef ModalBarrier::build(BuildContext&) const {
  WidgetRef fill = props.color && props.color->alpha() > 0 ? WidgetRef(ColoredBox({.color = *props.color}))
                                                           : WidgetRef(SizedBox({}));
  // Absorbing: a hit on the barrier never reaches the content below.
  return AbsorbPointer({.absorbing = true, .child = SizedBox::expand(fill)});
}

WidgetRef AnimatedModalBarrier::build(BuildContext&) const {
  auto color = props.color;
  auto p = props;
  return AnimatedBuilder({.animation = color,
                          .builder = [p](BuildContext&, const WidgetRef&) -> WidgetRef {
                            return ModalBarrier({.color = p.color->value(), .dismissible = p.dismissible,
                                                 .onDismiss = p.onDismiss, .semanticsLabel = p.semanticsLabel});
                          }});
}

}  // namespace tarvik::engine
