#pragma once

#include "app/views/board/flexi_board_model.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/base/errors.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace tarvik {

class DragSession;

/// What a board publishes to every view below it, rebuilt on each build of the board: the
/// owner's configuration (typed, through `config<P>()`), the drag session, the layout and
/// the board's two requests. Dependants rebuild only when the workspace's boards, the
/// physics or the session are other objects than before; a new theme, layout or set of
/// builders alone leaves them be. Policies cannot be compared and never count.
class FlexiBoardScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    /// The owner's typed configuration (`FlexiBoardProps<T>`), kept alive by the scope.
    std::shared_ptr<const void> config{};
    std::type_index configType = std::type_index(typeid(void));
    /// The workspace's board objects, in order: the workspace counts as the same while
    /// they are.
    std::vector<const void*> workspaceIdentity{};
    FlexiBoardPhysics physics{};
    FlexiBoardTheme theme{};
    FlexiBoardLayout layout = FlexiBoardLayout::single;
    DragSession* session = nullptr;
    /// Passes a request on to the owner's receiver; does nothing without one.
    std::function<void(const FlexiBoardColumnReorder&)> relayColumnReorder{};
    /// Shows another board in the tabs arrangement; the owner is not told.
    std::function<void(const std::string& boardId)> requestActiveBoard{};
    engine::WidgetRef child{};
  };
  explicit FlexiBoardScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& oldWidget) const override;

  /// The nearest scope, registering `context` as dependant. A view without a board above
  /// it breaks the board's contract: StateError "NO_FLEXI_BOARD".
  static const FlexiBoardScope& of(engine::BuildContext& context);

  /// The owner's configuration as `P`; StateError "FLEXI_BOARD_TYPE" for another type.
  template <class P>
  const P& config() const {
    if (!props.config || props.configType != std::type_index(typeid(P))) {
      throw platform::StateError("FLEXI_BOARD_TYPE", "the board holds another configuration type");
    }
    return *static_cast<const P*>(props.config.get());
  }

  Props props;
};

}  // namespace tarvik
