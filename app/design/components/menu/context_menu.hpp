#pragma once

#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/menu/menu.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"

#include <vector>

namespace tarvik::engine {
class LayerLink;
}

namespace tarvik::kit {

class PopoverController;

/// The look a context menu opens with.
struct ResolvedContextMenu {
  ResolvedPopup popup{};
  double radius = 16;  ///< corner radius of the menu look, scaled
};

ResolvedContextMenu resolveContextMenu(engine::BuildContext& context);

/// The lifted target's look at lift progress p (0 at rest, 1 fully lifted).
struct ResolvedContextMenuLift {
  double scale = 1;
  engine::Color dimColor{};
  std::vector<engine::BoxShadow> shadows{};
  double radius = 0;
};

ResolvedContextMenuLift resolveContextMenuLift(engine::BuildContext& context, const ResolvedContextMenu& menu,
                                               double progress);

/// Puts a menu on any region: a secondary click opens it with its top-left corner at the
/// pointer; the keyboard's menu key or Shift+F10 with focus inside opens it at the centre
/// of the focused element (of the whole region when that element is not laid out); a
/// caller's `controller` opens it at the region's centre. A trigger that reaches the
/// region while its menu is open closes the menu instead. Disabled, the region reacts to
/// nothing and binds no keys. The region itself is laid out and painted unchanged, and a
/// primary click on it is left alone.
class ContextMenu final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    std::vector<MenuEntry> items{};
    bool enabled = true;
    PopoverController* controller = nullptr;
  };
  explicit ContextMenu(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Draws a lifted target over the window: the backdrop dimmed with "scrim", and `child`
/// on the target (through `link`) scaled up about its centre over its cast shadow. It
/// takes no pointer, no focus and no part in semantics.
class ContextMenuLiftLayer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::LayerLink* link = nullptr;
    engine::Size size{};
    double progress = 0;
    ResolvedContextMenu menuStyle{};
    engine::WidgetRef child{};
  };
  explicit ContextMenuLiftLayer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
