#pragma once

#include "app/design/core/styles/core_scrollbar_style.hpp"

#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// The scrollbar a scroll area shows.
struct ResolvedScrollArea {
  CoreScrollbarStyle scrollbarStyle{};
};

/// Thumb in "on-surface" at 0.25 ("outline" where the scheme lacks it).
ResolvedScrollArea resolveScrollArea(engine::BuildContext& context);

/// Makes a child wider than its slot scroll sideways, under the kit's scrollbar, which
/// stays visible. The area owns its scroll controller, so rebuilding it keeps the offset.
class ScrollArea final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreScrollAreaDirection direction = CoreScrollAreaDirection::horizontal;
    engine::WidgetRef child{};
  };
  explicit ScrollArea(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
