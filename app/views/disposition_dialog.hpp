#pragma once

#include "app/views/disposition_request.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>

namespace tarvik::views {

/// Asks what happens to unsaved documents and running sessions before a tab, the folder,
/// the program or the current project closes. It only shows `request` and reports the
/// button pressed (and `cancel` for Escape) through `onChoice`; the host saves, rebuilds
/// it with the next request and closes its route. While the request is `saving` nothing
/// reacts. Hosts show it with a barrier that does not dismiss.
class TarvikDirtyDispositionDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    TarvikDispositionRequest request{};
    std::function<void(TarvikDispositionChoice)> onChoice{};
  };
  explicit TarvikDirtyDispositionDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class TarvikDirtyDispositionDialogState final : public engine::State<TarvikDirtyDispositionDialog> {
 public:
  void initState() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  /// Sits on the cancel button of whichever layout is shown; a fresh dialog that is not
  /// saving focuses it after its first frame, so Enter or Space on a new dialog cancels.
  engine::FocusNode& cancelFocusNode() { return cancelFocus_; }

 private:
  bool saving() const;
  void choose(TarvikDispositionChoice choice);
  engine::KeyEventResult handleKey(const engine::KeyEvent& event);

  engine::FocusNode cancelFocus_{"tarvik.disposition.cancel"};
  platform::WeakPtrFactory<TarvikDirtyDispositionDialogState> weak_{this};
};

}  // namespace tarvik::views
