#pragma once

#include "app/views/graph/graph_controller.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik {

/// Paints the controller's revealed nodes and their links on its 848 x 780 canvas,
/// scaled to fit: links as lines, nodes as discs faded in by their reveal, the largest
/// nodes in the hub colour.
/// The owner steps the controller and rebuilds this view.
class GraphView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    const GraphController* controller = nullptr;
  };
  explicit GraphView(Props p) : StatelessWidget(p.key), props(p) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
