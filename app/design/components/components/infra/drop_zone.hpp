#pragma once

#include "app/design/core/drag/drag_auto_scroll.hpp"
#include "app/design/core/drag/drag_values.hpp"

#include "engine/widgets/framework.hpp"

#include <any>
#include <functional>

namespace tarvik::kit {

/// A target area of the nearest `DragScope`. It registers `id` with the scope's
/// registry, measures itself after every frame in which it was built, and builds its
/// content from the running drag (`CoreDropZoneDetails`), so the content can highlight
/// itself while a drag is over it. Outside a scope it builds with the default details and
/// registers nothing. Two zones with the same id: the later one owns it, and removing
/// either removes the id.
class DropZone final : public engine::StatefulWidget {
 public:
  using Builder =
      std::function<engine::WidgetRef(engine::BuildContext&, const CoreDropZoneDetails&, const engine::WidgetRef&)>;
  struct Props {
    engine::Key key{};
    CoreDragId id{};
    std::any data{};
    Builder builder{};
    engine::WidgetRef child{};
  };
  explicit DropZone(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
