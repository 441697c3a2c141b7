#pragma once

#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/menu/menu.hpp"

#include "engine/widgets/framework.hpp"

#include <vector>

namespace tarvik::kit {

class PopoverController;

/// What a dropdown opens with.
struct ResolvedDropdownMenu {
  ResolvedPopup popup{};
  double gap = 4;  ///< between the trigger and the panel
  CoreMenuStyle menuStyle{};
};

ResolvedDropdownMenu resolveDropdownMenu(engine::BuildContext& context);

/// Attaches a menu to any trigger view. A click on the trigger toggles a modal menu panel
/// whose top-left corner sits 4 below the trigger's bottom-left corner (and stays there
/// when the trigger moves); a kit `Clickable` inside the trigger, Enter or Space on a
/// focused trigger and the assistive tap action only ever open it. Choosing an action row
/// closes the panel before the action runs. A caller's `controller` opens and closes it
/// from outside and is never disposed here.
class DropdownMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    std::vector<MenuEntry> items{};
    PopoverController* controller = nullptr;
  };
  explicit DropdownMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
