#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace tarvik::views {

/// A vertical list that builds only the rows in view: diff rows, search results, problems.
class TarvikVirtualList final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    int itemCount = 0;
    std::function<engine::WidgetRef(engine::BuildContext&, int)> itemBuilder{};
    /// Every row this high; rows are measured when not given.
    std::optional<double> itemExtent{};
    /// Around the rows, scrolling with them.
    std::optional<engine::EdgeInsets> padding{};
    /// As `engine::ListView::Props::itemsVersion`: the same version keeps the rows built
    /// (not with `padding`).
    std::optional<std::uint64_t> itemsVersion{};
    /// Each row in a layer of its own.
    bool addRepaintBoundaries = false;
  };
  explicit TarvikVirtualList(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
