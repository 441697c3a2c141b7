#pragma once

#include "app/design/core/viewport/fold_layout.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>

namespace tarvik::kit {

/// Builds its child from where the box lies relative to the window's folds.
///
/// The builder gets the fold layout and, when a fold cuts the window, the box's rectangle
/// in the window. Measuring needs a laid-out box, which a build cannot have: the first
/// build falls back to the last measurement it can make (the nearest laid-out ancestor, or
/// the whole window), and after each frame the box measures itself again and rebuilds when
/// an edge moved by half a pixel or more. Content that moves on every frame costs at most
/// three such rebuilds in a row.
class FoldBox final : public engine::StatefulWidget {
 public:
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&, const CoreFoldLayout&,
                                                  const std::optional<engine::Rect>&)>;
  static constexpr int kMaxCorrectiveRebuilds = 3;
  struct Props {
    engine::Key key{};
    Builder builder{};
  };
  explicit FoldBox(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
