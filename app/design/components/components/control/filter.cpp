#include "app/design/components/components/control/filter.hpp"

#include "app/design/core/styles/core_style_resolution.hpp"

namespace tarvik::kit {

ResolvedFilter resolveFilter(engine::BuildContext&, bool, const std::optional<CoreFilterStyle>& style) {
  // No kit theme carries a filter entry, so the chain is the view's style alone; the
  // enabled look is the toggle group's to resolve.
  const CoreFilterStyle chain = resolveStyleChain(CoreFilterStyle{}, {style});
  return {.toggleGroupStyle = CoreFilterStyle::toggleGroupStyleFor(chain)};
}

}  // namespace tarvik::kit
